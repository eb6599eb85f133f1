// SPDX-License-Identifier: Apache-2.0
#pragma once
// A tick source that only ticks when told: Advance(id, n) delivers up to n ticks of a running
// timer, stopping early when a tick stops it. Records how often each timer was started.

#include "upgrade/TickSource.h"

#include <array>

class FakeTicks : public waypatch::TickSource {
public:
    explicit FakeTicks(double periodMs = 15.625) : m_periodMs(periodMs) {}

    void Start(int id) override {
        if (!Valid(id))
            return;
        m_running[id] = true;
        ++starts[id];
    }
    void Stop(int id) override {
        if (Valid(id))
            m_running[id] = false;
    }
    bool IsRunning(int id) const override { return Valid(id) && m_running[id]; }
    double PeriodMs() const override { return m_periodMs; }

    // Returns how many ticks were delivered.
    int Advance(int id, int n = 1) {
        int delivered = 0;
        for (; delivered < n && IsRunning(id); ++delivered)
            DeliverTick(id);
        return delivered;
    }
    bool AnyRunning() const { return m_running[1] || m_running[2] || m_running[3]; }

    std::array<int, 4> starts{};

private:
    static bool Valid(int id) { return id >= 1 && id <= 3; }
    double m_periodMs;
    std::array<bool, 4> m_running{};
};
