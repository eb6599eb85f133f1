#include "cli/Station.h"

#include "cli/Causes.h"
#include "cli/ConsoleView.h"
#include "cli/Doctor.h"
#include "cli/Interrupt.h"
#include "cli/JsonEvents.h"
#include "cli/Output.h"
#include "cli/PortFacts.h"
#include "cli/PortWatch.h"
#include "link/SerialComm.h"
#include "package/Package.h"
#include "upgrade/Texts.h"
#include "upgrade/TickTimers.h"
#include "upgrade/UpgradeEngine.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QJsonDocument>
#include <QTimer>

#include <memory>
#include <vector>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace waypatch {

namespace {

constexpr int kPollMs = 1000;           // the system's port list is looked at once a second
constexpr std::int64_t kSettleMs = 900; // about a second: two looks in a row, a little slack for timers
constexpr int kRedrawMs = 100;          // the terminal's lines at most ten times a second

enum class Tally { Upgraded, UpToDate, Failed, Interrupted, NoDevice };

QString Rate(const RunFacts& facts) {
    return facts.seconds > 0.2 ? SizeText(double(facts.sentBytes) / facts.seconds) + QStringLiteral("/s") : QString();
}

// The facts as the station tells them: each engine calls its one port COM1, which means nothing
// beside the other ports, so the port is named by its path alone.
RunFacts OnPort(RunFacts facts, const QString& path) {
    facts.com = 0;
    facts.port = path;
    for (PortAttempt& attempt : facts.attempts)
        attempt.com = 0;
    return facts;
}

// A cause without the port in front, for a line that starts with the port.
QString WithoutPort(const QString& cause, const QString& path) {
    const QString prefix = path + QStringLiteral(": ");
    return cause.startsWith(prefix) ? cause.mid(prefix.size()) : cause;
}

// Appends one JSON line per finished device and pushes it to the disk at once.
class RecordFile {
public:
    bool Open(const QString& path) {
        m_file.setFileName(path);
        return m_file.open(QIODevice::WriteOnly | QIODevice::Append);
    }
    QString Error() const { return m_file.errorString(); }
    void Append(const QJsonObject& record) {
        if (!m_file.isOpen())
            return;
        m_file.write(QJsonDocument(record).toJson(QJsonDocument::Compact) + '\n');
        m_file.flush();
#ifdef Q_OS_UNIX
        ::fdatasync(m_file.handle());
#endif
    }

private:
    QFile m_file;
};

class Station;

// One device's run: an engine with its own port and timers.
class DeviceRun : public RunListener {
public:
    DeviceRun(Station& station, int slot, const QString& path, const QString& package)
        : m_station(station), m_slot(slot), m_path(path), view(*this), engine(view, comm, timers) {
        comm.SetPortList(QStringList{path});
        view.SetEngine(&engine);
        view.SetPackagePath(package);
    }

    void Text(const QString&, bool) override {}
    void PortTried(const PortAttempt& attempt) override;
    void DeviceFound(const RunFacts& facts) override;
    void SectionStarted(const RunFacts& facts) override;
    void Progress(const RunFacts& facts) override;
    void Finished(RunOutcome outcome, const RunFacts& facts) override;

    Station& m_station;
    int m_slot;
    QString m_path;
    CConsoleView view;
    CSerialComm comm;
    CTickTimers timers;
    CUpgradeEngine engine;
};

struct Slot {
    QString path;
    PortPresence presence;
    std::unique_ptr<DeviceRun> run;
    QString usbSerial;
    QString status; // what its terminal line shows after the port
};

class Station {
public:
    Station(const CommandLine& line, bool namedPorts) : m_line(line), m_namedPorts(namedPorts) {
        m_clock.start();
        if (line.json) {
            m_json = std::make_unique<JsonLines>(stdout);
            m_human = stderr;
        } else {
            m_human = stdout;
            m_terminal = IsTerminal(stdout);
        }
        m_redraw.setSingleShot(true);
        m_redraw.setInterval(kRedrawMs);
        QObject::connect(&m_redraw, &QTimer::timeout, &m_redraw, [this] { Redraw(); });
        m_poll.setInterval(kPollMs);
        QObject::connect(&m_poll, &QTimer::timeout, &m_poll, [this] { Poll(); });
    }

