// SPDX-License-Identifier: Apache-2.0
#include "upgrade/TickTimers.h"

#include <algorithm>
#include <cmath>

namespace waypatch {

CTickTimers::CTickTimers(double periodMs)
    : m_periodMs(periodMs > 0 ? periodMs : kDefaultPeriodMs),
      m_periodNs(std::max<std::int64_t>(1, std::llround(m_periodMs * 1e6))) {
    const int intervalMs = std::max(1, int(std::floor(m_periodMs)));
    for (int id = kFirstId; id <= kLastId; ++id) {
        QTimer& timer = m_timers[id].timer;
        timer.setTimerType(Qt::PreciseTimer);
        timer.setInterval(intervalMs);
        QObject::connect(&timer, &QTimer::timeout, &timer, [this, id] { OnTimeout(id); });
    }
}

void CTickTimers::Start(int id) {
    if (!ValidId(id))
        return;
    Timer& t = m_timers[id];
    ++t.generation;
    t.delivered = 0;
    t.since.start();
    t.timer.start();
}

void CTickTimers::Stop(int id) {
    if (!ValidId(id))
        return;
    Timer& t = m_timers[id];
    if (!t.timer.isActive())
        return;
    ++t.generation;
    t.timer.stop();
}

void CTickTimers::MoveToThread(QThread* thread) {
    for (int id = kFirstId; id <= kLastId; ++id)
        m_timers[id].timer.moveToThread(thread);
}

bool CTickTimers::IsRunning(int id) const {
    return ValidId(id) && m_timers[id].timer.isActive();
}

void CTickTimers::OnTimeout(int id) {
    Timer& t = m_timers[id];
    const std::uint64_t generation = t.generation;
    const std::int64_t due = t.since.nsecsElapsed() / m_periodNs;
    // A tick may stop or restart this timer, or open a modal box whose event loop delivers the
    // following ticks itself; `delivered` is shared, so no tick is given twice.
    while (t.delivered < due && t.generation == generation) {
        ++t.delivered;
        DeliverTick(id);
    }
}

} // namespace waypatch
