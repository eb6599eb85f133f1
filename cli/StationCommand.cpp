// SPDX-License-Identifier: Apache-2.0
#include "cli/StationCommand.h"
#include "lang/Language.h"

#include "cli/CliTexts.h"
#include "cli/JsonEvents.h"
#include "cli/Output.h"
#include "station/Interrupt.h"
#include "station/Station.h"
#include "sysinfo/Causes.h"
#include "sysinfo/PortList.h"
#include "upgrade/Texts.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <memory>
#include <vector>

namespace waypatch {

namespace {

constexpr int kRedrawMs = 100; // the terminal's lines at most ten times a second

// A cause without the port in front, for a line that starts with the port.
QString WithoutPort(const QString& cause, const QString& path) {
    const QString prefix = path + QStringLiteral(": ");
    return cause.startsWith(prefix) ? cause.mid(prefix.size()) : cause;
}

class StationPrinter {
public:
    StationPrinter(Station& station, const CommandLine& line) : m_station(station), m_line(line) {
        m_clock.start();
        if (line.json) {
            m_json = std::make_unique<JsonLines>(stdout);
            m_human = stderr;
        } else {
            m_terminal = IsTerminal(stdout);
        }
        m_redraw.setSingleShot(true);
        m_redraw.setInterval(kRedrawMs);
        QObject::connect(&m_redraw, &QTimer::timeout, &m_redraw, [this] { Redraw(); });

        QObject::connect(&station, &Station::portAdded, &m_redraw, [this](int slot) { Added(slot); });
        QObject::connect(&station, &Station::portTried, &m_redraw, [this](int slot, const PortAttempt& a) {
            if (m_json)
                m_json->Write(QStringLiteral("port-tried"),
                              {{QStringLiteral("port"), a.path}, {QStringLiteral("result"), TrialKey(a.trial)}});
            Show(slot, a.trial == PortTrial::Opened ? CommandTexts::tr("looking for the device")
                                                    : AttemptReason(a, CauseLanguage()));
        });
        QObject::connect(&station, &Station::deviceFound, &m_redraw, [this](int slot, const RunFacts& facts) {
            if (m_json)
                m_json->Write(QStringLiteral("device-found"), DeviceFoundEvent(facts));
            Event(slot, CommandTexts::tr("device found, version %1").arg(DecodeGbk(facts.deviceVersion)));
        });
        QObject::connect(&station, &Station::sectionStarted, &m_redraw, [this](int slot, const RunFacts& facts) {
            if (m_json)
                m_json->Write(QStringLiteral("section-started"), SectionStartedEvent(facts));
            Event(slot, QStringLiteral("%1, %2 block%3")
                            .arg(SectionName(facts.phase))
                            .arg(facts.blocks)
                            .arg(facts.blocks == 1 ? "" : "s"));
        });
        QObject::connect(&station, &Station::progress, &m_redraw, [this](int slot, const RunFacts& facts) {
            if (m_json)
                m_json->Write(QStringLiteral("progress"), ProgressEvent(facts));
            const QString rate =
                facts.bytesPerSecond > 0 ? SizeText(facts.bytesPerSecond) + QStringLiteral("/s") : QString();
            Show(slot,
                 QStringLiteral("%1 -> %2  %3 %4/%5  %6%  %7")
                     .arg(DecodeGbk(facts.deviceVersion), DecodeGbk(facts.packageVersion), SectionName(facts.phase))
                     .arg(facts.block + 1)
                     .arg(facts.blocks)
                     .arg(facts.percent)
                     .arg(rate));
        });
        QObject::connect(
            &station, &Station::finished, &m_redraw,
            [this](int slot, const RunEnd& end, const QJsonObject& record) { Finished(slot, end, record); });
        QObject::connect(&station, &Station::gone, &m_redraw, [this](int slot) {
            if (m_json)
                m_json->Write(QStringLiteral("port-gone"), {{QStringLiteral("port"), Path(slot)}});
            Event(slot, CommandTexts::tr("taken off; waiting for the next device"));
        });
        QObject::connect(&station, &Station::recordFailed, &m_redraw, [this](const QString& why) {
            Say(stderr, CommandTexts::tr(clitexts::kRecordProblem).arg(m_station.Record().Path(), why));
        });
        QObject::connect(&station, &Station::recordRecovered, &m_redraw, [this] {
            Say(stderr, CommandTexts::tr("station: the record %1 is written again").arg(m_station.Record().Path()));
        });
    }

