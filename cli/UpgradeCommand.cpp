// SPDX-License-Identifier: Apache-2.0
#include "cli/UpgradeCommand.h"

#include "cli/CliTexts.h"
#include "cli/JsonEvents.h"
#include "cli/Output.h"
#include "station/Interrupt.h"
#include "sysinfo/Causes.h"
#include "sysinfo/PortFacts.h"
#include "sysinfo/PortList.h"
#include "upgrade/RunThread.h"

#include <QCoreApplication>
#include <QDateTime>

#include <csignal>
#include <memory>

namespace waypatch {

namespace {

constexpr int kBarWidth = 30;

int ExitStatus(RunOutcome outcome) {
    switch (outcome) {
    case RunOutcome::Upgraded:
    case RunOutcome::UpToDate:
        return kExitOk;
    case RunOutcome::NoDevice:
    case RunOutcome::NoResponse:
    case RunOutcome::Refused:
    case RunOutcome::PortLost:
    case RunOutcome::Interrupted:
        break;
    }
    return kExitRunFailed;
}

QString SignalName(int signal) {
    switch (signal) {
    case SIGINT:
        return QStringLiteral("SIGINT");
    case SIGTERM:
        return QStringLiteral("SIGTERM");
#ifdef SIGHUP
    case SIGHUP:
        return QStringLiteral("SIGHUP");
#endif
    }
    return QStringLiteral("signal %1").arg(signal);
}

// What the user reads: the window's texts (failures on standard error), the port and version of
// the device, a progress bar on a terminal, the cause of a failure; and the JSON events.
class UpgradePrinter : public RunListener {
public:
    explicit UpgradePrinter(bool json)
        : m_human(json ? stderr : stdout), m_bar(!json && IsTerminal(stderr) ? stderr : nullptr) {
        if (json)
            m_json = std::make_unique<JsonLines>(stdout);
    }

    std::function<void()> onFinished;
    int signal = 0; // the run was interrupted by this signal

    void Text(const QString& line, TextKind kind) override {
        switch (kind) {
        case TextKind::Prompt:
            return; // there is nothing to click
        case TextKind::Failure:
            Say(stderr, line);
            return;
        case TextKind::Progress:
        case TextKind::Result:
            break;
        }
        Say(m_human, line);
    }

    void PortTried(const PortAttempt& attempt) override {
        if (attempt.trial == PortTrial::PermissionDenied)
            // Said at once: the device may be on just this port, and the fix is the user's to make.
            Say(stderr, QStringLiteral("%1: %2").arg(PortText(attempt.com, attempt.path),
                                                     AttemptReason(attempt, CauseLanguage())));
        // Numbers past the end of the list are no ports at all.
        if (m_json && !(attempt.path.isEmpty() && attempt.trial == PortTrial::Missing))
            m_json->Write(QStringLiteral("port-tried"), PortTriedEvent(attempt));
    }

    void DeviceFound(const RunFacts& facts) override {
        Say(m_human,
            CommandTexts::tr("device on %1, version %2 (package %3)")
                .arg(PortText(facts.com, facts.port), DecodeGbk(facts.deviceVersion), DecodeGbk(facts.packageVersion)));
        if (m_json)
            m_json->Write(QStringLiteral("device-found"), DeviceFoundEvent(facts));
    }

    void SectionStarted(const RunFacts& facts) override {
        if (m_json)
            m_json->Write(QStringLiteral("section-started"), SectionStartedEvent(facts));
    }

    void Progress(const RunFacts& facts) override {
        if (m_json)
            m_json->Write(QStringLiteral("progress"), ProgressEvent(facts));
        DrawBar(facts);
    }

    void Finished(const RunEnd& end) override {
        ClearBar();
        finished = end.outcome;
        const RunFacts& facts = end.facts;
        const QString cause = CauseText(end); // the record's and the JSON's
        const QString said = CauseLanguage() == Language::English ? cause : CauseText(end, CauseLanguage());
        if (end.outcome == RunOutcome::Upgraded && m_bar && facts.seconds > 0)
            PrintLine(m_bar, CommandTexts::tr("%1 sent in %2 s")
                                 .arg(SizeText(double(facts.sentBytes)))
                                 .arg(facts.seconds, 0, 'f', 2));
        if (!cause.isEmpty())
            Say(stderr, signal ? CommandTexts::tr(clitexts::kInterruptedBy).arg(SignalName(signal), said)
                               : CommandTexts::tr("cause: %1").arg(said));
        exitCode = signal ? InterruptWatch::ExitStatus(signal) : ExitStatus(end.outcome);
        if (m_json) {
            const QString usbSerial = PortRecords({PortOfRun(facts).path}).value(0).serialNumber;
            const QJsonObject record = RunRecord(end, cause, usbSerial, QDateTime::currentDateTimeUtc());
            m_json->Write(QStringLiteral("finished"), record);
            QJsonObject last = record;
            last[QStringLiteral("exit_code")] = exitCode;
            m_json->Write(QStringLiteral("outcome"), last);
        }
        m_bar = nullptr;
        if (onFinished)
            onFinished();
    }

