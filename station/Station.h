// SPDX-License-Identifier: Apache-2.0
#pragma once
// The station: many devices upgraded at once, one run per serial port, each in a thread of its own,
// for a shop that upgrades devices by the dozen. No terminal and no window here: the command
// renders its signals as lines or JSON, the station window as tiles.
//
// It upgrades every port once (RunEveryPortOnce), or watches the ports (Watch). A watched port is
// asked, with the version query, whether a device is at its far end: a device counts when it
// answers, not when its port appears, since in a shop the cables stay in the hub and only the
// devices come and go. A device that answers is upgraded when starting on its own is on (one that
// already has the package's version is recorded as up to date at once); a device left attached
// after its run is never run again until it has been taken off (it stopped answering, or its port
// went away).
// Every finished device is one line of the record; while the record cannot be written no new run
// starts, and the lines wait in memory.

#include "package/Package.h"
#include "station/CableWatch.h"
#include "station/PortPresence.h"
#include "station/RecordFile.h"
#include "station/RunRecord.h"
#include "upgrade/DeviceRun.h"
#include "upgrade/RunFacts.h"
#include "upgrade/RunThread.h"

#include <QElapsedTimer>
#include <QFileSystemWatcher>
#include <QJsonObject>
#include <QObject>
#include <QStringList>
#include <QTimer>

#include <memory>
#include <optional>
#include <vector>

namespace waypatch {

enum class PortStatus {
    Waiting,    // no device answers (the last device's result, if any, stays in `last`)
    Plugged,    // a device answers and has not been started (waiting for a start)
    Connecting, // its run looks for the device's answer
    Updating,   // its run sends a section (facts.phase says which)
    Finished,   // its run has ended (last says how); the device may still be plugged in
    Gone,       // its port went away after its run; the last result stays until the next device
};

struct StationPort {
    QString path;
    QString stableName; // /dev/serial/by-path/… (or by-id) where the system has one
    QString usbSerial;  // of the adapter, where it is a USB one
    PortStatus status = PortStatus::Waiting;
    RunFacts facts;             // of the run under way, or of the last one
    std::optional<RunEnd> last; // how the last run ended
    qint64 startedMs = -1;      // when the run under way started, on the station's clock
    int runs = 0;               // runs started on this port
};

struct StationTally {
    int upgraded = 0;
    int upToDate = 0;
    int failed = 0;
    int interrupted = 0;
    int noDevice = 0; // ports of the system's list with nothing on them
    int running = 0;
};

struct StationOptions {
    // The ports to use (given with -p, or WAYPATCH_PORTS), whether or not they exist yet; nullopt:
    // the system's serial ports, as they come and go.
    std::optional<QStringList> ports;
    // The ports were named: one without a device counts as a failure.
    bool namedPorts = false;
    qint64 settleMs = 900; // about a second: two looks in a row, a little slack for timers
    int pollMs = 1000;     // how often the ports are looked at
    // How often a waiting cable is asked whether a device is there: a device attached gets its
    // first block well within 3 s, and eight empty cables cost next to nothing.
    int askMs = 500;
    // Silent this long after answering: the device was taken off.
    qint64 goneMs = 2000;
    // A device answering with the package's version this soon after its upgrade, on a port that
    // stayed, is the same device restarting, not a new one. A restart shows only once the device
    // has been silent for the gone time; one still silent a probe wait later (the longest the
    // program waits for any device to answer, about 1.9 s) and asked once more is no device the
    // program would have waited for: the next one to answer is new, and recorded.
    qint64 restartGraceMs = 4500;
    // The system's serial ports, when no ports are given (by default, less the Bluetooth ones).
    PortListSource systemPorts;
    // Where device files come and go: the system's list is read again only when it has changed.
    // Empty (or a folder that cannot be watched, or none at all) reads the list at every look.
    QString deviceFolder = QStringLiteral("/dev");
    DeviceRun::Options run;
    // The PC and the operator each record line names.
    Workplace workplace;
};

class Station : public QObject {
    Q_OBJECT
public:
    explicit Station(StationOptions options, QObject* parent = nullptr);
    ~Station() override;

