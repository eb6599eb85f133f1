#pragma once
// The engine in this process over the real serial port and real tick timers, with a recording
// view: for whole runs against waypatch-devsim.

#include "FakeView.h"
#include "PortsVariable.h"
#include "link/SerialComm.h"
#include "upgrade/TickTimers.h"
#include "upgrade/UpgradeEngine.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <optional>

namespace waypatch {

// One window's worth of engine over the real port.
class Live {
public:
    // The engine counts ticks of `engineTickMs`; the timers tick every `timerPeriodMs` of real
    // time. Equal, the waits have their real lengths; a shorter timer period shortens them all.
    explicit Live(double engineTickMs = CTickTimers::kDefaultPeriodMs,
                  double timerPeriodMs = CTickTimers::kDefaultPeriodMs)
        : timers(timerPeriodMs), engine(view, comm, timers, {engineTickMs, true}) {
        engine.OnInitDialog();
    }

    bool Select(const QString& package) {
        view.choices.push_back(package);
        return engine.OnSelectPackage() == SelectionOutcome::Ready;
    }

    // Presses "升级" and runs the event loop until the run ends or `limitMs` pass. The outcome
    // when the run ended exactly once; nullopt when it did not end, or reported more than one end.
    std::optional<RunOutcome> Upgrade(int limitMs) {
        clock.start();
        view.outcomes.clear();
        QEventLoop loop;
        QTimer::singleShot(limitMs, &loop, &QEventLoop::quit);
        view.onRunFinished = [&loop](RunOutcome) { loop.quit(); };
        engine.OnUpgrade();
        if (view.outcomes.empty())
            loop.exec();
        view.onRunFinished = nullptr;
        seconds = double(clock.elapsed()) / 1000.0;
        if (view.outcomes.size() != 1)
            return std::nullopt;
        return view.outcomes.front();
    }

    FakeView view;
    CSerialComm comm;
    CTickTimers timers;
    CUpgradeEngine engine;
    QElapsedTimer clock;
    double seconds = 0;
};

} // namespace waypatch
