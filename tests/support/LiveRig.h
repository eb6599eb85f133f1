// SPDX-License-Identifier: Apache-2.0
#pragma once
// One device's run in this process over the real serial port and real tick timers, shown on a
// recording view: for whole runs against waypatch-devsim.

#include "FakeView.h"
#include "PortsVariable.h"
#include "sysinfo/PortList.h"
#include "upgrade/DeviceRun.h"
#include "upgrade/TickTimers.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <optional>

namespace waypatch {

class Live {
public:
    // The engine counts ticks of `engineTickMs`; the timers tick every `timerPeriodMs` of real
    // time. Equal, the waits have their real lengths; a shorter timer period shortens them all.
    // `askAllPorts`: "升级" asks every port at once, each from a thread of its own, as the programs do.
    explicit Live(double engineTickMs = CTickTimers::kDefaultPeriodMs,
                  double timerPeriodMs = CTickTimers::kDefaultPeriodMs, bool askAllPorts = false)
        : run(listener, SerialPortList, Options(engineTickMs, timerPeriodMs, askAllPorts), &view), engine(run.Engine()),
          comm(run.Comm()) {}

    bool Select(const QString& package) {
        view.choices.push_back(package);
        return run.SelectPackage() == SelectionOutcome::Ready;
    }

    // Presses "升级" and runs the event loop until the run ends or `limitMs` pass. The outcome
    // when the run ended exactly once; nullopt when it did not end, or reported more than one end.
    std::optional<RunOutcome> Upgrade(int limitMs) {
        clock.start();
        view.outcomes.clear();
        QEventLoop loop;
        QTimer::singleShot(limitMs, &loop, &QEventLoop::quit);
        view.onRunFinished = [&loop](RunOutcome) { loop.quit(); };
        run.Upgrade();
        if (view.outcomes.empty())
            loop.exec();
        view.onRunFinished = nullptr;
        seconds = double(clock.elapsed()) / 1000.0;
        if (view.outcomes.size() != 1)
            return std::nullopt;
        return view.outcomes.front();
    }

    FakeView view;
    RunListener listener; // the view records everything these tests look at
    DeviceRun run;
    CUpgradeEngine& engine;
    CMSComm& comm;
    QElapsedTimer clock;
    double seconds = 0;

private:
    static DeviceRun::Options Options(double engineTickMs, double timerPeriodMs, bool askAllPorts) {
        DeviceRun::Options options;
        options.askAllPorts = askAllPorts;
        options.engine = {engineTickMs, true};
        options.tickPeriodMs = timerPeriodMs;
        return options;
    }
};

} // namespace waypatch
