// SPDX-License-Identifier: Apache-2.0
// waypatch-cli as a workshop scripts it, run as a process against waypatch-devsim over
// pseudo-terminals: which port it takes, what it says on which stream, its JSON events, its exit
// status, and what it leaves behind when a signal stops it.

#include "CliProcess.h"
#include "DevSim.h"
#include "PackageFile.h"
#include "Pty.h"
#include "Signing.h"
#include "Text.h"
#include "lang/Language.h"
#include "upgrade/Texts.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSerialPort>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

using namespace waypatch;

namespace {

const QString kMissingPort = QStringLiteral("/nonexistent/ttyWAYPATCH");

// A text of the design as the command says it here: in English (CliProcess.h); LanguagesTest
// below holds the Chinese.
QString Said(const char* text) {
    return lang::English(text);
}

class CliTest : public ::testing::Test {
protected:
    QString Package(qsizetype programLength, qsizetype gpsLength, const QByteArray& version = "V200") {
        const QString path = packages.Write(programLength, gpsLength, version);
        EXPECT_FALSE(path.isEmpty());
        return path;
    }
    PackageFolder packages;
    QTemporaryDir dir; // other files
};

// The lock file QSerialPort keeps for `port` while `pid` has it open: found by its content (the
// holder's PID on the first line) in the folders Qt may choose, so the test does not depend on
// which one this machine lets it use.
QString LockFileOf(const QString& port, qint64 pid) {
    const QString name = QStringLiteral("LCK..") + QString(port).remove(QStringLiteral("/dev/")).replace('/', '_');
    for (const QString& folder :
         {QStringLiteral("/var/lock"), QStringLiteral("/run/lock"), QStringLiteral("/etc/locks"),
          QStringLiteral("/var/spool/locks"), QStringLiteral("/var/spool/uucp"), QDir::tempPath()}) {
        QFile file(folder + QLatin1Char('/') + name);
        if (file.open(QIODevice::ReadOnly) && file.readLine().trimmed().toLongLong() == pid)
            return file.fileName();
    }
    return {};
}

} // namespace

// ---- what it says, and where ----

TEST_F(CliTest, UpgradeNamesThePortAndVersionAndLeavesOutTheClickPrompts) {
    DevSim device({"--exit-after-finish"});
    ASSERT_FALSE(device.Path().isEmpty());
    Cli cli({"upgrade", Package(130, 1000)}, device.Path());
    EXPECT_EQ(cli.Finish(), 0);
    EXPECT_EQ(Lines(cli.out),
              (QStringList{Said(texts::kConnecting).trimmed(),
                           QStringLiteral("device on COM1 %1, version V100 (package V200)").arg(device.Path()),
                           Said(texts::kUpdatingProgram).trimmed(), Said(texts::kUpdatingGps).trimmed(),
                           Said(texts::kSuccessBox), Said(texts::kSuccessLog)}));
    EXPECT_TRUE(cli.err.isEmpty()) << cli.err.toStdString();
    ASSERT_EQ(device.WaitForExit(5000), 0);
    EXPECT_EQ(device.ProgramImage(), Padded(Pattern(130, 1), 64));
    EXPECT_EQ(device.GpsImage(), Padded(Pattern(1000, 2), 256));
}

TEST_F(CliTest, GivenPortsReplaceTheListInTheirOrder) {
    DevSim listed({"--exit-after-finish"}); // what WAYPATCH_PORTS offers: never asked
    DevSim first({"--mute"});
    DevSim second({"--exit-after-finish"});
    ASSERT_FALSE(second.Path().isEmpty());
    const QString package = Package(64, 0);

    Cli cli({"upgrade", package, "-p", kMissingPort, "--port", first.Path(), "--port=" + second.Path()}, listed.Path());
    EXPECT_EQ(cli.Finish(), 0);
    EXPECT_TRUE(
        Lines(cli.out).contains(QStringLiteral("device on COM3 %1, version V100 (package V200)").arg(second.Path())))
        << cli.out.toStdString();
    EXPECT_EQ(first.CountLog("version "), 1); // tried in its turn, silent
    EXPECT_EQ(second.WaitForExit(5000), 0);
    EXPECT_EQ(listed.CountLog("version "), 0);

    // COMn is the n-th port of the list the given ports replace.
    DevSim a({"--exit-after-finish"});
    DevSim b({"--exit-after-finish"});
    Cli numbered({"upgrade", "-p", "com2", package}, a.Path() + ":" + b.Path());
    EXPECT_EQ(numbered.Finish(), 0);
    EXPECT_EQ(b.WaitForExit(5000), 0);
    EXPECT_EQ(a.CountLog("version "), 0);
    Cli past({"upgrade", "-p", "COM3", package}, a.Path() + ":" + b.Path());
    EXPECT_EQ(past.Finish(), 1);
    EXPECT_TRUE(QString::fromUtf8(past.err).contains("COM3: there is no such port")) << past.err.toStdString();
}