    // Reads the package once: every device gets these bytes, and the record names their hash,
    // whatever happens to the file meanwhile. Runs under way go on with the package they started
    // with (each holds its own reading); runs that start afterwards get this one. A package
    // its signature does not let be used is refused (Untrusted) and the one chosen before stays;
    // `reason` then says why in English, and `refused` (when given) gets the verdict.
    PackageError SetPackage(const QString& path, QString* reason = nullptr, PackageTrust* refused = nullptr);
    // The signature check of the package chosen, and the bytes it declares past its end.
    PackageTrust Trust() const { return m_snapshot ? m_snapshot->trust : PackageTrust(); }
    std::int64_t PackageMissingBytes() const { return m_snapshot ? m_snapshot->MissingBytes() : 0; }
    bool HasPackage() const { return m_snapshot.has_value(); }
    // The package as chosen: absolute, with the system's separators.
    QString PackagePath() const { return m_packagePath; }
    QByteArray PackageVersion() const; // raw bytes without zero bytes
    QString PackageSha256() const;     // hex
    bool PackageHasData() const;       // a section to send

    // The record file, appended to. False, with `error` set, when it cannot be opened.
    bool OpenRecord(const QString& path, QString* error);
    const RecordFile& Record() const { return m_record; }
    // New runs are refused: the record could not be written. RecordError() says why.
    bool Blocked() const { return !m_record.Healthy(); }
    // The version the package holds, as the version query offers it (zero bytes without one).
    VersionBytes OfferedVersion() const;
    // Writes the lines kept, if the record takes lines now, and checks that the file is still
    // there (asked before every run, so a record that went away stops the next device before it
    // is touched). True when nothing is kept and the file takes lines; recordFailed() or
    // recordRecovered() when that changed.
    bool TryRecord();
    QString RecordError() const { return m_record.Error(); }

    // A run on every port at once, whatever is there; runsEnded() once the last has ended.
    void RunEveryPortOnce();
    // Looks at the ports from now on. With autoStart each device that answers is upgraded.
    void Watch(bool autoStart);
    void SetAutoStart(bool on);
    bool AutoStart() const { return m_autoStart; }
    // The PC's name and the operator for the lines of devices that finish from now on.
    void SetWorkplace(const Workplace& workplace) { m_options.workplace = workplace; }
    const Workplace& GetWorkplace() const { return m_options.workplace; }
    // Starts every port whose device is there and not yet started; how many started.
    int StartAll();
    // Starts the port's run now: a device waiting for a start, or one to try again. False when a
    // run is under way there, there is no package, or the record cannot be written.
    bool Start(int slot);
    // Stops every run under way (each ends as interrupted) and the looking; runsEnded() follows.
    void Stop();

    int PortCount() const { return int(m_slots.size()); }
    const StationPort& Port(int slot) const;
    StationTally Tally() const;
    bool IsRunning() const;
    qint64 ElapsedMs() const { return m_clock.elapsed(); }

signals:
    void portAdded(int slot);
    // Its status or facts changed (not for progress alone).
    void portChanged(int slot);
    void portTried(int slot, const waypatch::PortAttempt& attempt);
    void deviceFound(int slot, const waypatch::RunFacts& facts);
    void sectionStarted(int slot, const waypatch::RunFacts& facts);
    // Bytes were acknowledged; at most ten times a second a port.
    void progress(int slot, const waypatch::RunFacts& facts);
    // `record` is the line written to the record (or kept for it).
    void finished(int slot, const waypatch::RunEnd& end, const QJsonObject& record);
    // A device that had finished was taken off, or its port went away.
    void gone(int slot);
    void recordFailed(const QString& why);
    void recordRecovered();
    // No run is under way any more, after RunEveryPortOnce or Stop.
    void runsEnded();
    // A look at the ports is over: what it was to start has started. A check that something did
    // not happen can count looks instead of guessing at a time, which a busy machine outruns.
    void looked();

private:
    struct Slot;
    class SlotListener;

    int SlotFor(const QString& path);
    void Look();
    void OnLook(int slot, PortPresence::Change change, PortPresence::State before);
    void Heard(int slot, bool answered, const QByteArray& version);
    void Listen(int slot);
    void StartRun(int slot);
    void OnFinished(int slot, RunEnd end);
    void SetStatus(int slot, PortStatus status);
    void CheckEnd();
    void RetryRecord();

    StationOptions m_options;
    std::optional<PackageSnapshot> m_snapshot;
    QString m_packagePath;
    RecordFile m_record;
    std::vector<std::unique_ptr<Slot>> m_slots;
    // Watchers of ports that went away, until their threads have ended.
    std::vector<std::unique_ptr<CableWatcher>> m_retiring;
    StationTally m_tally;
    QElapsedTimer m_clock;
    QTimer m_poll;
    QFileSystemWatcher m_devWatch;
    bool m_listStale = true;
    QStringList m_systemPorts;
    bool m_watching = false;
    bool m_autoStart = false;
    bool m_once = false;
    bool m_stopping = false;
    bool m_recordFailing = false;
};

} // namespace waypatch
