// SPDX-License-Identifier: Apache-2.0
// doctor's exit status and `ports --json` on given facts; and the installed command's `ports`,
// `doctor` and `--version` run for real on a pseudo-terminal this test holds open.

#include "PackageFile.h"
#include "Pty.h"
#include "cli/JsonEvents.h"
#include "sysinfo/Doctor.h"
#include "sysinfo/PortFacts.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>

#include <unistd.h>

using namespace waypatch;

namespace {

PortFacts Port(int com, PortState state, const QString& path = QStringLiteral("/dev/ttyUSB0")) {
    PortFacts p;
    p.com = com;
    p.record.path = path;
    p.file.exists = state != PortState::Missing;
    p.file.canonicalPath = path;
    p.file.group = QStringLiteral("dialout");
    p.file.groupMayReadWrite = true;
    p.file.accessErrno = state == PortState::NoPermission ? EACCES : 0;
    if (state == PortState::InUse)
        p.holders << ProcessRef{77, QStringLiteral("screen")};
    p.state = state;
    return p;
}

TEST(Doctor, ExitStatusSaysWhetherAnythingBlocksAnUpgrade) {
    using S = PortState;
    SystemFacts grabbers; // ModemManager would probe COM1: a warning, not a block
    grabbers.ports << Port(1, S::Free);
    grabbers.modemManager << ProcessRef{5, QStringLiteral("ModemManager")};
    SystemFacts stolenOnly; // no port at all, but an adapter brltty took
    stolenOnly.portlessAdapters << PortlessAdapter{QStringLiteral("1-2"), 0x1a86, 0x7523, {}};
    SystemFacts hidden;
    hidden.ports << Port(1, S::Free);
    hidden.hiddenProcesses = 12;

    const struct {
        const char* name;
        SystemFacts facts;
        int status;
    } cases[] = {
        {"one free port", {{Port(1, S::Free)}, {}, {}, 0, {}, {}}, kDoctorClear},
        {"free and a missing one", {{Port(1, S::Free), Port(2, S::Missing)}, {}, {}, 0, {}, {}}, kDoctorClear},
        {"ModemManager running", grabbers, kDoctorClear},
        {"other users' processes unseen", hidden, kDoctorClear},
        {"no permission", {{Port(1, S::Free), Port(2, S::NoPermission)}, {}, {}, 0, {}, {}}, kDoctorBlocked},
        {"in use", {{Port(1, S::InUse)}, {}, {}, 0, {}, {}}, kDoctorBlocked},
        {"no port", {}, kDoctorNoPort},
        {"only a missing port", {{Port(1, S::Missing)}, {}, {}, 0, {}, {}}, kDoctorNoPort},
        {"no port but a stolen adapter", stolenOnly, kDoctorBlocked},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QList<Finding> findings = Diagnose(c.facts);
        const int status = DoctorExitCode(c.facts, findings);
        EXPECT_EQ(status, c.status);
        const QString summary = DoctorText(findings, status).last();
        EXPECT_TRUE(summary.startsWith(status == kDoctorClear    ? "doctor: nothing blocks an upgrade"
                                       : status == kDoctorNoPort ? "doctor: no serial port to upgrade through"
                                                                 : "doctor: an upgrade is blocked"))
            << summary.toStdString();
    }
}

TEST(Doctor, PortsJsonIsOneObjectPerPortWithTheSameFacts) {
    SystemFacts facts;
    PortFacts usb = Port(1, PortState::NoPermission);
    usb.record.usb = true;
    usb.record.vendorId = 0x10c4;
    usb.record.productId = 0xea60;
    usb.record.product = QStringLiteral("CP2102N \"USB\" Bridge");
    usb.family = AdapterFamily::Cp210x;
    usb.driver = QStringLiteral("cp210x");
    facts.ports << usb << Port(2, PortState::InUse, QStringLiteral("/dev/ttyS0"));
    facts.ports << PortFacts{3, PortRecord{}, DeviceFile{}, {}, AdapterFamily::None, {}, {}, PortState::Missing, 0};

    const QList<QByteArray> lines = PortsJsonLines(facts);
    ASSERT_EQ(lines.size(), 3);
    QList<QJsonObject> objects;
    for (const QByteArray& line : lines) {
        EXPECT_FALSE(line.contains('\n'));
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(line, &error);
        ASSERT_EQ(error.error, QJsonParseError::NoError) << line.toStdString();
        ASSERT_TRUE(doc.isObject());
        objects << doc.object();
    }
    const QJsonObject first = objects[0];
    EXPECT_EQ(first["com"].toInt(), 1);
    EXPECT_EQ(first["path"].toString(), "/dev/ttyUSB0");
    EXPECT_EQ(first["usb"]["vid"].toString(), "10c4");
    EXPECT_EQ(first["usb"]["pid"].toString(), "ea60");
    EXPECT_EQ(first["usb"]["product"].toString(), "CP2102N \"USB\" Bridge");
    EXPECT_TRUE(first["usb"]["serial"].isNull());
    EXPECT_EQ(first["adapter"].toString(), "CP210x");
    EXPECT_EQ(first["driver"].toString(), "cp210x");
    EXPECT_EQ(first["state"].toString(), "no-permission");
    EXPECT_EQ(first["group"].toString(), "dialout");
    EXPECT_EQ(first["fix"].toString(), "sudo usermod -aG dialout $USER, then log out and in again");

    EXPECT_TRUE(objects[1]["usb"].isNull());
    EXPECT_EQ(objects[1]["state"].toString(), "in-use");
    EXPECT_EQ(objects[1]["holders"].toArray(), (QJsonArray{QJsonObject{{"pid", 77}, {"name", "screen"}}}));
    EXPECT_TRUE(objects[1]["fix"].isNull());

    EXPECT_TRUE(objects[2]["path"].isNull());
    EXPECT_TRUE(objects[2]["device"].isNull());
    EXPECT_EQ(objects[2]["state"].toString(), "missing");
}

struct CliRun {
    int status = -1;
    QString out;
};

CliRun Cli(const QStringList& args, const QString& ports) {
    QProcess cli;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("WAYPATCH_PORTS"), ports);
    cli.setProcessEnvironment(env);
    cli.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    cli.start(QStringLiteral(WAYPATCH_CLI), args);
    CliRun run;
    if (!cli.waitForFinished(30000) || cli.exitStatus() != QProcess::NormalExit)
        return run;
    run.status = cli.exitCode();
    run.out = QString::fromUtf8(cli.readAllStandardOutput());
    return run;
}

