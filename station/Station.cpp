// SPDX-License-Identifier: Apache-2.0
#include "station/Station.h"

#include "station/RunRecord.h"
#include "sysinfo/Causes.h"
#include "sysinfo/PortFacts.h"
#include "sysinfo/PortList.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

namespace waypatch {

namespace {

// The facts as the station tells them: each run calls its one port COM1, which means nothing
// beside the other ports, so the port is named by its path alone.
RunFacts OnPort(RunFacts facts, const QString& path) {
    facts.com = 0;
    facts.port = path;
    for (PortAttempt& attempt : facts.attempts)
        attempt.com = 0;
    return facts;
}

} // namespace

struct Station::Slot {
    explicit Slot(PresenceTimes times) : presence(times) {}
    StationPort port;
    PortPresence presence;
    std::unique_ptr<SlotListener> listener;
    std::unique_ptr<CableWatcher> watcher; // while watching
    std::unique_ptr<RunThread> run;        // in a thread of its own
    bool starting = false;                 // its run starts once the watcher has let go of the port
    // Asked again at the next look, once that look has found the same port there: after its run,
    // or after the watcher lost the port (which by then may lead to another device).
    bool listenAgain = false;
};

class Station::SlotListener : public RunListener {
public:
    SlotListener(Station& station, int slot) : m_station(station), m_slot(slot) {}

    void PortTried(const PortAttempt& attempt) override {
        if (attempt.path.isEmpty())
            return; // the numbers past this run's one port
        PortAttempt shown = attempt;
        shown.com = 0;
        emit m_station.portTried(m_slot, shown);
    }
    void DeviceFound(const RunFacts& facts) override {
        Slot& s = Own();
        s.port.facts = OnPort(facts, s.port.path);
        emit m_station.deviceFound(m_slot, s.port.facts);
        emit m_station.portChanged(m_slot);
    }
    void SectionStarted(const RunFacts& facts) override {
        Slot& s = Own();
        s.port.facts = OnPort(facts, s.port.path);
        emit m_station.sectionStarted(m_slot, s.port.facts);
        m_station.SetStatus(m_slot, PortStatus::Updating);
    }
    void Progress(const RunFacts& facts) override {
        Slot& s = Own();
        s.port.facts = OnPort(facts, s.port.path);
        emit m_station.progress(m_slot, s.port.facts);
    }
    void Finished(const RunEnd& end) override {
        RunEnd shown = end;
        shown.facts = OnPort(end.facts, Own().port.path);
        m_station.OnFinished(m_slot, std::move(shown));
    }

private:
    Slot& Own() { return *m_station.m_slots[std::size_t(m_slot)]; }