    bool Prepare(QString* error) {
        // The package is read once: every device gets these bytes, and the record names their hash,
        // whatever happens to the file while the station runs.
        QFile file(m_line.package);
        m_package = QDir::toNativeSeparators(QFileInfo(m_line.package).absoluteFilePath());
        if (!file.open(QIODevice::ReadOnly)) {
            *error = QStringLiteral("%1: %2").arg(m_package, file.errorString());
            return false;
        }
        QByteArray bytes = file.readAll();
        if (file.error() != QFileDevice::NoError) {
            *error = QStringLiteral("%1: %2").arg(m_package, file.errorString());
            return false;
        }
        m_sha256 = QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        if (ReadSnapshot(buffer, m_snapshot) != PackageError::None) {
            *error = QStringLiteral("%1: changed while it was read").arg(m_package);
            return false;
        }
        if (!m_line.record.isEmpty() && !m_record.Open(m_line.record)) {
            *error = QStringLiteral("%1: %2").arg(QFileInfo(m_line.record).absoluteFilePath(), m_record.Error());
            return false;
        }
        return true;
    }

    int Run(const std::optional<QStringList>& ports) {
        InterruptWatch interrupt;
        interrupt.onSignal = [this](int signal) { Stop(signal); };
        m_fixedPorts = ports;
        if (!m_fixedPorts && !qEnvironmentVariable(kPortsVariable).isEmpty())
            m_fixedPorts = SerialPortList();
        for (const QString& path : m_fixedPorts ? *m_fixedPorts : SystemPorts())
            SlotFor(path);
        if (m_line.watch) {
            if (!m_fixedPorts) {
                m_devWatch.addPath(QStringLiteral("/dev"));
                QObject::connect(&m_devWatch, &QFileSystemWatcher::directoryChanged, &m_devWatch,
                                 [this] { m_listStale = true; });
            }
            Say(m_fixedPorts ? QStringLiteral("station: watching %1 (Ctrl-C to stop)").arg(m_fixedPorts->join(", "))
                             : QStringLiteral("station: watching the serial ports (Ctrl-C to stop)"));
            Poll();
            m_poll.start();
        } else {
            // What the system knows of the adapters, read once for all ports.
            QStringList paths;
            for (const auto& slot : m_slots)
                paths << slot->path;
            const QList<PortRecord> records = PortRecords(paths);
            for (std::size_t i = 0; i < m_slots.size(); ++i) {
                m_slots[i]->usbSerial = records.value(qsizetype(i)).serialNumber;
                StartRun(int(i));
            }
            if (m_slots.empty())
                Say(QStringLiteral("station: there is no serial port (see waypatch-cli ports, or give one with -p)"));
        }
        QTimer::singleShot(0, [this] { CheckEnd(); });
        QCoreApplication::exec();
        return m_exitCode;
    }

    // ---- from the runs ----

    void Tried(int slot, const PortAttempt& attempt) {
        if (attempt.path.isEmpty())
            return; // the numbers past this engine's one port
        Slot& s = *m_slots[std::size_t(slot)];
        if (m_json)
            m_json->Write(QStringLiteral("port-tried"),
                          {{QStringLiteral("port"), s.path}, {QStringLiteral("result"), TrialKey(attempt.trial)}});
        Show(slot,
             attempt.trial == PortTrial::Opened ? QStringLiteral("looking for the device") : AttemptReason(attempt));
    }

    void Found(int slot, const RunFacts& facts) {
        const QString version = VersionShown(facts.deviceVersion);
        if (m_json)
            m_json->Write(QStringLiteral("device-found"), DeviceFoundEvent(facts));
        Event(slot, QStringLiteral("device found, version %1").arg(version));
    }

    void Section(int slot, const RunFacts& facts) {
        if (m_json)
            m_json->Write(QStringLiteral("section-started"), SectionStartedEvent(facts));
        Event(slot, QStringLiteral("%1, %2 block%3")
                        .arg(SectionName(facts.phase))
                        .arg(facts.blocks)
                        .arg(facts.blocks == 1 ? "" : "s"));
    }