// The command reads this machine's /proc for real: the port it is told about is one this test
// holds open, so it must name this process as the holder.
class HeldPort : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(pty.IsOpen()); }
    QString Held() const { return QStringLiteral("in use by %1 test_doctor").arg(::getpid()); }
    PtyPair pty;
};

TEST_F(HeldPort, PortsNamesTheProcessHoldingIt) {
    const CliRun run = Cli({"ports"}, pty.SlavePath() + ":");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, QStringLiteral("COM1 %1: %2\nCOM2 (no port)\n").arg(pty.SlavePath(), Held()));

    const CliRun json = Cli({"ports", "--json"}, pty.SlavePath());
    EXPECT_EQ(json.status, 0);
    const QStringList lines = json.out.split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 1);
    const QJsonObject port = QJsonDocument::fromJson(lines[0].toUtf8()).object();
    EXPECT_EQ(port["com"].toInt(), 1);
    EXPECT_EQ(port["state"].toString(), "in-use");
    EXPECT_EQ(port["holders"][0]["pid"].toInteger(), ::getpid());
}

TEST_F(HeldPort, DoctorReportsTheHolderAndIsBlocked) {
    const CliRun run = Cli({"doctor"}, pty.SlavePath());
    EXPECT_EQ(run.status, kDoctorBlocked);
    EXPECT_TRUE(run.out.contains(QStringLiteral("problem: COM1 %1: %2\n  do: close the program that has it open, "
                                                "or end it: kill %3\n")
                                     .arg(pty.SlavePath(), Held())
                                     .arg(::getpid())))
        << run.out.toStdString();
    EXPECT_TRUE(run.out.endsWith(QStringLiteral("\n")));
    EXPECT_TRUE(run.out.split('\n', Qt::SkipEmptyParts).last().startsWith("doctor: an upgrade is blocked"));
}

