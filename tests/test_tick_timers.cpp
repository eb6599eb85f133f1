// SPDX-License-Identifier: Apache-2.0
// The tick timers on a real clock. Bounds are loose: the machine is shared and may stall; what
// must hold exactly is that no tick comes early and none comes after its timer was stopped.

#include "upgrade/TickTimers.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <vector>

using waypatch::CTickTimers;

namespace {

constexpr double kPeriodMs = 10.0;

struct Tick {
    int id;
    qint64 atNs; // since the test's clock started
};

class TickTimersTest : public ::testing::Test {
protected:
    TickTimersTest() : timers(kPeriodMs) {
        timers.SetTickSink([this](int id) { OnTick(id); });
        clock.start();
    }

    void OnTick(int id) {
        ticks.push_back({id, clock.nsecsElapsed()});
        if (onTick)
            onTick(id);
        if (m_done && m_done())
            m_loop.quit();
    }
    // Runs the event loop until a tick makes `done` hold, or `limitMs` have passed.
    bool RunUntil(const std::function<bool()>& done, int limitMs) {
        if (!done()) {
            m_done = done;
            QTimer deadline;
            deadline.setSingleShot(true);
            QObject::connect(&deadline, &QTimer::timeout, &m_loop, &QEventLoop::quit);
            deadline.start(limitMs);
            m_loop.exec();
            m_done = nullptr;
        }
        return done();
    }
    int Count(int id) const {
        return int(std::count_if(ticks.begin(), ticks.end(), [id](const Tick& t) { return t.id == id; }));
    }

    QElapsedTimer clock;
    std::vector<Tick> ticks;
    std::function<void(int)> onTick;
    CTickTimers timers;

private:
    QEventLoop m_loop;
    std::function<bool()> m_done;
};

} // namespace

TEST_F(TickTimersTest, TicksKeepRealTimeAndNeverComeEarly) {
    for (int id = 1; id <= 3; ++id)
        EXPECT_FALSE(timers.IsRunning(id));
    const qint64 startNs = clock.nsecsElapsed();
    timers.Start(1);
    ASSERT_TRUE(RunUntil([&] { return Count(1) >= 100; }, 5000));
    timers.Stop(1);
    // Tick n is due n periods after Start: never before, and catch-up keeps the pace over time.
    for (std::size_t n = 0; n < ticks.size(); ++n)
        EXPECT_GE(ticks[n].atNs - startNs, qint64((n + 1) * kPeriodMs * 1e6)) << "tick " << n + 1;
    const double seconds = double(ticks[99].atNs - startNs) / 1e9;
    EXPECT_LT(seconds, 1.0 * 1.3) << "100 ticks of 10 ms took " << seconds << " s";
}

TEST_F(TickTimersTest, TicksMissedWhileTheLoopWasBusyAreCaughtUp) {
    // The first tick keeps the loop busy for 100 ms. The ticks that fell due meanwhile come at
    // once afterwards, not one a timeout, so the 30th tick still comes about 300 ms after Start,
    // not 390 ms.
    qint64 freeAgainNs = 0;
    onTick = [&](int id) {
        if (Count(id) == 1) {
            QThread::msleep(100);
            freeAgainNs = clock.nsecsElapsed();
        }
    };
    const qint64 startNs = clock.nsecsElapsed();
    timers.Start(1);
    const qint64 startedNs = clock.nsecsElapsed();
    ASSERT_TRUE(RunUntil([&] { return Count(1) >= 30; }, 5000));
    timers.Stop(1);
    const double ms = double(ticks[29].atNs - startNs) / 1e6;
    EXPECT_GE(ms, 30 * kPeriodMs);
    // Measured from the moment the loop was free again, so that a stall elsewhere in the run does
    // not count: the last tick due by then comes within a few periods, where one tick a timeout
    // would need (due - 2) more periods.
    const qint64 periodNs = qint64(kPeriodMs * 1e6);
    const qint64 due = (freeAgainNs - startedNs) / periodNs;
    ASSERT_GE(due, 10) << "the busy tick did not keep the loop for 100 ms";
    EXPECT_LT(ticks[std::size_t(due - 1)].atNs - freeAgainNs, (due - 2) * periodNs / 2)
        << "tick " << due << " came " << double(ticks[std::size_t(due - 1)].atNs - freeAgainNs) / 1e6
        << " ms after the loop was free again";
}