    void Progressed(int slot, const RunFacts& facts) {
        if (m_json)
            m_json->Write(QStringLiteral("progress"), ProgressEvent(facts));
        const int percent =
            facts.totalBytes > 0 ? int(std::min<std::int64_t>(100, facts.sentBytes * 100 / facts.totalBytes)) : 0;
        Show(slot,
             QStringLiteral("%1 -> %2  %3 %4/%5  %6%  %7")
                 .arg(VersionShown(facts.deviceVersion), VersionShown(facts.packageVersion), SectionName(facts.phase))
                 .arg(facts.block + 1)
                 .arg(facts.blocks)
                 .arg(percent)
                 .arg(Rate(facts)));
    }

    void Finished(int slot, RunOutcome outcome, const RunFacts& facts, const QString& lineError) {
        Slot& s = *m_slots[std::size_t(slot)];
        QString cause = RunCause(outcome, facts, lineError);
        if (outcome == RunOutcome::NoDevice) {
            // This engine's one port: why it did not lead to a device.
            for (const PortAttempt& attempt : facts.attempts) {
                if (attempt.path == s.path)
                    cause = QStringLiteral("%1: %2").arg(s.path, AttemptReason(attempt));
            }
        }
        const Tally tally = TallyOf(outcome);
        ++m_tally[int(tally)];

        QJsonObject record = FinishedEvent(outcome, facts, cause);
        record.remove(QStringLiteral("com"));
        record[QStringLiteral("time")] = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
        record[QStringLiteral("usb_serial")] = TextOrNull(s.usbSerial);
        record[QStringLiteral("package")] = m_package;
        record[QStringLiteral("package_sha256")] = m_sha256;
        m_record.Append(record);
        if (m_json)
            m_json->Write(QStringLiteral("finished"), record);

        const QString reason = WithoutPort(cause, s.path);
        QString text;
        switch (outcome) {
        case RunOutcome::Upgraded:
            text = QStringLiteral("upgraded %1 -> %2 in %3 s")
                       .arg(VersionShown(facts.deviceVersion), VersionShown(facts.packageVersion))
                       .arg(facts.seconds, 0, 'f', 1);
            break;
        case RunOutcome::UpToDate:
            text = QStringLiteral("up to date (%1)").arg(VersionShown(facts.deviceVersion));
            break;
        case RunOutcome::NoDevice:
            text = tally == Tally::NoDevice ? QStringLiteral("no device") : QStringLiteral("failed: %1").arg(reason);
            break;
        case RunOutcome::Interrupted:
            text = QStringLiteral("interrupted: %1").arg(reason);
            break;
        default:
            text = QStringLiteral("failed: %1").arg(reason);
            break;
        }
        if (m_line.watch && outcome != RunOutcome::Interrupted)
            text += QStringLiteral("; unplug it for the next");
        Event(slot, text);

        s.presence.RunEnded();
        // The engine is inside its own call: it goes once that call has returned.
        QTimer::singleShot(0, [this, slot] {
            m_slots[std::size_t(slot)]->run.reset(); // closes the port
            CheckEnd();
        });
    }

private:
    Tally TallyOf(RunOutcome outcome) const {
        switch (outcome) {
        case RunOutcome::Upgraded:
            return Tally::Upgraded;
        case RunOutcome::UpToDate:
            return Tally::UpToDate;
        case RunOutcome::Interrupted:
            return Tally::Interrupted;
        case RunOutcome::NoDevice:
            // A port named on the command line was meant to have a device; one of the system's
            // list may well have none (a motherboard's port).
            return m_namedPorts ? Tally::Failed : Tally::NoDevice;
        default:
            return Tally::Failed;
        }
    }

    int SlotFor(const QString& path) {
        for (std::size_t i = 0; i < m_slots.size(); ++i) {
            if (m_slots[i]->path == path)
                return int(i);
        }
        auto slot = std::make_unique<Slot>();
        slot->path = path;
        slot->status = m_line.watch ? QStringLiteral("waiting for a device") : QString();
        m_slots.push_back(std::move(slot));
        m_width = std::max(m_width, int(path.size()));
        return int(m_slots.size() - 1);
    }

