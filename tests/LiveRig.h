#pragma once
// The engine in this process over the real serial port and real tick timers, with a recording
// view: for whole runs against waypatch-devsim.

#include "FakeView.h"
#include "link/SerialComm.h"
#include "upgrade/TickTimers.h"
#include "upgrade/UpgradeEngine.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QStringList>
#include <QTimer>

#include <gtest/gtest.h>

#include <optional>

namespace waypatch {

class PortsVariable {
public:
    explicit PortsVariable(const QStringList& paths) { qputenv(kPortsVariable, paths.join(':').toLocal8Bit()); }
    ~PortsVariable() { qunsetenv(kPortsVariable); }
};

// The recording view, with its timers running for real.
class LiveView : public FakeView {
public:
    void StartTimer(int id) override {
        FakeView::StartTimer(id);
        timers->Start(id);
    }
    void StopTimer(int id) override {
        FakeView::StopTimer(id);
        timers->Stop(id);
    }
    void RunFinished(RunOutcome outcome) override {
        FakeView::RunFinished(outcome);
        if (loop)
            loop->quit();
    }
    CTickTimers* timers = nullptr;
    QEventLoop* loop = nullptr; // quit when the run ends
};

// One window's worth of engine over the real port.
class Live {
public:
    // The engine counts ticks of `engineTickMs`; the timers tick every `timerPeriodMs` of real
    // time. Equal, the waits have their real lengths; a shorter timer period shortens them all.
    explicit Live(double engineTickMs = CTickTimers::kDefaultPeriodMs, double timerPeriodMs = CTickTimers::kDefaultPeriodMs)
        : engine(view, comm, engineTickMs), timers(timerPeriodMs, [this](int id) { engine.OnTimer(id); }) {
        view.timers = &timers;
        engine.OnInitDialog();
    }

    bool Select(const QString& package) {
        view.choices.push_back(package);
        engine.OnSelectPackage();
        return engine.m_bUpgradeEnabled;
    }

    // Presses "升级" and runs the event loop until the run ends or `limitMs` pass.
    std::optional<RunOutcome> Upgrade(int limitMs) {
        clock.start();
        QEventLoop loop;
        QTimer::singleShot(limitMs, &loop, &QEventLoop::quit);
        engine.OnUpgrade();
        if (view.outcomes.empty()) {
            view.loop = &loop;
            loop.exec();
            view.loop = nullptr;
        }
        seconds = double(clock.elapsed()) / 1000.0;
        if (view.outcomes.empty())
            return std::nullopt;
        EXPECT_EQ(view.outcomes.size(), 1u);
        return view.outcomes.front();
    }

    LiveView view;
    CSerialComm comm;
    CUpgradeEngine engine;
    CTickTimers timers;
    QElapsedTimer clock;
    double seconds = 0;
};

} // namespace waypatch
