// SPDX-License-Identifier: Apache-2.0
// waypatch-cli: the upgrade without a window, over the same engine.

#include "cli/CliTexts.h"
#include "cli/CommandLine.h"
#include "cli/JsonEvents.h"
#include "cli/Output.h"
#include "cli/ReportCommand.h"
#include "cli/StationCommand.h"
#include "cli/UpdateCommand.h"
#include "cli/UpgradeCommand.h"
#include "lang/Language.h"
#include "package/Package.h"
#include "sysinfo/Causes.h"
#include "sysinfo/DeviceTree.h"
#include "sysinfo/Doctor.h"
#include "sysinfo/PortFacts.h"
#include "sysinfo/PortList.h"
#include "update/PackageLibrary.h"
#include "upgrade/Texts.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStringList>

#include <cstdio>
#include <optional>

#ifdef Q_OS_WIN
#include <qt_windows.h>
#endif

namespace {

using namespace waypatch;

// One screen; the man page and docs/command-line.md tell the rest.
const char kUsage[] =
    QT_TRANSLATE_NOOP("WaypatchCli", R"(Usage: waypatch-cli upgrade PACKAGE|--latest [-p PORT]... [--json]
       waypatch-cli station PACKAGE [-p PORT]... [--watch] [--record FILE]
                            [--station-name NAME] [--operator NAME] [--json]
       waypatch-cli report [--from DAY] [--to DAY] [--csv FILE] [--json] PATH...
       waypatch-cli update [--feed URL] [--check] [--json] | pack | publish
       waypatch-cli info PACKAGE | ports [-p PORT]... [--json] | doctor | --help
Upgrades GPS driving-safety warning devices over serial ports without a window.

  upgrade       find the device, compare versions, send the package's blocks;
                --latest: the newest verified package that update downloaded
  station       upgrade the devices on all ports at once; --watch: each device
                attached, until Ctrl-C; --record FILE: a line per device
  report        sum up records (files or folders) per day; DAY is YYYY-MM-DD;
                --csv FILE writes the rows for Excel
  update        the vendor's signed feed: its package into the library (unless
                --check), its path last; pack, publish: the vendor's side
  info  the package header   ports  the ports   doctor  what keeps a port shut
  -p, --port P  COMn or a device path; may be repeated   --lang zh_CN|zh_TW|en
  --json        JSON Lines events on standard output, the texts on stderr
Ports: the -p ports; else WAYPATCH_PORTS (paths separated by ':'); else the
system's, USB first, Bluetooth last. All at once; the earliest answering wins.
Exit status: 0 done or up to date, 1 a run or a download failed, 2 cannot be
used or a wrong command line, 128+N stopped by signal N (130 Ctrl-C, 143
SIGTERM, 129 SIGHUP); doctor: 3 no serial port. See man waypatch-cli.
)");

int UsageError(const QString& message) {
    PrintLine(stderr, CommandTexts::tr("waypatch-cli: %1\nTry 'waypatch-cli --help'.").arg(message));
    return kExitUnusable;
}

QString AbsolutePath(const QString& path) {
    return QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
}

QString SectionLine(const char* name, std::uint32_t offset, std::uint32_t length, int blockSize) {
    if (!SectionPresent(offset, length))
        return CommandTexts::tr("%1: none (offset 0x%2, length %3)")
            .arg(CommandTexts::tr(name))
            .arg(offset, 8, 16, QLatin1Char('0'))
            .arg(length);
    const std::uint64_t blocks = (std::uint64_t(length) + std::uint64_t(blockSize) - 1) / std::uint64_t(blockSize);
    return CommandTexts::tr("%1: offset %2 (0x%3), length %4 bytes, %5 blocks of %6 bytes")
        .arg(CommandTexts::tr(name))
        .arg(offset)
        .arg(offset, 8, 16, QLatin1Char('0'))
        .arg(length)
        .arg(blocks)
        .arg(blockSize);
}