TEST(Cli, DoctorWithoutAPortVersionAndWrongArguments) {
    QTemporaryDir dir;
    // The system's facts from a tree of the test's own, not this machine's: without an adapter,
    // and with one that brltty or a missing driver left without a port, which blocks too.
    const QString bare = dir.filePath("bare");
    const QString portless = dir.filePath("portless");
    ASSERT_TRUE(QDir().mkpath(bare + "/sys/bus/usb/devices"));
    const QString adapter = portless + "/sys/bus/usb/devices/1-2";
    ASSERT_TRUE(QDir().mkpath(adapter));
    ASSERT_TRUE(WriteFile(adapter + "/idVendor", "1a86\n"));
    ASSERT_TRUE(WriteFile(adapter + "/idProduct", "7523\n"));
    ASSERT_TRUE(WriteFile(adapter + "/product", "USB2.0-Serial\n"));
    ASSERT_TRUE(QDir().mkpath(adapter + ":1.0"));
    const struct {
        const QString& root;
        int status;
        int portlessLines;
    } cases[] = {{bare, kDoctorNoPort, 0}, {portless, kDoctorBlocked, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.root.toStdString());
        qputenv("WAYPATCH_SYSTEM_ROOT", QFile::encodeName(c.root));
        const CliRun none = Cli({"doctor"}, dir.filePath("ttyNONE"));
        qunsetenv("WAYPATCH_SYSTEM_ROOT");
        EXPECT_TRUE(none.out.contains("does not exist")) << none.out.toStdString();
        EXPECT_TRUE(none.out.contains("problem: no serial port found\n"));
        EXPECT_EQ(none.status, c.status) << none.out.toStdString();
        EXPECT_EQ(none.out.count("has no serial port"), c.portlessLines) << none.out.toStdString();
    }

    const CliRun version = Cli({"--version"}, {});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "waypatch-cli " WAYPATCH_VERSION "\n");

    EXPECT_EQ(Cli({"ports", "--bogus"}, {}).status, 2);
    EXPECT_EQ(Cli({"doctor", "--json"}, {}).status, 2);
}