    // A line for the people watching: on standard output, or standard error beside JSON.
    void Note(const QString& text) { Say(m_human, text); }

    void Say(std::FILE* to, const QString& text) {
        if (m_terminal)
            ClearLines();
        PrintLine(to, text);
        if (m_terminal)
            Redraw();
    }

    // The last lines and the exit status.
    int End(int signal) {
        Redraw();
        const StationTally t = m_station.Tally();
        int exitCode = kExitOk;
        if (signal && t.interrupted > 0)
            exitCode = InterruptWatch::ExitStatus(signal);
        else if (t.failed + t.interrupted > 0 || (!m_line.watch && t.upgraded + t.upToDate == 0))
            exitCode = kExitRunFailed;
        // A result the record never took is a failure too: the day's record is short of it.
        m_station.TryRecord(); // the record may take the lines kept by now
        if (exitCode == kExitOk && !m_station.Record().Pending().isEmpty())
            exitCode = kExitRunFailed;
        const double seconds = double(m_clock.elapsed()) / 1000.0;
        QString summary = CommandTexts::tr("station: %1 upgraded, %2 up to date, %3 failed, %4 interrupted")
                              .arg(t.upgraded)
                              .arg(t.upToDate)
                              .arg(t.failed)
                              .arg(t.interrupted);
        if (t.noDevice > 0)
            summary += (t.noDevice == 1 ? CommandTexts::tr("; no device on %1 port")
                                        : CommandTexts::tr("; no device on %1 ports"))
                           .arg(t.noDevice);
        for (const QByteArray& line : m_station.Record().Pending())
            PrintLine(stderr, CommandTexts::tr(clitexts::kNotRecorded).arg(QString::fromUtf8(line.trimmed())));
        PrintLine(m_human, summary + CommandTexts::tr(" (%1 s)").arg(seconds, 0, 'f', 1));
        if (m_json)
            m_json->Write(QStringLiteral("summary"),
                          {{QStringLiteral("upgraded"), t.upgraded},
                           {QStringLiteral("up_to_date"), t.upToDate},
                           {QStringLiteral("failed"), t.failed},
                           {QStringLiteral("interrupted"), t.interrupted},
                           {QStringLiteral("no_device"), t.noDevice},
                           {QStringLiteral("not_recorded"), qint64(m_station.Record().Pending().size())},
                           {QStringLiteral("exit_code"), exitCode},
                           {QStringLiteral("seconds"), seconds}});
        return exitCode;
    }

private:
    QString Path(int slot) const { return m_station.Port(slot).path; }

    void Added(int slot) {
        m_status.resize(std::size_t(m_station.PortCount()));
        m_width = std::max(m_width, int(Path(slot).size()));
        if (m_line.watch)
            m_status[std::size_t(slot)] = CommandTexts::tr("waiting for a device");
    }

    void Finished(int slot, const RunEnd& end, const QJsonObject& record) {
        const RunFacts& facts = end.facts;
        if (m_json)
            m_json->Write(QStringLiteral("finished"), record);
        const QString reason = CauseLanguage() == Language::English
                                   ? WithoutPort(record[QStringLiteral("cause")].toString(), Path(slot))
                                   : CauseText(end, CauseLanguage());
        QString text;
        switch (end.outcome) {
        case RunOutcome::Upgraded:
            text = CommandTexts::tr("upgraded %1 -> %2 in %3 s")
                       .arg(DecodeGbk(facts.deviceVersion), DecodeGbk(facts.packageVersion))
                       .arg(facts.seconds, 0, 'f', 1);
            break;
        case RunOutcome::UpToDate:
            text = CommandTexts::tr("up to date (%1)").arg(DecodeGbk(facts.deviceVersion));
            break;
        case RunOutcome::NoDevice:
            text = m_line.ports.isEmpty() ? CommandTexts::tr("no device") : CommandTexts::tr("failed: %1").arg(reason);
            break;
        case RunOutcome::Interrupted:
            text = CommandTexts::tr("interrupted: %1").arg(reason);
            break;
        case RunOutcome::NoResponse:
        case RunOutcome::Refused:
        case RunOutcome::PortLost:
            text = CommandTexts::tr("failed: %1").arg(reason);
            break;
        }
        if (m_line.watch && end.outcome != RunOutcome::Interrupted)
            text += CommandTexts::tr("; take it off for the next");
        Event(slot, text);
    }