// How the signature check ended. In English the windows' words come first, then the English ones
// with the key's id, as scripts have read them; in Chinese the one summary in the command's words.
QString SignatureLine(const PackageTrust& trust) {
    const Language language = CauseLanguage();
    if (language == Language::English)
        return CommandTexts::tr("signature: %1, %2").arg(TrustSummary(trust, Language::Chinese), TrustSummary(trust));
    return CommandTexts::tr("signature: %1").arg(TrustSummary(trust, language));
}

// The package header, read without an engine or a port.
int Info(const QString& path) {
    const PackageInfo info = ReadPackageInfo(path);
    if (info.error != PackageError::None) {
        PrintLine(stderr, lang::Tr(texts::PackageErrorText(info.error)));
        PrintLine(stderr, CommandTexts::tr("cause: %1").arg(PackageCause(path, CauseLanguage())));
        return kExitUnusable;
    }
    const PackageHeader& h = info.header;
    const QByteArray raw(reinterpret_cast<const char*>(h.version.data()), 4);
    PrintLine(stdout, CommandTexts::tr("package: %1").arg(AbsolutePath(path)));
    PrintLine(stdout, CommandTexts::tr("version: %1 (%2)")
                          .arg(DecodeGbk(VersionText(h.version.data(), 4)), QString::fromLatin1(raw.toHex(' '))));
    PrintLine(stdout, SectionLine(QT_TRANSLATE_NOOP("WaypatchCli", "program data"), h.programOffset, h.programLength,
                                  kProgramBlockSize));
    PrintLine(stdout,
              SectionLine(QT_TRANSLATE_NOOP("WaypatchCli", "GPS data"), h.gpsOffset, h.gpsLength, kGpsBlockSize));
    PrintLine(stdout, CommandTexts::tr("total: %1 bytes").arg(h.total));
    if (!SectionPresent(h.programOffset, h.programLength) && !SectionPresent(h.gpsOffset, h.gpsLength))
        PrintLine(stdout, CommandTexts::tr("nothing to send"));
    for (const QString& warning : PackageWarnings(path, info))
        PrintLine(stderr, warning);
    // The signature, checked as a choice of the package checks it.
    PackageSnapshot snapshot;
    const PackageError error = TakeSnapshot(path, snapshot);
    if (error != PackageError::None && error != PackageError::Untrusted) {
        PrintLine(stderr, CommandTexts::tr("cause: %1").arg(PackageCause(path, CauseLanguage())));
        return kExitUnusable;
    }
    PrintLine(stdout, QStringLiteral("SHA-256: %1").arg(QString::fromLatin1(snapshot.sha256.toHex())));
    const PackageTrust& trust = snapshot.trust;
    if (!trust.Allows()) {
        PrintLine(stdout, CommandTexts::tr("signature: refused"));
        PrintLine(stderr, lang::Tr(texts::TrustRefusalText(trust.Verdict())));
        PrintLine(stderr, CommandTexts::tr("cause: %1").arg(TrustCause(trust, CauseLanguage())));
        return kExitUnusable;
    }
    if (trust.Verified()) {
        PrintLine(stdout, SignatureLine(trust));
        PrintLine(stdout, CommandTexts::tr("trusted comment: %1").arg(trust.TrustedComment()));
        PrintLine(stdout, CommandTexts::tr("key fingerprint: %1").arg(QString::fromLatin1(trust.KeyFingerprint())));
    } else {
        PrintLine(stdout, SignatureLine(trust));
    }
    return kExitOk;
}

