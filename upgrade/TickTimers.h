#pragma once
// The engine's three timers on a real clock, shared by the window and the headless command.
//
// QTimer counts whole milliseconds and slips a little on every timeout, so ticks are counted from
// a monotonic clock instead: each timeout delivers every tick that has fallen due since Start.
// N ticks therefore take N periods of real time even when single timeouts come late.

#include <QElapsedTimer>
#include <QTimer>

#include <array>
#include <cstdint>
#include <functional>

namespace waypatch {

class CTickTimers {
public:
    static constexpr int kFirstId = 1;
    static constexpr int kLastId = 3;
    // The period the programs run their engine at.
    static constexpr double kDefaultPeriodMs = 10.0;

    // onTick(id) is called once per period for every running timer.
    CTickTimers(double periodMs, std::function<void(int)> onTick);
    CTickTimers(const CTickTimers&) = delete;
    CTickTimers& operator=(const CTickTimers&) = delete;

    // Starts timer `id`; a running timer starts again from zero.
    void Start(int id);
    // Stops timer `id`; nothing happens when it does not run.
    void Stop(int id);
    bool IsRunning(int id) const;
    double PeriodMs() const { return m_dPeriodMs; }

private:
    struct Timer {
        QTimer timer;
        QElapsedTimer since;
        std::int64_t delivered = 0;
        std::uint64_t generation = 0; // changes on every Start and Stop
    };

    static bool ValidId(int id) { return id >= kFirstId && id <= kLastId; }
    void OnTimeout(int id);

    double m_dPeriodMs;
    std::int64_t m_nPeriodNs;
    std::function<void(int)> m_onTick;
    std::array<Timer, kLastId + 1> m_timers; // index 0 unused
};

} // namespace waypatch