    // A line for the port's event; on a terminal the port's own line changes instead.
    void Event(int slot, const QString& text) {
        if (m_terminal)
            Show(slot, text);
        else
            PrintLine(m_human, QStringLiteral("%1: %2").arg(Path(slot), text));
    }

    void Show(int slot, const QString& text) {
        m_status[std::size_t(slot)] = text;
        if (m_terminal && !m_redraw.isActive())
            m_redraw.start();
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
        for (int slot = 0; slot < m_station.PortCount(); ++slot) {
            QString line = Path(slot).leftJustified(m_width + 2) + m_status[std::size_t(slot)];
            if (line.size() > columns)
                line.truncate(columns);
            out += "\r\x1b[K" + line.toUtf8() + "\n";
        }
        std::fwrite(out.constData(), 1, std::size_t(out.size()), m_human);
        std::fflush(m_human);
        m_drawn = m_station.PortCount();
    }

    Station& m_station;
    const CommandLine& m_line;
    std::unique_ptr<JsonLines> m_json;
    std::FILE* m_human = stdout;
    bool m_terminal = false;
    int m_drawn = 0;
    int m_width = 0;
    std::vector<QString> m_status;
    QElapsedTimer m_clock;
    QTimer m_redraw;
};

} // namespace

int RunStationCommand(const CommandLine& line, const std::optional<QStringList>& ports) {
    const PackageInfo info = ReadPackageInfo(line.package);
    if (info.error != PackageError::None) {
        PrintLine(stderr, lang::Tr(texts::PackageErrorText(info.error)));
        PrintLine(stderr, CommandTexts::tr("cause: %1").arg(PackageCause(line.package, CauseLanguage())));
        return kExitUnusable;
    }
    for (const QString& warning : PackageWarnings(line.package, info))
        PrintLine(stderr, warning);
    const PackageHeader& h = info.header;
    if (!SectionPresent(h.programOffset, h.programLength) && !SectionPresent(h.gpsOffset, h.gpsLength)) {
        PrintLine(stderr, CommandTexts::tr(clitexts::kNothingToSend));
        return kExitOk;
    }

    StationOptions options;
    options.ports = ports;
    options.namedPorts = ports.has_value();
    options.workplace = {line.stationName, line.operatorName};
    if (!options.ports && !qEnvironmentVariable(kPortsVariable).isEmpty())
        options.ports = SerialPortList();
    Station station(options);
    QString reason;
    if (station.SetPackage(line.package, &reason) != PackageError::None) {
        PrintLine(stderr, CommandTexts::tr(clitexts::kCannotUseBecause).arg(line.package, reason));
        return kExitUnusable;
    }
    QString error;
    if (!line.record.isEmpty() && !station.OpenRecord(line.record, &error)) {
        PrintLine(stderr, CommandTexts::tr(clitexts::kCannotUse).arg(error));
        return kExitUnusable;
    }

    StationPrinter printer(station, line);
    int signal = 0;
    InterruptWatch interrupt;
    interrupt.onSignal = [&](int received) {
        signal = received;
        station.Stop();
    };
    int exitCode = kExitOk;
    QObject::connect(&station, &Station::runsEnded, &station, [&] {
        exitCode = printer.End(signal);
        QCoreApplication::exit();
    });
    if (line.watch) {
        printer.Note(options.ports
                         ? CommandTexts::tr("station: watching %1 (Ctrl-C to stop)").arg(options.ports->join(", "))
                         : CommandTexts::tr("station: watching the serial ports (Ctrl-C to stop)"));
        station.Watch(true);
    } else {
        station.RunEveryPortOnce();
        if (station.PortCount() == 0)
            printer.Note(CommandTexts::tr(clitexts::kNoSerialPort));
    }
    QCoreApplication::exec();
    return exitCode;
}

} // namespace waypatch