// The command on a fixture of Windows' device tree, as a Windows user meets it: `ports`, `doctor`
// with its status, and the cause line of an upgrade that finds no device.
TEST(Cli, OnAWindowsDeviceTreeFixture) {
    QTemporaryDir dir;
    const QString package = dir.filePath("gps.dat");
    ASSERT_TRUE(WriteFile(package, MakePackage(640, 256, "V200")));
    const struct {
        const char* fixture;
        int doctorStatus;
        const char* doctorLine; // a line of doctor's output
        const char* portsLine;  // a line of ports'
        const char* cause;      // the cause line's end
    } cases[] = {
        {"no-driver", kDoctorBlocked,
         "problem: \"USB2.0-Serial\" (CH340/CH341 1a86:7523) has no driver: Device Manager shows it under Other "
         "devices "
         "with a yellow exclamation mark (code 28)",
         "\"USB2.0-Serial\" (CH340/CH341 1a86:7523) has no driver: Device Manager shows it under Other devices with a "
         "yellow exclamation mark (code 28): install the CH340/CH341 driver from www.wch.cn (CH341SER) (the user's "
         "guide, page connect.md, tells how), then unplug the cable and plug it in again",
         "install the CH340/CH341 driver from www.wch.cn (CH341SER) (the user's guide, page connect.md, tells how), "
         "then "
         "unplug the cable and plug it in again; COM1 /nonexistent/ttyWAYPATCH: no such port"},
        {"only-com1", kDoctorClear,
         "warning: no USB-serial adapter is plugged in; COM1 is the computer's own serial port",
         "Windows' device tree lists no USB-serial adapter", "COM1 /nonexistent/ttyWAYPATCH: no such port"},
        {"port-busy", kDoctorBlocked,
         "  do: close the program that has it open (a serial terminal, a phone suite, another upgrade tool), then try "
         "again",
         "COM1 (Device Manager: \"通信端口 (COM1)\" under Ports (COM & LPT), the computer's own port, driver Microsoft "
         "10.0.19041.1 of 6-21-2006): free",
         "COM1 /nonexistent/ttyWAYPATCH: no such port"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fixture);
        qputenv("WAYPATCH_DEVICE_TREE",
                QFile::encodeName(
                    QStringLiteral(WAYPATCH_SOURCE_DIR "/tests/devicetree/%1.json").arg(QLatin1String(c.fixture))));
        const CliRun doctor = Cli({"doctor"}, {});
        const CliRun ports = Cli({"ports"}, {});
        QProcess upgrade;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("WAYPATCH_PORTS"), QStringLiteral("/nonexistent/ttyWAYPATCH"));
        upgrade.setProcessEnvironment(env);
        upgrade.start(QStringLiteral(WAYPATCH_CLI), {"upgrade", package});
        qunsetenv("WAYPATCH_DEVICE_TREE");
        ASSERT_TRUE(upgrade.waitForFinished(30000));
        EXPECT_EQ(doctor.status, c.doctorStatus) << doctor.out.toStdString();
        EXPECT_TRUE(doctor.out.split('\n').contains(QString::fromUtf8(c.doctorLine))) << doctor.out.toStdString();
        EXPECT_EQ(ports.status, 0);
        EXPECT_TRUE(ports.out.split('\n').contains(QString::fromUtf8(c.portsLine))) << ports.out.toStdString();
        EXPECT_EQ(upgrade.exitCode(), 1);
        const QStringList errors = QString::fromUtf8(upgrade.readAllStandardError()).split('\n');
        const auto cause =
            std::find_if(errors.begin(), errors.end(), [](const QString& line) { return line.startsWith("cause: "); });
        ASSERT_NE(cause, errors.end()) << errors.join('\n').toStdString();
        EXPECT_TRUE(cause->startsWith("cause: no device answered: ")) << cause->toStdString();
        EXPECT_TRUE(cause->endsWith(QString::fromUtf8(c.cause))) << cause->toStdString();
    }
}

