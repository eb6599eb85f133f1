// SPDX-License-Identifier: Apache-2.0
#pragma once
// One device's run in a thread of its own, for a front end without a display (the command, the
// station).
//
// The run starts in a thread made for it. It asks every port at once, and when the device answers
// it goes to the thread that opened that port and stays there to its end: the engine, its timers
// and the port live in one thread, so no acknowledgement and no block crosses between threads,
// and the port never changes threads. The thread the run left ends.
//
// Nothing here touches the run from the caller's thread. What the run tells (RunListener) comes to
// the caller's listener as queued calls carrying copies of the run's facts. The calls below are
// done in the run's thread: those that answer wait for it, and every event the run told meanwhile
// reaches the listener before they return, as when the run was called directly.

#include "upgrade/DeviceRun.h"

#include <QObject>

#include <memory>

class QThread;

namespace waypatch {

class RunThread {
public:
    // Over the real serial port and real timers; `options.askAllPorts` is implied.
    RunThread(RunListener& listener, PortListSource ports, DeviceRun::Options options);
    ~RunThread(); // stops what runs, closes the port in its thread (after what was written has left)
    RunThread(const RunThread&) = delete;
    RunThread& operator=(const RunThread&) = delete;

    void SetPackagePath(const QString& path);
    SelectionOutcome SelectPackage();
    SelectionOutcome SelectSnapshot(const QString& path, PackageSnapshot snapshot);
    // Starts the run and returns at once.
    void Upgrade();
    bool Abort();
    void Shutdown();
    // A copy of the engine's state.
    UpgradeState State() const;

private:
    class Relay;
    // Calls `call` with the run in the run's thread and waits; then tells the listener what the
    // run told meanwhile.
    template <typename Call> auto InRun(Call call) const;

    RunListener& m_listener;
    QObject m_front;                  // the caller's end: the run's events arrive here
    std::unique_ptr<Relay> m_relay;   // used in the run's thread
    QObject* m_context = nullptr;     // goes where the run goes: calls to the run are made on it
    std::unique_ptr<QThread> m_first; // the thread the run starts in
    std::unique_ptr<DeviceRun> m_run; // made, used and destroyed in the run's thread
};

} // namespace waypatch
