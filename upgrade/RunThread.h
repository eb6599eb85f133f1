// SPDX-License-Identifier: Apache-2.0
#pragma once
// One device's run in a thread of its own, for every front end: the command, the station, the
// station window's tiles and the upgrade window. (On Windows the run stays in the caller's thread,
// told through the same queued events: see RunThread.cpp.)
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
//
// With a display (the upgrade window), what the engine shows goes to the display the same way,
// with a copy of the engine's state (Mirror()). A message box or the Open dialog is shown in the
// caller's thread while the run's thread waits for it in an event loop of its own, so the run's
// timers and port go on meanwhile and what follows the box comes once it has been closed. The
// caller, for its part, waits for a call by serving its events (but not the user's input) and
// looking every 2 ms whether the call is done, so that it can show the box or the dialog the call
// asks for.

#include "upgrade/DeviceRun.h"

#include <QObject>

#include <functional>
#include <memory>
#include <optional>

class QThread;

namespace waypatch {

class JoinedThread;

class RunThread {
public:
    // Over the real serial port and real timers; `options.askAllPorts` is implied. `display`, when
    // given, lives in the caller's thread.
    RunThread(RunListener& listener, PortListSource ports, DeviceRun::Options options, CUpgradeView* display = nullptr);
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

    // With a display: the engine's state as the last event from the run told it, kept in the
    // caller's thread. A run counts as running from the call of Upgrade() that started it until
    // its end has been told (after its last box and log line), and as transferring from its first
    // section on (the engine's own figure drops between a reply and the next frame).
    class Mirror {
    public:
        const UpgradeState& State() const { return m_state; }
        bool IsProbing() const { return IsRunning() && m_state.probing; }
        bool IsTransferring() const { return IsRunning() && (m_state.transferring || m_inSection); }
        bool IsRunning() const { return m_asked > 0 || m_inRun; }

    private:
        friend class RunThread;
        UpgradeState m_state;
        int m_asked = 0; // calls of Upgrade() not yet done in the run's thread
        bool m_inRun = false;
        bool m_inSection = false;
    };
    const Mirror& Engine() const { return m_mirror; }
    // For tests: `look` reads the engine in the run's thread while the caller waits.
    void Inspect(const std::function<void(const CUpgradeEngine&)>& look);

private:
    class Relay;
    class DisplayRelay;
    // Queued to the caller's thread; with a display it updates the mirror first.
    void Tell(std::function<void()> call);
    // The engine's state now, in the run's thread, when there is a display to mirror it.
    std::optional<UpgradeState> StateForMirror() const;
    // Calls `call` with the run in the run's thread and waits; then tells the listener what the
    // run told meanwhile.
    template <typename Call> auto InRun(Call call) const;

    RunListener& m_listener;
    CUpgradeView* m_display;
    QObject m_front;                // the caller's end: the run's events arrive here
    std::unique_ptr<Relay> m_relay; // used in the run's thread
    std::unique_ptr<DisplayRelay> m_displayRelay;
    Mirror m_mirror;
    QObject* m_context = nullptr;          // goes where the run goes: calls to the run are made on it
    std::unique_ptr<JoinedThread> m_first; // the thread the run starts in
    std::unique_ptr<DeviceRun> m_run;      // made, used and destroyed in the run's thread
};

} // namespace waypatch