// doctor and ports speak the command's language, the causes they share with a run in the windows'
// words; their exit status and `ports --json` are the same in each.
TEST(Cli, DoctorAndPortsSpeakTheCommandsLanguage) {
    const struct {
        const char* language;
        const char* heldPort; // doctor's finding of the port a terminal holds, and what to do
        const char* action;
        const char* summary;  // doctor's last line
        const char* noDriver; // ports' line of an adapter without its driver
    } cases[] = {
        {"en",
         "problem: COM3 FTDI 0403:6001 maker \"FTDI\" product \"USB Serial Port\" serial \"A10K1234\" (Device "
         "Manager: \"USB Serial Port (COM3)\" under Ports (COM & LPT), driver FTDI 2.12.36.4 of 3-31-2023): in use "
         "by another program (opening it gives ERROR_ACCESS_DENIED)",
         "  do: close the program that has it open (a serial terminal, a phone suite, another upgrade tool), then try "
         "again",
         "doctor: an upgrade is blocked (1 problem(s), 0 warning(s))",
         "\"USB2.0-Serial\" (CH340/CH341 1a86:7523) has no driver: Device Manager shows it under Other devices with a "
         "yellow exclamation mark (code 28): install the CH340/CH341 driver from www.wch.cn (CH341SER) (the user's "
         "guide, page connect.md, tells how), then unplug the cable and plug it in again"},
        {"zh_CN",
         "问题：COM3 FTDI 0403:6001 制造商 \"FTDI\" 产品 \"USB Serial Port\" 序列号 \"A10K1234\"（设备管理器：端口 "
         "(COM 和 LPT) 下的 \"USB Serial Port (COM3)\"，驱动程序 FTDI 2.12.36.4，日期 3-31-2023）：被其他程序占用"
         "（打开它得到 ERROR_ACCESS_DENIED）",
         "  处理：关闭正在使用它的程序（如串口调试助手、手机助手、其他升级工具），然后再试",
         "doctor：有问题妨碍升级（问题 1 个，警告 0 个）",
         "USB2.0-Serial 没有安装驱动程序（设备管理器中带黄色感叹号，代码 28）。请安装 CH340/CH341 "
         "驱动程序后重新插上。"},
        {"zh_TW",
         "問題：COM3 FTDI 0403:6001 製造商 \"FTDI\" 產品 \"USB Serial Port\" 序號 \"A10K1234\"（裝置管理員：連接埠 "
         "(COM 和 LPT) 下的 \"USB Serial Port (COM3)\"，驅動程式 FTDI 2.12.36.4，日期 3-31-2023）：被其他程式佔用"
         "（開啟它得到 ERROR_ACCESS_DENIED）",
         "  處理：關閉正在使用它的程式（如序列埠除錯助手、手機助手、其他升級工具），然後再試",
         "doctor：有問題妨礙升級（問題 1 個，警告 0 個）",
         "USB2.0-Serial 沒有安裝驅動程式（裝置管理員中帶黃色感嘆號，代碼 28）。請安裝 CH340/CH341 "
         "驅動程式後重新插上。"},
    };
    const auto fixture = [](const char* name) {
        return QFile::encodeName(QStringLiteral(WAYPATCH_SOURCE_DIR "/tests/devicetree/%1.json").arg(name));
    };
    QString englishJson;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        const QStringList lang{QStringLiteral("--lang"), QLatin1String(c.language)};
        qputenv("WAYPATCH_DEVICE_TREE", fixture("port-busy"));
        const CliRun doctor = Cli(QStringList{"doctor"} + lang, {});
        const CliRun json = Cli(QStringList{"ports", "--json"} + lang, {});
        qputenv("WAYPATCH_DEVICE_TREE", fixture("no-driver"));
        const CliRun ports = Cli(QStringList{"ports"} + lang, {});
        qunsetenv("WAYPATCH_DEVICE_TREE");

        EXPECT_EQ(doctor.status, kDoctorBlocked) << doctor.out.toStdString();
        const QStringList lines = doctor.out.split('\n', Qt::SkipEmptyParts);
        const qsizetype held = lines.indexOf(QString::fromUtf8(c.heldPort));
        ASSERT_GE(held, 0) << doctor.out.toStdString();
        EXPECT_EQ(lines.value(held + 1), QString::fromUtf8(c.action));
        EXPECT_EQ(lines.last(), QString::fromUtf8(c.summary));
        EXPECT_EQ(ports.status, 0);
        EXPECT_TRUE(ports.out.split('\n').contains(QString::fromUtf8(c.noDriver))) << ports.out.toStdString();
        EXPECT_EQ(json.status, 0);
        if (englishJson.isEmpty())
            englishJson = json.out;
        EXPECT_EQ(json.out, englishJson);
        EXPECT_TRUE(json.out.contains("\"state\":\"in-use\"")) << json.out.toStdString();
    }

    // On Linux, from a tree of the test's own: no port at all, its own status in every language.
    QTemporaryDir dir;
    ASSERT_TRUE(QDir().mkpath(dir.filePath("sys/bus/usb/devices")));
    qputenv("WAYPATCH_SYSTEM_ROOT", QFile::encodeName(dir.path()));
    const CliRun english = Cli({"doctor", "--lang", "en"}, dir.filePath("ttyNONE"));
    const CliRun traditional = Cli({"doctor", "--lang", "zh_TW"}, dir.filePath("ttyNONE"));
    qunsetenv("WAYPATCH_SYSTEM_ROOT");
    EXPECT_EQ(english.status, kDoctorNoPort);
    EXPECT_EQ(traditional.status, kDoctorNoPort);
    EXPECT_TRUE(english.out.contains("problem: no serial port found\n")) << english.out.toStdString();
    EXPECT_TRUE(traditional.out.contains(QString::fromUtf8("問題：沒有找到序列埠\n"))) << traditional.out.toStdString();
    EXPECT_TRUE(traditional.out.contains(QString::fromUtf8("：裝置檔案不存在\n"))) << traditional.out.toStdString();
    EXPECT_FALSE(traditional.out.contains("does not exist")) << traditional.out.toStdString();
}

} // namespace
