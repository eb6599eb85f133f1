// SPDX-License-Identifier: Apache-2.0
#pragma once
// Where the engine's time comes from: three numbered timers (1 watchdog, 2 progress, 3 probe) that
// tick at a fixed period while they run. The programs use real timers (CTickTimers); tests use a
// source they advance by hand, so no test waits for a clock.

#include <functional>
#include <utility>

namespace waypatch {

enum TimerId : int { kWatchdogTimer = 1, kProgressTimer = 2, kProbeTimer = 3 };

class TickSource {
public:
    virtual ~TickSource() = default;

    // Starts timer `id`; a running timer starts again from zero.
    virtual void Start(int id) = 0;
    // Stops timer `id`; nothing happens when it does not run.
    virtual void Stop(int id) = 0;
    virtual bool IsRunning(int id) const = 0;
    // Real time between two ticks of a running timer.
    virtual double PeriodMs() const = 0;

    // Receives every tick, once per period for each running timer, as onTick(id).
    void SetTickSink(std::function<void(int)> onTick) { m_onTick = std::move(onTick); }

protected:
    void DeliverTick(int id) {
        if (m_onTick)
            m_onTick(id);
    }

private:
    std::function<void(int)> m_onTick;
};

} // namespace waypatch
