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
    StationPort port;
    PortPresence presence;
    std::unique_ptr<SlotListener> listener;
    std::unique_ptr<DeviceRun> run;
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
        m_options.systemPorts = SystemPortPaths;
    m_clock.start();
    m_poll.setInterval(m_options.pollMs);
    connect(&m_poll, &QTimer::timeout, this, &Station::Look);
}

Station::~Station() {
    for (auto& slot : m_slots) {
        if (slot->run)
            slot->run->Shutdown();
    }
}

PackageError Station::SetPackage(const QString& path, QString* reason) {
    PackageSnapshot snapshot;
    const PackageError error = TakeSnapshot(path, snapshot, reason);
    if (error != PackageError::None)
        return error;
    m_snapshot = std::move(snapshot);
    m_packagePath = QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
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
        Look();
}

int Station::StartAll() {
    int started = 0;
    for (std::size_t i = 0; i < m_slots.size(); ++i) {
        if (m_slots[i]->presence.state() == PortPresence::State::Ready && Start(int(i)))
            ++started;
    }
    return started;
}

bool Station::Start(int slot) {
    Slot& s = *m_slots[std::size_t(slot)];
    if (s.run || !PackageHasData() || m_stopping || !TryRecord())
        return false;
    s.presence.RunStarted();
    StartRun(slot);
    return true;
}

void Station::Stop() {
    m_stopping = true;
    m_poll.stop();
    for (auto& slot : m_slots) {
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
        if (slot->run)
            return true;
    }
    return false;
}

int Station::SlotFor(const QString& path) {
    for (std::size_t i = 0; i < m_slots.size(); ++i) {
        if (m_slots[i]->port.path == path)
            return int(i);
    }
    auto slot = std::make_unique<Slot>();
    slot->port.path = path;
    slot->port.stableName = StableName(path);
    slot->listener = std::make_unique<SlotListener>(*this, int(m_slots.size()));
    m_slots.push_back(std::move(slot));
    emit portAdded(int(m_slots.size()) - 1);
    return int(m_slots.size()) - 1;
}

void Station::Look() {
    RetryRecord();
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
        const int slot = int(i);
        PortSighting sighting;
        if (m_options.ports || m_systemPorts.contains(s.port.path))
            sighting = LookAt(s.port.path);
        const PortPresence::State before = s.presence.state();
        s.presence.Observe(sighting, now, m_options.settleMs);
        const PortPresence::State after = s.presence.state();
        if (before == PortPresence::State::Done && after != PortPresence::State::Done) {
            SetStatus(slot, PortStatus::Gone);
            emit gone(slot);
        }
        if (after == PortPresence::State::Ready && before != PortPresence::State::Ready) {
            // A new device: the last one's result gives way to it.
            s.port.last.reset();
            s.port.facts = RunFacts{};
            s.port.stableName = StableName(s.port.path);
            SetStatus(slot, PortStatus::Plugged);
        } else if (after == PortPresence::State::Absent && before == PortPresence::State::Ready) {
            SetStatus(slot, PortStatus::Waiting);
        }
        if (after == PortPresence::State::Ready && m_autoStart)
            Start(slot);
    }
    emit looked();
}

void Station::StartRun(int slot) {
    Slot& s = *m_slots[std::size_t(slot)];
    if (!m_once) {
        const QList<PortRecord> records = PortRecords({s.port.path});
        s.port.usbSerial = records.isEmpty() ? QString() : records[0].serialNumber;
    }
    const QString path = s.port.path;
    s.run = std::make_unique<DeviceRun>(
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
        // A port named on the command line was meant to have a device; one of the system's list
        // may well have none (a motherboard's port).
        ++(m_options.namedPorts ? m_tally.failed : m_tally.noDevice);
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
    const QJsonObject record = RunRecord(end, cause, s.port.usbSerial, QDateTime::currentDateTimeUtc());
    const bool written = m_record.Append(record);

    s.presence.RunEnded();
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
        m_slots[std::size_t(slot)]->run.reset(); // closes the port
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