    // The end of a command that ran no transfer (a package that cannot be used, nothing to send).
    // `said` is the cause in the command's language where it differs from the English `cause`.
    void EndWithoutRun(const QString& outcome, int code, const QString& cause, const QString& said = {}) {
        if (!cause.isEmpty())
            Say(stderr, CommandTexts::tr("cause: %1").arg(said.isEmpty() ? cause : said));
        exitCode = code;
        if (m_json)
            m_json->Write(QStringLiteral("outcome"), {{QStringLiteral("outcome"), outcome},
                                                      {QStringLiteral("exit_code"), code},
                                                      {QStringLiteral("bytes"), 0},
                                                      {QStringLiteral("blocks"), 0},
                                                      {QStringLiteral("retries"), 0},
                                                      {QStringLiteral("seconds"), 0},
                                                      {QStringLiteral("cause"), TextOrNull(cause)}});
    }

    std::optional<RunOutcome> finished;
    int exitCode = kExitOk;

private:
    void Say(std::FILE* to, const QString& line) {
        ClearBar();
        PrintLine(to, line);
    }

    void DrawBar(const RunFacts& facts) {
        if (!m_bar || facts.totalBytes <= 0)
            return;
        const int percent = facts.percent;
        const int filled = kBarWidth * percent / 100;
        const QString rate =
            facts.bytesPerSecond > 0 ? SizeText(facts.bytesPerSecond) + QStringLiteral("/s") : QString();
        const QByteArray text =
            QStringLiteral("\r[%1%2] %3%  %4 / %5  %6\x1b[K")
                .arg(QString(filled, QLatin1Char('#')), QString(kBarWidth - filled, QLatin1Char('-')))
                .arg(percent, 3)
                .arg(SizeText(double(facts.sentBytes)), SizeText(double(facts.totalBytes)), rate)
                .toUtf8();
        std::fwrite(text.constData(), 1, std::size_t(text.size()), m_bar);
        std::fflush(m_bar);
        m_barShown = true;
    }

    void ClearBar() {
        if (!m_barShown)
            return;
        std::fputs("\r\x1b[K", m_bar);
        std::fflush(m_bar);
        m_barShown = false;
    }

    std::FILE* m_human;
    std::FILE* m_bar;
    bool m_barShown = false;
    std::unique_ptr<JsonLines> m_json;
};

} // namespace

int RunUpgradeCommand(const CommandLine& line, const std::optional<QStringList>& ports) {
    UpgradePrinter printer(line.json);
    for (const QString& warning : PackageWarnings(line.package, ReadPackageInfo(line.package)))
        PrintLine(stderr, warning);

    PortListSource portList = SerialPortList;
    if (ports)
        portList = [given = *ports] { return given; };
    // The run asks every port at once and goes on in the thread of the port that answered.
    RunThread run(printer, portList, DeviceRun::Options{});
    run.SetPackagePath(line.package);

    InterruptWatch interrupt;
    interrupt.onSignal = [&](int signal) {
        printer.signal = signal;
        // Stops sending and closes the port (its lock file goes with it); the run ends as
        // Interrupted and the printer says where it stopped.
        if (!run.Abort()) {
            printer.exitCode = InterruptWatch::ExitStatus(signal);
            QCoreApplication::exit();
        }
    };

    switch (run.SelectPackage()) {
    case SelectionOutcome::Ready:
        break;
    case SelectionOutcome::NothingToSend: // reported up to date without asking the device
        printer.EndWithoutRun(QStringLiteral("up-to-date"), kExitOk, {});
        return printer.exitCode;
    case SelectionOutcome::Untrusted: // refused before any port was opened
        printer.EndWithoutRun(QStringLiteral("package-untrusted"), kExitUnusable, TrustCause(run.State().packageTrust),
                              TrustCause(run.State().packageTrust, CauseLanguage()));
        return printer.exitCode;
    default:
        printer.EndWithoutRun(QStringLiteral("package-unusable"), kExitUnusable, PackageCause(line.package),
                              PackageCause(line.package, CauseLanguage()));
        return printer.exitCode;
    }
    printer.onFinished = [] { QCoreApplication::exit(0); }; // no effect before exec(): checked below
    run.Upgrade();
    if (!printer.finished)
        QCoreApplication::exec();
    return printer.exitCode;
}

} // namespace waypatch