    void Poll() {
        // The system's list costs tens of milliseconds to read; it is read again only when /dev
        // has changed (or always, where /dev cannot be watched).
        if (!m_fixedPorts && (m_listStale || m_devWatch.directories().isEmpty())) {
            m_listStale = false;
            m_systemPorts = SystemPorts();
            for (const QString& path : m_systemPorts)
                SlotFor(path);
        }
        const QStringList& present = m_systemPorts;
        const std::int64_t now = m_clock.elapsed();
        for (std::size_t i = 0; i < m_slots.size(); ++i) {
            Slot& s = *m_slots[i];
            PortSighting sighting;
            if (m_fixedPorts || present.contains(s.path))
                sighting = LookAt(s.path);
            const PortPresence::State before = s.presence.state();
            const bool start = s.presence.Observe(sighting, now, kSettleMs);
            if (before == PortPresence::State::Done && s.presence.state() != PortPresence::State::Done) {
                if (m_json)
                    m_json->Write(QStringLiteral("port-gone"), {{QStringLiteral("port"), s.path}});
                Event(int(i), QStringLiteral("gone; waiting for the next device"));
            }
            if (start)
                StartRun(int(i));
        }
    }

    void StartRun(int slot) {
        Slot& s = *m_slots[std::size_t(slot)];
        if (!m_line.watch) {
            s.presence.Observe(PortSighting{true, 0}, 0, 0); // runs at once, whatever is there
        } else {
            const QList<PortRecord> records = PortRecords({s.path});
            s.usbSerial = records.isEmpty() ? QString() : records[0].serialNumber;
        }
        s.run = std::make_unique<DeviceRun>(*this, slot, s.path, m_line.package);
        DeviceRun& run = *s.run;
        Show(slot, QStringLiteral("opening"));
        run.engine.OnInitDialog();
        run.view.StartRun();
        // Always ready: a new engine runs nothing, and the package was checked to have data to send.
        run.engine.SelectSnapshot(m_package, m_snapshot);
        run.engine.OnUpgrade();
    }

    void Stop(int signal) {
        m_signal = signal;
        m_stopping = true;
        m_poll.stop();
        for (std::size_t i = 0; i < m_slots.size(); ++i) {
            if (m_slots[i]->run)
                m_slots[i]->run->engine.Abort(); // nothing more is sent; the port is closed
        }
        QTimer::singleShot(0, [this] { CheckEnd(); });
    }

    void CheckEnd() {
        for (const auto& s : m_slots) {
            if (s->run)
                return;
        }
        if (m_line.watch && !m_stopping)
            return;
        if (m_ended)
            return;
        m_ended = true;
        Redraw();
        const int upgraded = m_tally[int(Tally::Upgraded)];
        const int upToDate = m_tally[int(Tally::UpToDate)];
        const int failed = m_tally[int(Tally::Failed)];
        const int interrupted = m_tally[int(Tally::Interrupted)];
        const int noDevice = m_tally[int(Tally::NoDevice)];
        if (m_signal && interrupted > 0)
            m_exitCode = InterruptWatch::ExitStatus(m_signal);
        else if (failed + interrupted > 0 || (!m_line.watch && upgraded + upToDate == 0))
            m_exitCode = kExitRunFailed;
        else
            m_exitCode = kExitOk;
        const double seconds = double(m_clock.elapsed()) / 1000.0;
        QString summary = QStringLiteral("station: %1 upgraded, %2 up to date, %3 failed, %4 interrupted")
                              .arg(upgraded)
                              .arg(upToDate)
                              .arg(failed)
                              .arg(interrupted);
        if (noDevice > 0)
            summary += QStringLiteral("; no device on %1 port%2").arg(noDevice).arg(noDevice == 1 ? "" : "s");
        PrintLine(m_human, summary + QStringLiteral(" (%1 s)").arg(seconds, 0, 'f', 1));
        if (m_json)
            m_json->Write(QStringLiteral("summary"), {{QStringLiteral("upgraded"), upgraded},
                                                      {QStringLiteral("up_to_date"), upToDate},
                                                      {QStringLiteral("failed"), failed},
                                                      {QStringLiteral("interrupted"), interrupted},
                                                      {QStringLiteral("no_device"), noDevice},
                                                      {QStringLiteral("exit_code"), m_exitCode},
                                                      {QStringLiteral("seconds"), seconds}});
        QCoreApplication::exit();
    }