    Station& m_station;
    int m_slot;
};

Station::Station(StationOptions options, QObject* parent) : QObject(parent), m_options(std::move(options)) {
    if (!m_options.systemPorts)
        m_options.systemPorts = StationPortPaths;
    m_clock.start();
    m_poll.setInterval(m_options.pollMs);
    connect(&m_poll, &QTimer::timeout, this, &Station::Look);
}

Station::~Station() {
    m_retiring.clear();
    for (auto& slot : m_slots) {
        slot->watcher.reset();
        if (slot->run)
            slot->run->Shutdown();
    }
}

VersionBytes Station::OfferedVersion() const {
    return m_snapshot ? m_snapshot->header.version : VersionBytes{};
}

PackageError Station::SetPackage(const QString& path, QString* reason, PackageTrust* refused) {
    PackageSnapshot snapshot;
    const PackageError error = TakeSnapshot(path, snapshot, reason);
    if (error == PackageError::Untrusted) {
        if (reason)
            *reason = TrustCause(snapshot.trust);
        if (refused)
            *refused = snapshot.trust;
    }
    if (error != PackageError::None)
        return error;
    m_snapshot = std::move(snapshot);
    m_packagePath = QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
    // The cables are asked with this package's version from now on.
    for (std::size_t i = 0; i < m_slots.size(); ++i) {
        if (m_slots[i]->watcher && m_slots[i]->watcher->Listening())
            m_slots[i]->watcher->Listen(OfferedVersion());
    }
    return PackageError::None;
}

QByteArray Station::PackageVersion() const {
    return m_snapshot ? VersionText(m_snapshot->header.version.data(), 4) : QByteArray();
}

QString Station::PackageSha256() const {
    return m_snapshot ? QString::fromLatin1(m_snapshot->sha256.toHex()) : QString();
}

bool Station::PackageHasData() const {
    if (!m_snapshot)
        return false;
    const PackageHeader& h = m_snapshot->header;
    return SectionPresent(h.programOffset, h.programLength) || SectionPresent(h.gpsOffset, h.gpsLength);
}

bool Station::OpenRecord(const QString& path, QString* error) {
    m_recordFailing = !m_record.Open(path);
    if (!m_recordFailing)
        return true;
    if (error)
        *error = QStringLiteral("%1: %2").arg(QFileInfo(path).absoluteFilePath(), m_record.Error());
    return false;
}

void Station::RunEveryPortOnce() {
    m_once = true;
    const QStringList paths = m_options.ports ? *m_options.ports : m_options.systemPorts();
    for (const QString& path : paths)
        SlotFor(path);
    // What the system knows of the adapters, read once for all ports.
    const QList<PortRecord> records = PortRecords(paths);
    for (std::size_t i = 0; i < m_slots.size(); ++i) {
        m_slots[i]->port.usbSerial = records.value(qsizetype(i)).serialNumber;
        m_slots[i]->presence.RunStarted(); // runs at once, whatever is there
        StartRun(int(i));
    }
    QTimer::singleShot(0, this, &Station::CheckEnd);
}

void Station::Watch(bool autoStart) {
    m_watching = true;
    m_autoStart = autoStart;
    if (m_options.ports) {
        for (const QString& path : *m_options.ports)
            SlotFor(path);
    } else if (!m_options.deviceFolder.isEmpty() && QFileInfo(m_options.deviceFolder).isDir()) {
        m_devWatch.addPath(m_options.deviceFolder);
        connect(&m_devWatch, &QFileSystemWatcher::directoryChanged, this, [this] { m_listStale = true; });
    }
    Look();
    m_poll.start();
}

void Station::SetAutoStart(bool on) {
    m_autoStart = on;
    if (on && m_watching)
        StartAll();
}

int Station::StartAll() {
    int started = 0;
    for (std::size_t i = 0; i < m_slots.size(); ++i) {
        if (m_slots[i]->presence.state() == PortPresence::State::Answered && Start(int(i)))
            ++started;
    }
    return started;
}

bool Station::Start(int slot) {
    Slot& s = *m_slots[std::size_t(slot)];
    if (s.run || s.starting || !PackageHasData() || m_stopping || !TryRecord())
        return false;
    s.presence.RunStarted();
    if (s.watcher && s.watcher->Holding()) {
        // The run opens the port itself, once the watcher has closed it.
        s.starting = true;
        s.port.facts = RunFacts{};
        s.port.last.reset();
        SetStatus(slot, PortStatus::Connecting);
        s.watcher->Rest();
        return true;
    }
    StartRun(slot);
    return true;
}

void Station::Stop() {
    m_stopping = true;
    m_poll.stop();
    for (auto& slot : m_slots) {
        if (slot->watcher)
            slot->watcher->Rest();
        slot->starting = false;
        if (slot->run)
            slot->run->Abort(); // nothing more is sent; the port is closed
    }
    QTimer::singleShot(0, this, &Station::CheckEnd);
}

const StationPort& Station::Port(int slot) const {
    return m_slots[std::size_t(slot)]->port;
}

StationTally Station::Tally() const {
    StationTally tally = m_tally;
    for (const auto& slot : m_slots)
        tally.running += slot->run ? 1 : 0;
    return tally;
}

bool Station::IsRunning() const {
    for (const auto& slot : m_slots) {
        if (slot->run || slot->starting)
            return true;
    }
    return false;
}

int Station::SlotFor(const QString& path) {
    for (std::size_t i = 0; i < m_slots.size(); ++i) {
        if (m_slots[i]->port.path == path)
            return int(i);
    }
    auto slot = std::make_unique<Slot>(PresenceTimes{m_options.settleMs, m_options.goneMs, m_options.restartGraceMs});
    slot->port.path = path;
    slot->port.stableName = StableName(path);
    slot->listener = std::make_unique<SlotListener>(*this, int(m_slots.size()));
    m_slots.push_back(std::move(slot));
    emit portAdded(int(m_slots.size()) - 1);
    return int(m_slots.size()) - 1;
}

void Station::Look() {
    RetryRecord();
    // Devices that answered while no run could start (the record could not be written) go now.
    if (m_autoStart && !m_recordFailing)
        StartAll();
    // The system's list costs tens of milliseconds to read; it is read again only when /dev has
    // changed (or at every look, where /dev is not watched).
    if (!m_options.ports && (m_listStale || m_devWatch.directories().isEmpty())) {
        m_listStale = false;
        m_systemPorts = m_options.systemPorts();
        for (const QString& path : m_systemPorts)
            SlotFor(path);
    }
    const qint64 now = m_clock.elapsed();
    for (std::size_t i = 0; i < m_slots.size(); ++i) {
        Slot& s = *m_slots[i];
        PortSighting sighting;
        if (m_options.ports || m_systemPorts.contains(s.port.path))
            sighting = LookAt(s.port.path);
        const PortPresence::State before = s.presence.state();
        const PortPresence::Change change = s.presence.Look(sighting, now);
        OnLook(int(i), change, before);
        if (s.listenAgain && change == PortPresence::Change::None && s.presence.Asking()) {
            s.listenAgain = false;
            Listen(int(i));
        }
    }
    emit looked();
}

void Station::OnLook(int slot, PortPresence::Change change, PortPresence::State before) {
    Slot& s = *m_slots[std::size_t(slot)];
    switch (change) {
    case PortPresence::Change::PortReady:
        s.port.stableName = StableName(s.port.path);
        Listen(slot);
        return;
    case PortPresence::Change::PortGone:
        s.listenAgain = false;
        // The port is gone: so are its watcher and its thread, without waiting for them.
        if (s.watcher) {
            CableWatcher* retiring = s.watcher.get();
            connect(retiring, &CableWatcher::retired, this, [this, retiring] {
                QTimer::singleShot(0, this, [this, retiring] {
                    std::erase_if(m_retiring, [retiring](const auto& w) { return w.get() == retiring; });
                });
            });
            retiring->Retire();
            m_retiring.push_back(std::move(s.watcher));
        }
        if (before == PortPresence::State::Done) {
            SetStatus(slot, PortStatus::Gone);
            emit gone(slot);
        } else if (before == PortPresence::State::Answered) {
            SetStatus(slot, PortStatus::Waiting);
        }
        return;
    default:
        return;
    }
}

void Station::Listen(int slot) {
    Slot& s = *m_slots[std::size_t(slot)];
    if (!s.watcher) {
        s.watcher = std::make_unique<CableWatcher>(s.port.path, m_options.askMs);
        connect(s.watcher.get(), &CableWatcher::answered, this,
                [this, slot](const QByteArray& version) { Heard(slot, true, version); });
        connect(s.watcher.get(), &CableWatcher::silent, this, [this, slot] { Heard(slot, false, {}); });
        connect(s.watcher.get(), &CableWatcher::lost, this,
                [this, slot] { m_slots[std::size_t(slot)]->listenAgain = true; });
        connect(s.watcher.get(), &CableWatcher::rested, this, [this, slot] {
            Slot& rested = *m_slots[std::size_t(slot)];
            if (rested.starting && !m_stopping) {
                rested.starting = false;
                StartRun(slot);
            }
        });
    }
    s.watcher->Listen(OfferedVersion());
}

void Station::Heard(int slot, bool answered, const QByteArray& version) {
    Slot& s = *m_slots[std::size_t(slot)];
    const bool packageVersion = m_snapshot && answered && version.size() == 4 &&
                                std::equal(version.begin(), version.end(), m_snapshot->header.version.begin());
    const PortPresence::State before = s.presence.state();
    switch (s.presence.Heard(answered, packageVersion, m_clock.elapsed())) {
    case PortPresence::Change::DeviceCame:
        // A new device: the last one's result gives way to it.
        s.port.last.reset();
        s.port.facts = RunFacts{};
        s.port.stableName = StableName(s.port.path);
        SetStatus(slot, PortStatus::Plugged);
        // One already up to date is recorded as such at once: nothing is written to it.
        if (m_autoStart || packageVersion)
            Start(slot);
        return;
    case PortPresence::Change::DeviceBack:
        SetStatus(slot, PortStatus::Finished); // restarted after its upgrade: still the same device
        return;
    case PortPresence::Change::DeviceLeft:
        SetStatus(slot, PortStatus::Waiting); // taken off; its result stays in view
        if (before == PortPresence::State::Done)
            emit gone(slot);
        return;
    default:
        return;
    }
}

void Station::StartRun(int slot) {
    Slot& s = *m_slots[std::size_t(slot)];
    if (!m_once) {
        const QList<PortRecord> records = PortRecords({s.port.path});
        s.port.usbSerial = records.isEmpty() ? QString() : records[0].serialNumber;
    }
    const QString path = s.port.path;
    // Each run has a thread of its own and opens its port there, as the search opens every port:
    // an open that takes seconds (a Bluetooth port named by hand, a driver in trouble) holds up
    // this device only, and no run's blocks wait for the window or another run.
    s.run = std::make_unique<RunThread>(
        *s.listener, [path] { return QStringList{path}; }, m_options.run);
    s.port.facts = RunFacts{};
    s.port.last.reset();
    s.port.startedMs = m_clock.elapsed();
    s.port.runs += 1;
    SetStatus(slot, PortStatus::Connecting);
    // Always ready: a new engine runs nothing, and the package has data to send.
    s.run->SelectSnapshot(m_packagePath, *m_snapshot);
    s.run->Upgrade();
}

void Station::OnFinished(int slot, RunEnd end) {
    Slot& s = *m_slots[std::size_t(slot)];
    switch (end.outcome) {
    case RunOutcome::Upgraded:
        ++m_tally.upgraded;
        break;
    case RunOutcome::UpToDate:
        ++m_tally.upToDate;
        break;
    case RunOutcome::Interrupted:
        ++m_tally.interrupted;
        break;
    case RunOutcome::NoDevice:
        // A port named on the command line was meant to have a device, and so was one whose device
        // answered before its run; one of the system's list run once may well have none (a
        // motherboard's port).
        ++(m_options.namedPorts || m_watching ? m_tally.failed : m_tally.noDevice);
        break;
    case RunOutcome::NoResponse:
    case RunOutcome::Refused:
    case RunOutcome::PortLost:
        ++m_tally.failed;
        break;
    }

    QString cause = CauseText(end);
    if (end.outcome == RunOutcome::NoDevice) {
        // This run's one port: why it did not lead to a device.
        for (const PortAttempt& attempt : end.facts.attempts) {
            if (attempt.path == s.port.path)
                cause = QStringLiteral("%1: %2").arg(s.port.path, AttemptReason(attempt));
        }
    }
    const QJsonObject record =
        RunRecord(end, cause, s.port.usbSerial, QDateTime::currentDateTimeUtc(), m_options.workplace);
    const bool written = m_record.Append(record);

    s.presence.RunEnded(end.outcome == RunOutcome::Upgraded, m_clock.elapsed());
    s.port.facts = end.facts;
    s.port.last = end;
    s.port.startedMs = -1;
    SetStatus(slot, PortStatus::Finished);
    emit finished(slot, end, record);
    if (!written && !m_recordFailing) {
        m_recordFailing = true;
        emit recordFailed(m_record.Error());
    }
    // The run is inside its own call: it goes once that call has returned.
    QTimer::singleShot(0, this, [this, slot] {
        Slot& ended = *m_slots[std::size_t(slot)];
        ended.run.reset(); // closes the port
        // No longer under way: told, or a front end that refreshed between the end and now would
        // go on counting it as running.
        emit portChanged(slot);
        // The device is asked again, to know when it has been taken off.
        if (m_watching && !m_stopping && ended.presence.Asking())
            ended.listenAgain = true;
        CheckEnd();
    });
}

void Station::SetStatus(int slot, PortStatus status) {
    m_slots[std::size_t(slot)]->port.status = status;
    emit portChanged(slot);
}

void Station::RetryRecord() {
    if (m_recordFailing)
        TryRecord();
}

bool Station::TryRecord() {
    if (!m_record.IsOpen() || m_record.Retry()) {
        if (m_recordFailing) {
            m_recordFailing = false;
            emit recordRecovered();
        }
        return true;
    }
    if (!m_recordFailing) {
        m_recordFailing = true;
        emit recordFailed(m_record.Error());
    }
    return false;
}

void Station::CheckEnd() {
    if (IsRunning())
        return;
    if (m_watching && !m_stopping)
        return;
    if (!m_once && !m_stopping)
        return;
    m_once = false;
    m_stopping = false;
    m_watching = false;
    emit runsEnded();
}

} // namespace waypatch
