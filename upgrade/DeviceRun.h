// SPDX-License-Identifier: Apache-2.0
#pragma once
// One device's run: an upgrade engine with its serial port and its timers, put together in one
// place for every front end (the window, the command, the station, the benchmark, the tests).
//
// It is the engine's view. What the engine shows goes on to a display when there is one (the
// window), and is told to a RunListener as typed events: the texts with their kind, the ports
// tried, the device found, each section's start, progress and the end of the run. Without a
// display the Open dialog is answered with the package set by SetPackagePath and message boxes
// are only told.

#include "upgrade/KeepAwake.h"
#include "upgrade/RunFacts.h"
#include "upgrade/TickSource.h"
#include "upgrade/UpgradeEngine.h"
#include "upgrade/UpgradeView.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace waypatch {

class CMSComm;
class CPortFinder;
class CSerialComm;

class RunListener {
public:
    virtual ~RunListener() = default;
    // A text of the log or of a message box, as one line without its line end.
    virtual void Text(const QString& line, TextKind kind) { (void)line, (void)kind; }
    virtual void PortTried(const PortAttempt& attempt) { (void)attempt; }
    // The device answered and its version is known.
    virtual void DeviceFound(const RunFacts& facts) { (void)facts; }
    virtual void SectionStarted(const RunFacts& facts) { (void)facts; }
    // Bytes were acknowledged; at most once per DeviceRun::Options::progressEveryMs.
    virtual void Progress(const RunFacts& facts) { (void)facts; }
    virtual void Finished(const RunEnd& end) { (void)end; }
};

// The list the numbers COM1, COM2, … stand for; asked again at the start of every scan.
using PortListSource = std::function<QStringList()>;

class DeviceRun : private CUpgradeView {
public:
    struct Options {
        EngineOptions engine;
        double tickPeriodMs = 10.0; // of the real timers
        int progressEveryMs = 100;  // at most ten progress events a second
        // Over the real port: "升级" asks every port at once, each opened on a thread of its own
        // (the window, the command, and a station's run over its single port), rather than one
        // after another on this thread.
        bool askAllPorts = false;
    };
    // What the run goes over when it is not the real port and timers (tests, the benchmark's
    // simulations).
    struct Parts {
        std::unique_ptr<CMSComm> comm;
        std::unique_ptr<TickSource> ticks;
    };

    // Over the real serial port and real timers.
    DeviceRun(RunListener& listener, PortListSource ports, Options options, CUpgradeView* display = nullptr);
    DeviceRun(RunListener& listener, PortListSource ports, CUpgradeView* display = nullptr)
        : DeviceRun(listener, std::move(ports), Options{}, display) {}
    DeviceRun(RunListener& listener, Parts parts, Options options, CUpgradeView* display = nullptr);
    ~DeviceRun() override;
    DeviceRun(const DeviceRun&) = delete;
    DeviceRun& operator=(const DeviceRun&) = delete;

    CUpgradeEngine& Engine() { return *m_engine; }
    const CUpgradeEngine& Engine() const { return *m_engine; }
    CMSComm& Comm() { return *m_comm; }
    TickSource& Ticks() { return *m_ticks; }

    // What the Open dialog answers when there is no display.
    void SetPackagePath(const QString& path) { m_packagePath = path; }
    // "选择升级文件" with the Open dialog answered by the display or SetPackagePath.
    SelectionOutcome SelectPackage() { return m_engine->OnSelectPackage(); }
    // A package already read (the station sends one reading to every device).
    SelectionOutcome SelectSnapshot(const QString& path, PackageSnapshot snapshot);
    // "升级"
    void Upgrade() { m_engine->OnUpgrade(); }
    // Stops the run under way: nothing more is sent, the port is closed. False when none was.
    bool Abort() { return m_engine->Abort(); }
    // Stops everything for good: the run, the timers, the port (a window closing).
    void Shutdown();

    // With askAllPorts: when the device answers, the run goes to the thread that opened the port it
    // answered on, and goes on there with that port, so the engine, its timers and the port live
    // in one thread (no hop between threads per block). `moveAlong(thread)` is called in the
    // run's thread once its own objects have been given to `thread`; whoever drives the run moves
    // what it reaches the run with, and the thread the run leaves may end. From then on the run
    // is used in `thread` only. Without it the port found stays in its thread and is used from
    // this one (ThreadedComm).
    void FollowFoundPort(std::function<void(QThread* thread)> moveAlong);

    bool IsRunning() const { return m_engine->IsRunning(); }
    bool HasRunEnded() const { return m_ended.has_value(); }
    // The facts of the run under way, or of the last one.
    RunFacts Facts() const;

private:
    void Connect();
    // Gives the run's objects to `thread` and calls `then` there.
    void MoveTo(QThread* thread, std::function<void()> then);
    void Tell(const QString& text, TextKind kind);

    // CUpgradeView
    void AppendLog(const QString& text, TextKind kind) override;
    void ClearLog() override;
    void ShowState() override;
    void SetFieldText(int id, const QString& text) override;
    void SetVersionText(int id, const QByteArray& version) override;
    void EnableUpgrade(bool enable) override;
    void SetProgress(int position) override;
    void MessageBox(const QString& text, TextKind kind) override;
    std::optional<QString> ChooseOpenFile(const OpenFileRequest& request) override;
    void RunStarted() override;
    void RunFinished(RunOutcome outcome) override;
    void PortTried(int port, const QString& device, PortTrial result) override;
    void DeviceFound(int port, const QString& device) override;
    void SectionStarted(Phase phase) override;

    RunListener& m_listener;
    CUpgradeView* m_display;
    Options m_options;
    std::unique_ptr<CMSComm> m_comm;
    CSerialComm* m_ownPort = nullptr; // within m_comm, with askAllPorts
    std::unique_ptr<TickSource> m_ticks;
    std::unique_ptr<QObject> m_here = std::make_unique<QObject>(); // goes where the run goes
    std::function<void(QThread*)> m_moveAlong;
    std::unique_ptr<CPortFinder> m_finder;
    std::unique_ptr<CUpgradeEngine> m_engine; // declared last: goes first
    QString m_packagePath;
    RunFacts m_facts;
    std::optional<RunOutcome> m_ended;
    std::optional<KeepAwake> m_awake; // while the run runs
    QElapsedTimer m_clock;
    QElapsedTimer m_sinceProgress;
    std::int64_t m_progressBytes = -1;
};

} // namespace waypatch