TEST_F(TickTimersTest, StopEndsTicksAndStoppingAnIdleTimerDoesNothing) {
    timers.Stop(2); // not running
    EXPECT_FALSE(timers.IsRunning(2));
    timers.Start(2);
    ASSERT_TRUE(RunUntil([&] { return Count(2) >= 5; }, 2000));
    timers.Stop(2);
    const int stoppedAt = Count(2);
    RunUntil([] { return false; }, 100);
    EXPECT_EQ(Count(2), stoppedAt);
    EXPECT_FALSE(timers.IsRunning(2));
}

TEST_F(TickTimersTest, StartingARunningTimerCountsAgainFromZero) {
    timers.Start(3);
    ASSERT_TRUE(RunUntil([&] { return Count(3) >= 5; }, 2000));
    const qint64 restartNs = clock.nsecsElapsed();
    timers.Start(3);
    const int before = Count(3);
    ASSERT_TRUE(RunUntil([&] { return Count(3) >= before + 3; }, 2000));
    timers.Stop(3);
    // The third tick after the restart is due three periods after it, not earlier.
    EXPECT_GE(ticks[std::size_t(before + 2)].atNs - restartNs, qint64(3 * kPeriodMs * 1e6));
}

TEST_F(TickTimersTest, ATickThatStopsItsTimerEndsACatchUpBurst) {
    // The first tick blocks for 100 ms, so about ten ticks fall due at once; the third one stops
    // the timer and none of the others may follow.
    onTick = [this](int id) {
        if (Count(id) == 1)
            QThread::msleep(100);
        if (Count(id) == 3)
            timers.Stop(id);
    };
    timers.Start(1);
    ASSERT_TRUE(RunUntil([&] { return Count(1) >= 3; }, 2000));
    RunUntil([] { return false; }, 100);
    EXPECT_EQ(Count(1), 3);
}

TEST_F(TickTimersTest, TimersRunIndependently) {
    // Starting timer 3 restarts neither the count nor the clock of timer 1. Timer 1 is left behind
    // by a busy loop first, so that its own schedule and one restarted with timer 3 differ by
    // twenty ticks.
    const qint64 start1Ns = clock.nsecsElapsed();
    timers.Start(1);
    const qint64 started1Ns = clock.nsecsElapsed();
    ASSERT_TRUE(RunUntil([&] { return Count(1) >= 3; }, 2000));
    QThread::msleep(200);
    const qint64 start3Ns = clock.nsecsElapsed();
    timers.Start(3);
    ASSERT_TRUE(RunUntil([&] { return Count(3) >= 5; }, 2000));
    timers.Stop(1);
    EXPECT_GE(Count(1), Count(3) + 1); // timer 1 started three ticks earlier and kept its count
    // Across Start(3), timer 1 caught up on every tick due since its own Start, and its n-th tick
    // came no earlier than n periods after it.
    const qint64 periodNs = qint64(kPeriodMs * 1e6);
    EXPECT_GE(Count(1), (start3Ns - started1Ns) / periodNs);
    qint64 n = 0;
    for (const Tick& t : ticks) {
        if (t.id == 1) {
            ++n;
            EXPECT_GE(t.atNs - start1Ns, n * periodNs) << "timer 1's tick " << n;
        }
    }
    EXPECT_TRUE(timers.IsRunning(3));
    EXPECT_EQ(Count(2), 0);
    timers.Start(0); // no such timer
    timers.Start(4);
    EXPECT_FALSE(timers.IsRunning(0));
    EXPECT_FALSE(timers.IsRunning(4));
}