    // ---- display ----

    // A line for the port's event; on a terminal the port's own line changes instead.
    void Event(int slot, const QString& text) {
        if (m_terminal)
            Show(slot, text);
        else
            PrintLine(m_human, QStringLiteral("%1: %2").arg(m_slots[std::size_t(slot)]->path, text));
    }

    void Show(int slot, const QString& text) {
        m_slots[std::size_t(slot)]->status = text;
        if (m_terminal && !m_redraw.isActive())
            m_redraw.start();
    }

    void Say(const QString& text) {
        if (m_terminal)
            ClearLines();
        PrintLine(m_human, text);
        if (m_terminal)
            Redraw();
    }

    void ClearLines() {
        if (m_drawn > 0)
            std::fprintf(m_human, "\x1b[%dA\x1b[J", m_drawn);
        m_drawn = 0;
    }

    // One line per port, drawn again in place.
    void Redraw() {
        if (!m_terminal)
            return;
        const int columns = TerminalColumns(m_human) - 1;
        QByteArray out;
        if (m_drawn > 0)
            out += "\x1b[" + QByteArray::number(m_drawn) + "A";
        for (const auto& s : m_slots) {
            QString line = s->path.leftJustified(m_width + 2) + s->status;
            if (line.size() > columns)
                line.truncate(columns);
            out += "\r\x1b[K" + line.toUtf8() + "\n";
        }
        std::fwrite(out.constData(), 1, std::size_t(out.size()), m_human);
        std::fflush(m_human);
        m_drawn = int(m_slots.size());
    }

    const CommandLine& m_line;
    bool m_namedPorts;
    std::optional<QStringList> m_fixedPorts;
    QString m_package;
    QString m_sha256;
    PackageSnapshot m_snapshot;
    RecordFile m_record;
    std::unique_ptr<JsonLines> m_json;
    std::FILE* m_human = stdout;
    bool m_terminal = false;
    int m_drawn = 0;
    int m_width = 0;
    std::vector<std::unique_ptr<Slot>> m_slots;
    int m_tally[5] = {};
    QElapsedTimer m_clock;
    QTimer m_poll;
    QTimer m_redraw;
    QFileSystemWatcher m_devWatch;
    bool m_listStale = true;
    QStringList m_systemPorts;
    int m_signal = 0;
    bool m_stopping = false;
    bool m_ended = false;
    int m_exitCode = kExitOk;
};

void DeviceRun::PortTried(const PortAttempt& attempt) {
    m_station.Tried(m_slot, attempt);
}

void DeviceRun::DeviceFound(const RunFacts& facts) {
    m_station.Found(m_slot, OnPort(facts, m_path));
}

void DeviceRun::SectionStarted(const RunFacts& facts) {
    m_station.Section(m_slot, OnPort(facts, m_path));
}

void DeviceRun::Progress(const RunFacts& facts) {
    m_station.Progressed(m_slot, OnPort(facts, m_path));
}

void DeviceRun::Finished(RunOutcome outcome, const RunFacts& facts) {
    m_station.Finished(m_slot, outcome, OnPort(facts, m_path), comm.LastLineError());
}

} // namespace

int RunStationCommand(const CommandLine& line, const std::optional<QStringList>& ports) {
    const PackageInfo info = ReadPackageInfo(line.package);
    if (info.error != PackageError::None) {
        PrintLine(stderr, QString::fromUtf8(texts::PackageErrorText(info.error)));
        PrintLine(stderr, QStringLiteral("cause: %1").arg(PackageCause(line.package)));
        return kExitUnusable;
    }
    for (const QString& warning : PackageWarnings(line.package, info))
        PrintLine(stderr, warning);
    const PackageHeader& h = info.header;
    if (!SectionPresent(h.programOffset, h.programLength) && !SectionPresent(h.gpsOffset, h.gpsLength)) {
        PrintLine(stderr, QStringLiteral("station: the package has nothing to send"));
        return kExitOk;
    }
    Station station(line, ports.has_value());
    QString error;
    if (!station.Prepare(&error)) {
        PrintLine(stderr, QStringLiteral("waypatch-cli: cannot use %1").arg(error));
        return kExitUnusable;
    }
    return station.Run(ports);
}

} // namespace waypatch