int PortsOrDoctor(const CommandLine& line, const std::optional<QStringList>& ports) {
    SystemFacts facts;
    if (const std::optional<DeviceTree> tree = SystemDeviceTree()) {
        // Windows, or a fixture of its device tree (whose port list stands in for the system's).
        QList<PortRecord> records = ports ? PortRecords(*ports) : tree->fixture ? tree->ports : SystemPortRecords();
        facts = GatherWindowsFacts(records, *tree);
    } else {
        facts = GatherFacts(ports ? PortRecords(*ports) : SystemPortRecords(), SystemRoots::FromEnvironment());
    }
    if (line.command == QLatin1String("ports")) {
        if (line.json) {
            for (const QByteArray& json : PortsJsonLines(facts))
                std::fwrite((json + '\n').constData(), 1, std::size_t(json.size() + 1), stdout);
        } else {
            for (const QString& text : PortsText(facts))
                PrintLine(stdout, text);
        }
        return kExitOk;
    }
    const QList<Finding> findings = Diagnose(facts);
    const int status = DoctorExitCode(facts, findings);
    for (const QString& text : DoctorText(findings, status))
        PrintLine(stdout, text);
    return status;
}

} // namespace

#ifdef Q_OS_WIN
// The command writes UTF-8, which a console shows as Chinese only while its output code page is
// UTF-8 (a Chinese Windows console starts in GBK). The console's own page comes back at the end;
// output to a pipe or a file has no code page and is left alone.
class ConsoleSpeaksUtf8 {
public:
    ConsoleSpeaksUtf8() : m_before(GetConsoleOutputCP()) {
        if (m_before != 0 && m_before != CP_UTF8)
            SetConsoleOutputCP(CP_UTF8);
    }
    ~ConsoleSpeaksUtf8() {
        if (m_before != 0 && m_before != CP_UTF8)
            SetConsoleOutputCP(m_before);
    }
    ConsoleSpeaksUtf8(const ConsoleSpeaksUtf8&) = delete;
    ConsoleSpeaksUtf8& operator=(const ConsoleSpeaksUtf8&) = delete;

private:
    UINT m_before;
};
#endif

int main(int argc, char** argv) {
#ifdef Q_OS_WIN
    const ConsoleSpeaksUtf8 console;
#endif
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments();
    args.removeFirst();
    // --lang, else the environment as gettext reads it (Windows: the system's languages); then
    // the line again, so that what is wrong with it is said in that language.
    const CommandLine first = ParseCommandLine(args);
    lang::Install(first.language.value_or(lang::FromEnvironment(lang::ProcessEnvironment())));
    const CommandLine line = ParseCommandLine(args);
    if (line.help) {
        std::fputs(CommandTexts::tr(kUsage).toUtf8().constData(), stdout);
        return kExitOk;
    }
    if (!line.error.isEmpty())
        return UsageError(line.error);
    if (line.version) {
        PrintLine(stdout, QStringLiteral("waypatch-cli " WAYPATCH_VERSION));
        return kExitOk;
    }
    if (line.command == QLatin1String("info"))
        return Info(line.package);
    if (line.command == QLatin1String("report"))
        return RunReportCommand(line);
    if (line.command == QLatin1String("update"))
        return RunUpdateCommand(line);
    if (line.command == QLatin1String("pack"))
        return RunPackCommand(line);
    if (line.command == QLatin1String("publish"))
        return RunPublishCommand(line);

    // Given ports replace the scan list; COMn names a port of the list they replace.
    std::optional<QStringList> ports;
    if (!line.ports.isEmpty()) {
        QString error;
        ports = ResolvePorts(line.ports, SerialPortList(), &error);
        if (!ports) {
            PrintLine(stderr, CommandTexts::tr("waypatch-cli: %1").arg(error));
            return kExitRunFailed;
        }
    }
    if (line.command == QLatin1String("ports") || line.command == QLatin1String("doctor"))
        return PortsOrDoctor(line, ports);
    if (line.command == QLatin1String("station"))
        return RunStationCommand(line, ports);
    if (line.latest) {
        // The library's package is read and checked again like any chosen one; it stays while this runs.
        const std::optional<QString> latest = LatestPackage();
        if (!latest)
            return kExitUnusable;
        CommandLine chosen = line;
        chosen.package = *latest;
        const update::LibraryHold hold(*latest);
        PrintLine(line.json ? stderr : stdout, QStringLiteral("package: %1").arg(AbsolutePath(*latest)));
        return RunUpgradeCommand(chosen, ports);
    }
    return RunUpgradeCommand(line, ports);
}
