// SPDX-License-Identifier: Apache-2.0
#pragma once
// The engine's three timers on a real clock, shared by the window and the headless command.
//
// QTimer counts whole milliseconds and slips a little on every timeout, so ticks are counted from
// a monotonic clock instead: each timeout delivers every tick that has fallen due since Start.
// N ticks therefore take N periods of real time even when single timeouts come late.

#include "upgrade/TickSource.h"

#include <QElapsedTimer>
#include <QTimer>

#include <array>
#include <cstdint>

namespace waypatch {

class CTickTimers : public TickSource {
public:
    static constexpr int kFirstId = 1;
    static constexpr int kLastId = 3;
    // The period the programs run their engine at.
    static constexpr double kDefaultPeriodMs = 10.0;

    explicit CTickTimers(double periodMs = kDefaultPeriodMs);
    CTickTimers(const CTickTimers&) = delete;
    CTickTimers& operator=(const CTickTimers&) = delete;

    void Start(int id) override;
    void Stop(int id) override;
    bool IsRunning(int id) const override;
    double PeriodMs() const override { return m_periodMs; }
    // Gives the timers to `thread`, called in the thread they live in; running ones go on there.
    void MoveToThread(QThread* thread);

private:
    struct Timer {
        QTimer timer;
        QElapsedTimer since;
        std::int64_t delivered = 0;
        std::uint64_t generation = 0; // changes on every Start and Stop
    };

    static bool ValidId(int id) { return id >= kFirstId && id <= kLastId; }
    void OnTimeout(int id);

    double m_periodMs;
    std::int64_t m_periodNs;
    std::array<Timer, kLastId + 1> m_timers; // index 0 unused
};

} // namespace waypatch