TEST_F(CliTest, EveryPortIsAskedAtOnceAndTheSilentOnesCostOneWait) {
    const QString package = Package(64, 0);
    std::vector<std::unique_ptr<DevSim>> mute;
    QStringList ports;
    for (int i = 0; i < 6; ++i) {
        mute.push_back(std::make_unique<DevSim>(QStringList{"--mute"}));
        ASSERT_FALSE(mute.back()->Path().isEmpty());
        ports << mute.back()->Path();
    }

    // Nothing answers: the failure after one probe wait (about 1.9 s), naming every port.
    QElapsedTimer clock;
    clock.start();
    Cli none({"upgrade", package}, ports.join(':'));
    EXPECT_EQ(none.Finish(), 1);
    EXPECT_LT(clock.elapsed(), 3500);
    QStringList each;
    for (int i = 0; i < 6; ++i)
        each << QStringLiteral("COM%1 %2: no answer").arg(i + 1).arg(ports[i]);
    const QStringList err = Lines(none.err);
    EXPECT_TRUE(err.contains(Said(texts::kNoFurtherPort))) << none.err.toStdString();
    EXPECT_TRUE(err.contains(QStringLiteral("cause: no device answered: ") + each.join("; ")))
        << none.err.toStdString();

    // A device behind five of them: found at once, and asked exactly as on its own (the probe's
    // query, then the one under the watchdog).
    DevSim device({"--exit-after-finish"});
    ASSERT_FALSE(device.Path().isEmpty());
    clock.restart();
    Cli found({"upgrade", package}, ports.mid(0, 5).join(':') + ':' + device.Path());
    EXPECT_EQ(found.Finish(), 0);
    EXPECT_LT(clock.elapsed(), 1500);
    EXPECT_TRUE(
        Lines(found.out).contains(QStringLiteral("device on COM6 %1, version V100 (package V200)").arg(device.Path())))
        << found.out.toStdString();
    ASSERT_EQ(device.WaitForExit(5000), 0);
    EXPECT_EQ(device.CountLog("version "), 2);
    for (int i = 0; i < 5; ++i) {
        mute[i]->Stop();
        EXPECT_EQ(mute[i]->CountLog("version "), 2) << "asked once by each run, nothing after";
    }
}

