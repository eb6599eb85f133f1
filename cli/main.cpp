// waypatch-cli: the upgrade without a window, over the same engine.

#include "cli/ConsoleView.h"
#include "link/SerialComm.h"
#include "package/Package.h"
#include "upgrade/Texts.h"
#include "upgrade/TickTimers.h"
#include "upgrade/UpgradeEngine.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStringList>

#include <cstdio>
#include <optional>

#ifdef Q_OS_WIN
#include <io.h>
#define isatty _isatty
#define fileno _fileno
#else
#include <unistd.h>
#endif

namespace {

using namespace waypatch;

constexpr int kExitOk = 0;
constexpr int kExitRunFailed = 1;
constexpr int kExitUnusable = 2;

const char kUsage[] = R"(Usage: waypatch-cli info PACKAGE
       waypatch-cli upgrade PACKAGE
       waypatch-cli --help
       waypatch-cli --version

Upgrades a GPS driving-safety warning device over a serial port, as the window
does, without a display.

  info PACKAGE      shows the package header: version, offsets and lengths of
                    the program data and the GPS data, block counts, total
  upgrade PACKAGE   chooses PACKAGE as "选择升级文件" does, then runs one upgrade
                    as a press of "升级" does: finds the device on COM1..COM20,
                    compares versions, sends the program data in 64-byte blocks
                    and the GPS data in 256-byte blocks

Every message and every status-log text goes to standard output, one UTF-8
line each, in order. When standard error is a terminal, a progress bar with
percentage, bytes and rate is drawn there, and a summary line when the upgrade
succeeded.

Ports: on Linux, COM1, COM2, ... are the serial devices the system lists, USB
adapters (ttyUSB*, ttyACM*) first, then the others, each group in name order,
at most 20. WAYPATCH_PORTS, a colon-separated list of device paths, replaces
that list: COM1 is its first path, COM2 its second; an empty entry and every
number past its end is a port that does not exist. For example:

  WAYPATCH_PORTS=/dev/ttyUSB0 waypatch-cli upgrade new.dat
  WAYPATCH_PORTS=/dev/pts/5 waypatch-cli upgrade new.dat   (waypatch-devsim)

The line runs at 115200 baud, 8 data bits, no parity, 1 stop bit. The device
is looked for for about 1.9 seconds on each port; an unanswered packet is sent
at most four times, about 5.6 seconds apart.

Exit status:
  0  the device was upgraded, or already had this version (a package with no
     data to send is reported as up to date without asking the device)
  1  the run failed: no device found, no response, or the device refused
  2  the package cannot be used (cannot be opened, too small, damaged, or
     unreadable during the run), or the command line is wrong
)";

void Print(std::FILE* to, const QString& text) {
    const QByteArray bytes = text.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), to);
    std::fflush(to);
}

int UsageError(const QString& message) {
    Print(stderr, QStringLiteral("waypatch-cli: %1\nTry 'waypatch-cli --help'.").arg(message));
    return kExitUnusable;
}

int ExitStatus(RunOutcome outcome) {
    switch (outcome) {
    case RunOutcome::Upgraded:
    case RunOutcome::UpToDate:
        return kExitOk;
    case RunOutcome::NoDevice:
    case RunOutcome::NoResponse:
    case RunOutcome::Refused:
        return kExitRunFailed;
    case RunOutcome::ReadFailed:
        return kExitUnusable;
    }
    return kExitRunFailed;
}

bool IsSelectionError(const QString& box) {
    return box == QString::fromUtf8(texts::kOpenFailed) || box == QString::fromUtf8(texts::kFileTooSmall) ||
           box == QString::fromUtf8(texts::kFileDamaged);
}

QString AbsolutePath(const QString& path) {
    return QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
}

QString SectionLine(const char* name, std::uint32_t offset, std::uint32_t length, int blockSize) {
    if (!SectionPresent(offset, length))
        return QStringLiteral("%1: none (offset 0x%2, length %3)")
            .arg(QLatin1String(name))
            .arg(offset, 8, 16, QLatin1Char('0'))
            .arg(length);
    const std::uint64_t blocks = (std::uint64_t(length) + std::uint64_t(blockSize) - 1) / std::uint64_t(blockSize);
    return QStringLiteral("%1: offset %2 (0x%3), length %4 bytes, %5 blocks of %6 bytes")
        .arg(QLatin1String(name))
        .arg(offset)
        .arg(offset, 8, 16, QLatin1Char('0'))
        .arg(length)
        .arg(blocks)
        .arg(blockSize);
}