TEST_F(CliTest, EveryFailureGoesToStandardErrorWithItsCause) {
    DevSim mute({"--mute"});
    DevSim refusing({"--refuse", "program:1:4"});
    DevSim hanging({"--hangup-at", "program:2"});
    ASSERT_FALSE(hanging.Path().isEmpty());
    DevSim held; // held open by this test
    QSerialPort heldPort(held.Path());
    ASSERT_TRUE(heldPort.open(QIODevice::ReadWrite));

    const QString good = Package(64 * 4, 0);
    const QString small = dir.filePath(QStringLiteral("small.dat"));
    ASSERT_TRUE(WriteFile(small, QByteArray(19, '\0')));
    const QString damaged = dir.filePath(QStringLiteral("damaged.dat"));
    HeaderFields fields;
    fields.programOffset = 20;
    fields.programLength = 0x80000000u;
    ASSERT_TRUE(WriteFile(damaged, HeaderBytes(fields)));
    const QString missing = dir.filePath(QStringLiteral("none.dat"));
    const QString folder = dir.filePath(QStringLiteral("folder.dat"));
    ASSERT_TRUE(QDir().mkdir(folder));

    struct Case {
        const char* what;
        QStringList args;
        int exitCode;
        QString text;      // the window's text of the failure
        QStringList cause; // what the cause line must say
    };
    const Case cases[] = {
        {"file missing", {"upgrade", missing}, 2, Said(texts::kOpenFailed), {missing + ": no such file"}},
        {"a folder", {"upgrade", folder}, 2, Said(texts::kOpenFailed), {folder + ": is a folder"}},
        {"too small",
         {"upgrade", small},
         2,
         Said(texts::kFileTooSmall),
         {small + ": 19 bytes, shorter than the 20-byte header"}},
        {"damaged",
         {"upgrade", damaged},
         2,
         Said(texts::kFileDamaged),
         {damaged + ": the header cannot be right: program data"}},
        {"info of a damaged package",
         {"info", damaged},
         2,
         Said(texts::kFileDamaged),
         {damaged + ": the header cannot be right"}},
        {"port missing",
         {"upgrade", good, "-p", kMissingPort},
         1,
         Said(texts::kNoPortAtPress),
         {"no device answered: COM1 " + kMissingPort + ": no such port"}},
        {"port busy",
         {"upgrade", good, "-p", held.Path()},
         1,
         Said(texts::kNoPortAtPress),
         {QStringLiteral("COM1 %1: busy, in use by ").arg(held.Path()), QStringLiteral("%1 test_cli").arg(::getpid())}},
        {"no answer",
         {"upgrade", good, "-p", mute.Path()},
         1,
         Said(texts::kNoFurtherPort),
         {QStringLiteral("no device answered: COM1 %1: no answer").arg(mute.Path())}},
        {"refused",
         {"upgrade", good, "-p", refusing.Path()},
         1,
         Said(texts::kFailedBox),
         {QStringLiteral("COM1 %1: the device refused program data block 2 of 4 four times").arg(refusing.Path())}},
        {"hung up",
         {"upgrade", good, "-p", hanging.Path()},
         1,
         Said(texts::kNoResponseBox),
         {QStringLiteral("COM1 %1: the port went away during program data block 3 of 4").arg(hanging.Path())}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Cli cli(c.args);
        EXPECT_EQ(cli.Finish(), c.exitCode);
        const QStringList err = Lines(cli.err);
        EXPECT_TRUE(err.contains(c.text)) << cli.err.toStdString();
        const auto cause =
            std::find_if(err.begin(), err.end(), [](const QString& l) { return l.startsWith("cause: "); });
        ASSERT_NE(cause, err.end()) << cli.err.toStdString();
        for (const QString& part : c.cause)
            EXPECT_TRUE(cause->contains(part)) << cause->toStdString() << " lacks " << part.toStdString();
        EXPECT_EQ(err.last(), *cause) << "the cause comes last";
        for (const QString& line : Lines(cli.out))
            EXPECT_FALSE(err.contains(line)) << "on both streams: " << line.toStdString();
    }
}

TEST_F(CliTest, InfoShowsTheHeader) {
    Cli cli({"info", Package(130, 1000, "V2\xb0\xe6")});
    EXPECT_EQ(cli.Finish(), 0);
    const QStringList lines = Lines(cli.out);
    ASSERT_EQ(lines.size(), 7);
    EXPECT_EQ(lines[1], U("version: V2版 (56 32 b0 e6)")); // GBK
    EXPECT_EQ(lines[2], "program data: offset 20 (0x00000014), length 130 bytes, 3 blocks of 64 bytes");
    EXPECT_EQ(lines[3], "GPS data: offset 150 (0x00000096), length 1000 bytes, 4 blocks of 256 bytes");
    EXPECT_EQ(lines[4], "total: 1130 bytes");
    EXPECT_TRUE(lines[5].startsWith("SHA-256: ")) << lines[5].toStdString();
    EXPECT_EQ(lines[6], U("signature: 未验证来源, not verified (no trusted key installed)"));
}

// In Chinese the signature's line is said in the command's language only, not half in English.
TEST_F(CliTest, InfoSaysTheSignatureInTheCommandsLanguage) {
    const QString package = Package(130, 1000, "V2");
    const struct {
        const char* language;
        QString line;
    } cases[] = {
        {"zh_CN", U("签名：未验证来源")},
        {"zh_TW", U("簽章：未驗證來源")},
        {"en", U("signature: 未验证来源, not verified (no trusted key installed)")},
    };
    for (const auto& c : cases) {
        Cli cli({"--lang", c.language, "info", package});
        EXPECT_EQ(cli.Finish(), 0) << c.language;
        EXPECT_EQ(Lines(cli.out).value(6), c.line) << c.language;
    }
}

TEST_F(CliTest, InfoOfAPackageWithASectionMarkedAbsentWithAllOnes) {
    const QString path = dir.filePath(QStringLiteral("absent.dat"));
    ASSERT_TRUE(WriteFile(path, HeaderBytes({"V3", 20, 0xFFFFFFFF, 100, 0xFFFFFFFF}) + Pattern(100, 1)));
    Cli cli({"info", path});
    EXPECT_EQ(cli.Finish(), 0);
    EXPECT_TRUE(cli.err.isEmpty()) << cli.err.toStdString();
    const QStringList lines = Lines(cli.out);
    ASSERT_EQ(lines.size(), 7);
    EXPECT_EQ(lines[2], "program data: offset 20 (0x00000014), length 100 bytes, 2 blocks of 64 bytes");
    EXPECT_EQ(lines[3], "GPS data: none (offset 0xffffffff, length 4294967295)");
    EXPECT_EQ(lines[4], "total: 100 bytes");
}

TEST_F(CliTest, InfoWarnsOfSectionsPastTheEndOfTheFile) {
    const QByteArray whole = MakePackage(1000, 3000);
    const struct {
        const char* what;
        qsizetype keep; // bytes of the file kept
        QStringList warnings;
    } cases[] = {
        {"whole", whole.size(), {}},
        {"GPS data cut", 20 + 1000 + 2000, {"GPS data runs 1000 bytes past the end"}},
        {"both cut", 20 + 600, {"program data runs 400 bytes past the end", "GPS data runs 3000 bytes past the end"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = dir.filePath(QStringLiteral("cut%1.dat").arg(c.keep));
        ASSERT_TRUE(WriteFile(path, whole.left(c.keep)));
        Cli cli({"info", path});
        EXPECT_EQ(cli.Finish(), 0);
        const QStringList err = Lines(cli.err);
        ASSERT_EQ(err.size(), c.warnings.size()) << cli.err.toStdString();
        for (int i = 0; i < err.size(); ++i) {
            EXPECT_TRUE(err[i].startsWith("warning: " + c.warnings[i])) << err[i].toStdString();
            EXPECT_TRUE(err[i].contains("sent as 0xFF")) << err[i].toStdString();
        }
        EXPECT_EQ(Lines(cli.out).size(), 7);
    }
}

// ---- Signatures ----

// With a trusted key installed, every refusal ends the command with status 2 and its own cause
// before a port is opened: the simulated device never sees a frame. info says the same.
TEST_F(CliTest, RefusedSignaturesExitTwoBeforeAnyFrame) {
    const SigningKey trusted, other(QStringLiteral("other"));
    ASSERT_TRUE(trusted.IsValid() && other.IsValid());
    const KeysVariable installed(trusted.KeysFolder());
    const char* causes[] = {
        "is not signed: ",
        "does not match the package",
        "does not match the package",
        "which is not a trusted key",
        "cannot be read: not a minisign signature",
        "cannot be read: not a minisign signature",
        "cannot be read: ",
        "trusted comment of",
    };
    const QList<RefusedPackage> cases = RefusedPackages(dir.path(), MakePackage(130, 1000), trusted, other);
    ASSERT_EQ(cases.size(), int(std::size(causes)));
    DevSim device;
    ASSERT_FALSE(device.Path().isEmpty());
    for (int i = 0; i < cases.size(); ++i) {
        const RefusedPackage& c = cases[i];
        SCOPED_TRACE(c.name);
        Cli cli({"upgrade", c.path, "-p", device.Path(), "--json"});
        EXPECT_EQ(cli.Finish(), 2);
        const QStringList err = Lines(cli.err);
        ASSERT_EQ(err.size(), 2) << cli.err.toStdString();
        EXPECT_EQ(err[0], Said(texts::TrustRefusalText(c.verdict)));
        EXPECT_TRUE(err[1].startsWith("cause: ") && err[1].contains(causes[i])) << err[1].toStdString();
        const QList<QJsonObject> events = JsonLines(Lines(cli.out));
        ASSERT_EQ(events.size(), 1);
        EXPECT_EQ(events[0]["outcome"].toString(), "package-untrusted");
        EXPECT_EQ(events[0]["exit_code"].toInt(), 2);

        Cli info({"info", c.path});
        EXPECT_EQ(info.Finish(), 2);
        EXPECT_EQ(Lines(info.out).value(6), "signature: refused");
        EXPECT_TRUE(info.err.contains(causes[i])) << info.err.toStdString();
    }
    // The same device then takes a package the key signed: its log holds that one run's frames,
    // as many as a device that saw only that run.
    const QString good = dir.filePath(QStringLiteral("good.dat"));
    ASSERT_TRUE(WriteFile(good, MakePackage(130, 1000)));
    ASSERT_TRUE(trusted.Sign(good));
    DevSim alone;
    for (DevSim* d : {&device, &alone}) {
        Cli cli({"upgrade", good, "-p", d->Path()});
        EXPECT_EQ(cli.Finish(), 0) << cli.err.toStdString();
        d->Stop();
    }
    EXPECT_FALSE(alone.Log().isEmpty());
    EXPECT_EQ(device.Log(), alone.Log());
}

// A package signed by the installed key: info shows the key and the trusted comment, and the
// upgrade's record names the key and its fingerprint.
TEST_F(CliTest, AVerifiedPackageIsSentAndItsKeyRecorded) {
    const SigningKey key(QStringLiteral("星辰电子"));
    ASSERT_TRUE(key.IsValid());
    const KeysVariable installed(key.KeysFolder());
    const QString path = Package(130, 1000);
    ASSERT_TRUE(key.Sign(path, U("V200 适用于 M1")));
    QFile pub(key.PublicKeyFile());
    ASSERT_TRUE(pub.open(QIODevice::ReadOnly));
    const QByteArray keyBytes = QByteArray::fromBase64(pub.readAll().split('\n').value(1)).mid(10);
    const QString fingerprint =
        QString::fromLatin1(QCryptographicHash::hash(keyBytes, QCryptographicHash::Sha256).toHex());

    Cli info({"info", path});
    EXPECT_EQ(info.Finish(), 0);
    const QStringList lines = Lines(info.out);
    ASSERT_EQ(lines.size(), 9) << info.out.toStdString();
    EXPECT_TRUE(lines[6].startsWith(U("signature: 已验证：星辰电子, verified by 星辰电子 (key ")))
        << lines[6].toStdString();
    EXPECT_EQ(lines[7], U("trusted comment: V200 适用于 M1"));
    EXPECT_EQ(lines[8], "key fingerprint: " + fingerprint);

    DevSim device({"--exit-after-finish"});
    ASSERT_FALSE(device.Path().isEmpty());
    Cli cli({"upgrade", path, "-p", device.Path(), "--json"});
    EXPECT_EQ(cli.Finish(), 0) << cli.err.toStdString();
    QJsonObject finished;
    for (const QJsonObject& event : JsonLines(Lines(cli.out)))
        if (event["event"].toString() == "finished")
            finished = event;
    EXPECT_EQ(finished["outcome"].toString(), "upgraded");
    EXPECT_EQ(finished["key"].toString(), U("星辰电子"));
    EXPECT_EQ(finished["key_fingerprint"].toString(), fingerprint);
    ASSERT_EQ(device.WaitForExit(5000), 0);
    EXPECT_EQ(device.GpsImage(), Padded(Pattern(1000, 2), 256));
}

// ---- JSON Lines ----

TEST_F(CliTest, JsonEventsTellEachStepAndEndWithTheOutcome) {
    DevSim device({"--paced", "--exit-after-finish"});
    ASSERT_FALSE(device.Path().isEmpty());
    // About 2 s of line time: enough for progress events to be rationed.
    Cli cli({"upgrade", "--json", Package(64 * 40, 256 * 60), "-p", kMissingPort, "-p", device.Path()});
    EXPECT_EQ(cli.Finish(), 0);
    const QList<QJsonObject> events = JsonLines(Lines(cli.out));
    ASSERT_FALSE(events.isEmpty());
    QStringList steps = Events(events);
    steps.removeAll("progress");
    EXPECT_EQ(steps, (QStringList{"port-tried", "port-tried", "device-found", "section-started", "section-started",
                                  "finished", "outcome"}));
    EXPECT_EQ(events[0]["port"].toString(), kMissingPort);
    EXPECT_EQ(events[0]["result"].toString(), "missing");
    EXPECT_EQ(events[1]["com"].toInt(), 2);
    EXPECT_EQ(events[1]["result"].toString(), "opened");
    EXPECT_EQ(events[2]["port"].toString(), device.Path());
    EXPECT_EQ(events[2]["version"].toString(), "V100");
    EXPECT_EQ(events[2]["package_version"].toString(), "V200");

    double lastProgress = -1;
    int progress = 0;
    for (const QJsonObject& e : events) {
        if (e["event"] == "section-started") {
            EXPECT_EQ(e["section_blocks"].toInt(), e["section"] == "program" ? 40 : 60);
        }
        if (e["event"] != "progress")
            continue;
        ++progress;
        const double t = e["t"].toDouble();
        if (lastProgress >= 0) {
            EXPECT_GE(t - lastProgress, 0.095) << "more than ten progress events a second";
        }
        lastProgress = t;
        EXPECT_LE(e["sent_bytes"].toInteger(), e["total_bytes"].toInteger() + 255);
    }
    EXPECT_GE(progress, 5);

    const QJsonObject outcome = events.last();
    EXPECT_EQ(outcome["outcome"].toString(), "upgraded");
    EXPECT_EQ(outcome["exit_code"].toInt(), 0);
    EXPECT_EQ(outcome["bytes"].toInteger(), 64 * 40 + 256 * 60);
    EXPECT_EQ(outcome["blocks"].toInteger(), 100);
    EXPECT_EQ(outcome["retries"].toInteger(), 0);
    EXPECT_GT(outcome["seconds"].toDouble(), 1.5);
    EXPECT_EQ(outcome["version_before"].toString(), "V100");
    EXPECT_EQ(outcome["version_after"].toString(), "V200");
    EXPECT_TRUE(outcome["cause"].isNull());
    // The texts go to standard error in this mode.
    EXPECT_TRUE(Lines(cli.err).contains(Said(texts::kSuccessBox))) << cli.err.toStdString();
}

TEST_F(CliTest, JsonOutcomeOfFailures) {
    DevSim refusing({"--refuse", "gps:0:4"});
    const struct {
        const char* what;
        QStringList args;
        QString outcome;
        int exitCode;
        int retries;
    } cases[] = {
        {"refused", {"upgrade", "--json", Package(64, 256), "-p", refusing.Path()}, "refused", 1, 3},
        {"no device", {"upgrade", "--json", Package(64, 0), "-p", kMissingPort}, "no-device", 1, 0},
        {"unusable package", {"upgrade", "--json", dir.filePath("none.dat")}, "package-unusable", 2, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Cli cli(c.args);
        EXPECT_EQ(cli.Finish(), c.exitCode);
        const QList<QJsonObject> events = JsonLines(Lines(cli.out));
        ASSERT_FALSE(events.isEmpty());
        const QJsonObject last = events.last();
        EXPECT_EQ(last["event"].toString(), "outcome");
        EXPECT_EQ(last["outcome"].toString(), c.outcome);
        EXPECT_EQ(last["exit_code"].toInt(), c.exitCode);
        EXPECT_EQ(last["retries"].toInt(), c.retries);
        EXPECT_FALSE(last["cause"].toString().isEmpty());
    }
}

// ---- interruption ----

// A signal in the middle of the GPS data: nothing more is sent, the port is closed (no lock file
// left) and opens again at once, the command says where it stopped, and exits 128 + the signal.
// Ctrl-C comes as the terminal sends it: the command runs on a pseudo-terminal of its own with
// that terminal as its controlling terminal, and the test types the interrupt character.
TEST_F(CliTest, ASignalStopsTheRunClosesThePortAndSaysWhere) {
    const struct {
        const char* what;
        int signal; // 0: Ctrl-C typed on the terminal
        int exitCode;
        const char* name;
    } cases[] = {
        {"Ctrl-C on the terminal", 0, 130, "SIGINT"},
        {"SIGTERM", SIGTERM, 143, "SIGTERM"},
        {"SIGHUP", SIGHUP, 129, "SIGHUP"},
    };
    const QString package = Package(64 * 20, 256 * 200); // about 6 s of line time
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        DevSim device({"--paced"});
        ASSERT_FALSE(device.Path().isEmpty());
        PtyPair terminal;
        ASSERT_TRUE(terminal.IsOpen());
        termios mode{};
        tcgetattr(terminal.SlaveFd(), &mode);
        mode.c_lflag |= ISIG;
        mode.c_cc[VINTR] = 0x03;
        tcsetattr(terminal.SlaveFd(), TCSANOW, &mode);
        const QByteArray tty = terminal.SlavePath().toLocal8Bit();
        Cli cli({"upgrade", package, "-p", device.Path()}, std::nullopt, [tty] {
            // The child's own session, with the terminal as its controlling terminal and its
            // standard error (where the progress bar goes).
            ::setsid();
            const int fd = ::open(tty.constData(), O_RDWR);
            ::ioctl(fd, TIOCSCTTY, 0);
            ::dup2(fd, STDIN_FILENO);
            ::dup2(fd, STDERR_FILENO);
        });
        ASSERT_TRUE(cli.WaitForLine([](const QString& l) { return l == Said(texts::kUpdatingGps).trimmed(); }, 20000))
            << cli.out.toStdString();
        const QString lock = LockFileOf(device.Path(), cli.process.processId());
        EXPECT_FALSE(lock.isEmpty()) << "no lock file found for " << device.Path().toStdString();
        ::usleep(300000);

        // Counted as the signal goes: what the device receives from here on is what the command
        // sent after it.
        const int framesAtSignal = int(device.Log().size());
        if (c.signal == 0)
            terminal.Write("\x03");
        else
            ::kill(pid_t(cli.process.processId()), c.signal);
        EXPECT_EQ(cli.Finish(10000), c.exitCode);
        const QString screen = QString::fromUtf8(terminal.Read(200));
        EXPECT_TRUE(screen.contains(
            QStringLiteral("interrupted by %1: COM1 %2: stopped during GPS data block ").arg(c.name, device.Path())))
            << screen.toStdString();
        EXPECT_TRUE(screen.contains("the device must be upgraded again")) << screen.toStdString();
        EXPECT_TRUE(screen.contains("%")) << "no progress bar on the terminal";
        if (!lock.isEmpty()) {
            EXPECT_FALSE(QFile::exists(lock)) << lock.toStdString();
        }

        QSerialPort again(device.Path());
        EXPECT_TRUE(again.open(QIODevice::ReadWrite)) << again.errorString().toStdString();
        again.close();
        ::usleep(300000);
        device.Stop();
        // At most the one frame that was on the line when the signal came.
        EXPECT_LE(device.Log().size(), framesAtSignal + 1) << "sent on after the signal";
        EXPECT_EQ(device.CountLog("finish "), 0);
        EXPECT_GT(device.CountLog("gps "), 0);
    }
}

// ---- the command line itself ----

TEST_F(CliTest, HelpFitsOneScreenVersionAndUsageErrors) {
    Cli help({"--help"});
    EXPECT_EQ(help.Finish(), 0);
    const QStringList lines = Lines(help.out);
    EXPECT_LE(lines.size(), 24);
    for (const QString& line : lines)
        EXPECT_LE(line.size(), 80) << line.toStdString();
    EXPECT_TRUE(help.out.contains("WAYPATCH_PORTS"));

    Cli version({"--version"});
    EXPECT_EQ(version.Finish(), 0);
    EXPECT_EQ(Lines(version.out), QStringList{"waypatch-cli " WAYPATCH_VERSION});

    const QString good = Package(64, 0);
    const QStringList wrong[] = {
        {},
        {"flash", good},
        {"upgrade", good, good},
        {"upgrade"},
        {"upgrade", good, "-p"},
        {"upgrade", good, "--watch"},
        {"upgrade", good, "--bogus"},
        {"info", good, "--json"},
        {"station", good, "--record"},
        {"doctor", "-p", "/dev/ttyS0"},
        {"report"},
        {"report", ".", "--from", "2026-13-01"},
        {"report", ".", "--to", "yesterday"},
        {"report", ".", "--from", "2026-12-15", "--to", "2026-12-14"},
        {"report", ".", "--watch"},
        {"station", good, "--from", "2026-12-15"},
    };
    for (const QStringList& args : wrong) {
        Cli cli(args);
        EXPECT_EQ(cli.Finish(), 2) << args.join(' ').toStdString();
        EXPECT_TRUE(cli.out.isEmpty()) << args.join(' ').toStdString();
        EXPECT_TRUE(cli.err.contains("Try 'waypatch-cli --help'")) << args.join(' ').toStdString();
    }
}

// The command in each language: --lang, else the environment. In 简体中文 the design's texts are
// byte for byte the design's; the command's own lines follow, and --help fits a screen in each.
TEST_F(CliTest, SpeaksTheLanguageOfLangOrOfTheEnvironment) {
    const QString missing = dir.filePath("missing.dat");
    const struct {
        const char* name;
        QStringList args;
        std::function<void(QProcessEnvironment&)> environment;
        QString refusal;
        QString causeLabel;
    } cases[] = {
        {"--lang zh_CN", {"--lang", "zh_CN", "info", missing}, {}, U(texts::kOpenFailed), U("原因：")},
        {"--lang zh_TW", {"info", missing, "--lang=zh_TW"}, {}, U("開啟升級檔案失敗！"), U("原因：")},
        {"--lang en", {"--lang", "en", "info", missing}, {}, "The package cannot be opened!", "cause: "},
        {"LANG=zh_TW.UTF-8",
         {"info", missing},
         [](QProcessEnvironment& env) {
             env.remove("LC_ALL");
             env.insert("LANG", "zh_TW.UTF-8");
         },
         U("開啟升級檔案失敗！"),
         U("原因：")},
        {"LANGUAGE=zh_CN:en, LANG=en_US.UTF-8",
         {"info", missing},
         [](QProcessEnvironment& env) {
             env.remove("LC_ALL");
             env.insert("LANGUAGE", "zh_CN:en");
             env.insert("LANG", "en_US.UTF-8");
         },
         U(texts::kOpenFailed),
         U("原因：")},
        {"LANGUAGE=zh_TW, LC_ALL=C",
         {"info", missing},
         [](QProcessEnvironment& env) {
             env.insert("LANGUAGE", "zh_TW");
             env.insert("LC_ALL", "C");
         },
         "The package cannot be opened!",
         "cause: "},
    };
    for (const auto& c : cases) {
        Cli cli(c.args, std::nullopt, {}, c.environment);
        EXPECT_EQ(cli.Finish(), 2) << c.name;
        const QStringList err = Lines(cli.err);
        ASSERT_GE(err.size(), 2) << c.name << ": " << cli.err.toStdString();
        EXPECT_EQ(err[0], c.refusal) << c.name;
        EXPECT_TRUE(err[1].startsWith(c.causeLabel)) << c.name << ": " << err[1].toStdString();
    }

    for (const char* language : {"zh_CN", "zh_TW", "en"}) {
        Cli help({"--help", "--lang", language});
        EXPECT_EQ(help.Finish(), 0);
        const QStringList lines = Lines(help.out);
        EXPECT_LE(lines.size(), 24) << language;
        for (const QString& line : lines) {
            // A Chinese character takes two columns of a terminal.
            qsizetype columns = 0;
            for (const QChar ch : line)
                columns += ch.unicode() >= 0x2E80 ? 2 : 1;
            EXPECT_LE(columns, 80) << language << ": " << line.toStdString();
        }
        EXPECT_TRUE(help.out.contains("WAYPATCH_PORTS")) << language;
    }
    // A run's cause in the command's language; what --json writes stays as it is.
    const QString good = Package(64, 0);
    Cli english({"upgrade", good, "-p", kMissingPort, "--json"});
    Cli traditional({"--lang", "zh_TW", "upgrade", good, "-p", kMissingPort, "--json"});
    EXPECT_EQ(english.Finish(), 1);
    EXPECT_EQ(traditional.Finish(), 1);
    const QString said = U("原因：COM1（") + kMissingPort + U("）沒有這個序列埠");
    EXPECT_TRUE(Lines(traditional.err).contains(said)) << traditional.err.toStdString();
    EXPECT_TRUE(Lines(english.err).contains("cause: no device answered: COM1 " + kMissingPort + ": no such port"))
        << english.err.toStdString();
    const QJsonObject finishedEnglish = JsonLines(Lines(english.out)).last();
    const QJsonObject finishedTraditional = JsonLines(Lines(traditional.out)).last();
    EXPECT_EQ(finishedTraditional["cause"], finishedEnglish["cause"]);
    EXPECT_EQ(finishedTraditional["cause_zh"], finishedEnglish["cause_zh"]);
    EXPECT_EQ(finishedTraditional["message"], finishedEnglish["message"]);

    Cli chinese({"--lang", "zh_CN", "flash"});
    EXPECT_EQ(chinese.Finish(), 2);
    EXPECT_EQ(Lines(chinese.err).value(0), U("waypatch-cli：无法识别的命令：flash"));
    Cli wrong({"--lang", "fr", "ports"});
    EXPECT_EQ(wrong.Finish(), 2);
    EXPECT_TRUE(wrong.err.contains("--lang takes zh_CN, zh_TW or en, not fr")) << wrong.err.toStdString();
}

// A run's cause in each of the command's languages, one text translated: the line a person reads
// follows --lang, while what --json carries stays the record's English and Simplified Chinese.
TEST_F(CliTest, ACauseIsSaidInTheCommandsLanguageAndRecordedAsAlways) {
    const QString good = Package(64, 0);
    const QString english = "no device answered: COM1 " + kMissingPort + ": no such port";
    const QString chinese = U("COM1（") + kMissingPort + U("）没有这个串口");
    const struct {
        const char* language;
        QString said;
    } cases[] = {
        {"en", "cause: " + english},
        {"zh_CN", U("原因：") + chinese},
        {"zh_TW", U("原因：COM1（") + kMissingPort + U("）沒有這個序列埠")},
    };
    for (const auto& c : cases) {
        Cli cli({"--lang", c.language, "upgrade", good, "-p", kMissingPort, "--json"});
        EXPECT_EQ(cli.Finish(), 1) << c.language;
        EXPECT_TRUE(Lines(cli.err).contains(c.said)) << c.language << ": " << cli.err.toStdString();
        const QJsonObject finished = JsonLines(Lines(cli.out)).last();
        EXPECT_EQ(finished["cause"].toString(), english) << c.language;
        EXPECT_EQ(finished["cause_zh"].toString(), chinese) << c.language;
    }

    // A package file's cause the same way: said in the command's language, English in --json.
    const QString missing = QFileInfo(dir.filePath("missing.dat")).absoluteFilePath();
    const struct {
        const char* language;
        QString said;
    } packageCases[] = {
        {"en", "cause: " + missing + ": no such file"},
        {"zh_CN", U("原因：") + missing + U("：没有这个文件")},
        {"zh_TW", U("原因：") + missing + U("：沒有這個檔案")},
    };
    for (const auto& c : packageCases) {
        Cli cli({"--lang", c.language, "upgrade", missing, "--json"});
        EXPECT_EQ(cli.Finish(), 2) << c.language;
        EXPECT_TRUE(Lines(cli.err).contains(c.said)) << c.language << ": " << cli.err.toStdString();
        const QJsonObject finished = JsonLines(Lines(cli.out)).last();
        EXPECT_EQ(finished["cause"].toString(), missing + ": no such file") << c.language;
    }
}

// ---- report ----

// Both ends of a range: every day from the first to the last, each on its line, and the days
// outside left out on both sides. Each day has its own number of devices, so a day missing or
// counted twice changes the total.
TEST_F(CliTest, ReportFromToCoversEveryDayOfTheRangeAndNoOther) {
    const struct {
        const char* day;
        int devices;
    } days[] = {{"2026-12-13", 1}, {"2026-12-14", 2}, {"2026-12-15", 3}, {"2026-12-16", 4}, {"2026-12-17", 5}};
    QByteArray lines;
    for (const auto& d : days) {
        for (int i = 0; i < d.devices; ++i)
            lines += QByteArray(R"({"time":")") + d.day + R"(T12:0)" + QByteArray::number(i) +
                     R"(:00.000Z","outcome":"upgraded","package_sha256":"aaaa","package_version":"V200"})" + "\n";
    }
    ASSERT_TRUE(WriteFile(dir.filePath("pc1.jsonl"), lines));

    Cli text({"report", "--from", "2026-12-14", "--to", "2026-12-16", dir.filePath("pc1.jsonl")});
    EXPECT_EQ(text.Finish(), 0) << text.err.toStdString();
    const QStringList out = Lines(text.out);
    QStringList titles;
    for (const QString& line : out) {
        if (!line.startsWith(' '))
            titles << line;
    }
    EXPECT_EQ(titles.join('\n').toStdString(), "2026-12-14: 2 devices: 2 upgraded\n"
                                               "2026-12-15: 3 devices: 3 upgraded\n"
                                               "2026-12-16: 4 devices: 4 upgraded\n"
                                               "total, 3 days: 9 devices: 9 upgraded\n"
                                               "read 1 files, 15 lines: 0 seen twice and counted once, 0 "
                                               "unreadable left out, 6 of other days");

    Cli json({"report", "--json", "--from", "2026-12-15", "--to", "2026-12-17", dir.filePath("pc1.jsonl")});
    EXPECT_EQ(json.Finish(), 0) << json.err.toStdString();
    const QList<QJsonObject> objects = JsonLines(Lines(json.out));
    ASSERT_EQ(objects.size(), 1) << json.out.toStdString();
    QStringList reported;
    for (const QJsonValue& day : objects[0]["days"].toArray())
        reported << QStringLiteral("%1 %2").arg(day["day"].toString()).arg(day["devices"].toInt());
    EXPECT_EQ(reported.join(", ").toStdString(), "2026-12-15 3, 2026-12-16 4, 2026-12-17 5");
    EXPECT_EQ(objects[0]["total"]["devices"].toInt(), 12);
    EXPECT_EQ(objects[0]["other_days"].toInt(), 3);
}

TEST_F(CliTest, ReportSumsUpSeveralPCsFoldersAndWritesTheSpreadsheet) {
    // Noon UTC: the same day on the clock of any shop from UTC-11 to UTC+11.
    const QByteArray pc1 =
        R"({"time":"2026-12-14T12:00:00.000Z","station":"PC1","operator":"张三","outcome":"upgraded",)"
        R"("package_sha256":"863db3f0675c302f","package_version":"V200"})"
        "\n"
        R"({"time":"2026-12-15T12:00:00.000Z","station":"PC1","operator":"张三","outcome":"refused",)"
        R"("package_sha256":"863db3f0675c302f","package_version":"V200","cause_zh":"拒收"})"
        "\n{\"time\":\"2026-12-15T12:01";
    ASSERT_TRUE(QDir().mkpath(dir.filePath("shared/pc1")) && QDir().mkpath(dir.filePath("pc1")));
    ASSERT_TRUE(WriteFile(dir.filePath("pc1/2026-12-15.jsonl"), pc1));
    ASSERT_TRUE(WriteFile(dir.filePath("shared/pc1/2026-12-15.jsonl"), pc1)); // copied there too
    ASSERT_TRUE(WriteFile(dir.filePath("shared/pc2.jsonl"),
                          R"({"time":"2026-12-15T12:30:00.000Z","outcome":"upgraded","package_sha256":"aaaa"})"
                          "\n"));
    const QString csv = dir.filePath("report.csv");

    Cli text({"report", "--from", "2026-12-15", "--csv", csv, dir.filePath("pc1"), dir.filePath("shared")});
    EXPECT_EQ(text.Finish(), 0) << text.err.toStdString();
    const QStringList lines = Lines(text.out);
    EXPECT_EQ(lines.value(0), "2026-12-15: 2 devices: 1 upgraded, 1 refused") << text.out.toStdString();
    EXPECT_TRUE(lines.contains("  package V200 863db3f0675c: 1 device: 1 refused")) << text.out.toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral("  PC PC1, operator 张三: 1 device: 1 refused")))
        << text.out.toStdString();
    EXPECT_TRUE(lines.contains("  PC (not recorded), operator (none): 1 device: 1 upgraded")) << text.out.toStdString();
    EXPECT_TRUE(lines.contains("read 3 files, 7 lines: 3 seen twice and counted once, 1 unreadable left out, 1 of "
                               "other days"))
        << text.out.toStdString();
    QFile file(csv);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
    EXPECT_EQ(bytes.count("\r\n"), 3); // the header and the 15th's two devices
    // The sheet speaks the command's language: English here, 简体中文 with --lang zh_CN.
    EXPECT_TRUE(QString::fromUtf8(bytes).contains(",Upgrade failed,Device refused the data,")) << bytes.toStdString();
    EXPECT_TRUE(bytes.contains("Time,PC,Operator,Port,")) << bytes.toStdString();
    file.close();
    Cli chinese({"report", "--lang", "zh_CN", "--from", "2026-12-15", "--csv", csv, dir.filePath("pc1"),
                 dir.filePath("shared")});
    EXPECT_EQ(chinese.Finish(), 0) << chinese.err.toStdString();
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString sheet = QString::fromUtf8(file.readAll());
    EXPECT_TRUE(sheet.contains(QStringLiteral(",升级失败,设备拒收数据,"))) << sheet.toStdString();
    EXPECT_TRUE(sheet.startsWith(QStringLiteral("时间,电脑,操作员,端口,"))) << sheet.toStdString();

    Cli json({"report", "--json", "--to", "2026-12-14", dir.filePath("shared")});
    EXPECT_EQ(json.Finish(), 0);
    const QList<QJsonObject> objects = JsonLines(Lines(json.out));
    ASSERT_EQ(objects.size(), 1);
    EXPECT_EQ(objects[0]["days"].toArray().size(), 1);
    EXPECT_EQ(objects[0]["total"]["devices"].toInt(), 1);
    EXPECT_EQ(objects[0]["total"]["stations"][0]["operator"].toString(), QStringLiteral("张三"));

    Cli missing({"report", dir.filePath("pc1"), dir.filePath("nowhere")});
    EXPECT_EQ(missing.Finish(), 2);
    EXPECT_TRUE(missing.out.isEmpty());
    EXPECT_TRUE(missing.err.contains(dir.filePath("nowhere").toUtf8() + ": no such file or folder"))
        << missing.err.toStdString();
}