// Records the selection's message boxes and answers the Open dialog with the given path.
class CSelectionView : public CUpgradeView {
public:
    explicit CSelectionView(QString path) : m_strPath(std::move(path)) {}
    void ShowState(const QString&, const QByteArray&, const QString&) override {}
    void SetFieldText(int, const QString&) override {}
    void SetVersionText(int, const QByteArray&) override {}
    void EnableUpgrade(bool) override {}
    void SetProgress(int) override {}
    void MessageBox(const QString& text) override { boxes << text; }
    void StartTimer(int) override {}
    void StopTimer(int) override {}
    std::optional<QString> ChooseOpenFile(const OpenFileRequest&) override { return AbsolutePath(m_strPath); }

    QStringList boxes;

private:
    QString m_strPath;
};

// Chooses the package as the window's selection does, so the engine's own checks decide whether
// it can be used, and shows its header.
int Info(const QString& path) {
    CSelectionView view(path);
    CSerialComm comm; // never opened
    CUpgradeEngine reader(view, comm);
    reader.OnSelectPackage();
    for (const QString& box : view.boxes) {
        if (IsSelectionError(box)) {
            Print(stdout, box);
            return kExitUnusable;
        }
    }
    const QByteArray raw(reinterpret_cast<const char*>(reader.m_abPackageVersion.data()), 4);
    Print(stdout, QStringLiteral("package: %1").arg(AbsolutePath(path)));
    Print(stdout,
          QStringLiteral("version: %1 (%2)").arg(DecodeGbk(reader.m_strPackageVersion), QString::fromLatin1(raw.toHex(' '))));
    Print(stdout, SectionLine("program data", reader.m_nProgramOffset, reader.m_nProgramLength, kProgramBlockSize));
    Print(stdout, SectionLine("GPS data", reader.m_nGpsOffset, reader.m_nGpsLength, kGpsBlockSize));
    Print(stdout, QStringLiteral("total: %1 bytes").arg(reader.m_nTotalBytes));
    if (!SectionPresent(reader.m_nProgramOffset, reader.m_nProgramLength) &&
        !SectionPresent(reader.m_nGpsOffset, reader.m_nGpsLength))
        Print(stdout, QStringLiteral("nothing to send"));
    return kExitOk;
}

int Upgrade(QCoreApplication& app, const QString& path) {
    CConsoleView view(stdout, isatty(fileno(stderr)) ? stderr : nullptr);
    CSerialComm comm;
    CUpgradeEngine engine(view, comm, CTickTimers::kDefaultPeriodMs);
    CTickTimers timers(CTickTimers::kDefaultPeriodMs, [&engine](int id) { engine.OnTimer(id); });
    view.SetTimers(&timers);
    view.SetEngine(&engine);
    view.SetPackagePath(path);
    std::optional<RunOutcome> outcome;
    view.onRunFinished = [&](RunOutcome o) {
        outcome = o;
        app.exit(ExitStatus(o)); // no effect before exec(): a run that ends at once is checked below
    };

    engine.OnInitDialog();
    engine.OnSelectPackage();
    if (!engine.m_bUpgradeEnabled) {
        for (const QString& box : view.Boxes())
            if (IsSelectionError(box))
                return kExitUnusable;
        // A package with neither section: the engine reports the device up to date.
        return kExitOk;
    }
    engine.OnUpgrade();
    if (outcome)
        return ExitStatus(*outcome);
    return app.exec();
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments();
    args.removeFirst();
    if (args.contains(QStringLiteral("--help")) || args.contains(QStringLiteral("-h")) ||
        (args.size() == 1 && args[0] == QStringLiteral("help"))) {
        std::fputs(kUsage, stdout);
        return kExitOk;
    }
    if (args.size() == 1 && args[0] == QStringLiteral("--version")) {
        std::fputs("waypatch-cli 1.0.0.1\n", stdout);
        return kExitOk;
    }
    if (args.isEmpty())
        return UsageError(QStringLiteral("a command is needed: info or upgrade"));
    const QString command = args.takeFirst();
    if (command != QStringLiteral("info") && command != QStringLiteral("upgrade"))
        return UsageError(QStringLiteral("unknown command: %1").arg(command));
    if (args.size() != 1 || args[0].isEmpty())
        return UsageError(QStringLiteral("%1 takes one package file").arg(command));
    return command == QStringLiteral("info") ? Info(args[0]) : Upgrade(app, args[0]);
}
