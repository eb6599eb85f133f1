// SPDX-License-Identifier: Apache-2.0
// Windows' device tree of USB-serial adapters, from fixtures (tests/devicetree/*.json): which
// devices are adapters, their problem codes, what doctor and ports say of each case, and the cause
// a search that found nothing gives in the windows (Chinese) and the command (English). Run in the
// Linux build and under wine; under wine the real reader runs too.

#include "cli/JsonEvents.h"
#include "sysinfo/Causes.h"
#include "sysinfo/DeviceTree.h"
#include "sysinfo/Doctor.h"
#include "sysinfo/PortList.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace waypatch;

namespace {

// Decodes a literal as UTF-8, so that the Chinese sentences compare character for character with
// what CauseText returns; read as Latin-1, one Chinese character would become three wrong ones.
QString U(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// Takes the bare name: "no-driver" becomes ":/devicetree/no-driver.json", a path in the program's
// Qt resources, so the tests do not depend on the folder they are started from.
DeviceTree Fixture(const char* name) {
    return LoadDeviceTree(QStringLiteral(":/devicetree/%1.json").arg(QLatin1String(name)));
}

// A search on Windows as the scan makes it: COM1 … COM20 whether listed or not, then the ports
// listed past them; a port opens (and is silent) unless the fixture says opening it fails.
RunEnd SearchFoundNothing(const DeviceTree& tree) {
    // The order counts: a name's place in this list becomes the number of its attempt below.
    QStringList names;
    for (int n = 1; n <= kMaxSerialPorts; ++n)
        names << QStringLiteral("COM%1").arg(n);
    // A listed COM3 is in the list already and must not be tried twice; a listed COM25 would be
    // added after COM20 and become attempt 21.
    for (const PortRecord& port : tree.ports)
        if (!names.contains(port.path))
            names << port.path;
    RunEnd end;
    // The end of a search in which no port answered; CauseText works its sentence out from the
    // attempts that follow.
    end.outcome = RunOutcome::NoDevice;
    // Each attempt starts as Missing and is changed just for a port the fixture lists. With
    // port-busy, COM1 becomes Opened, COM3 becomes InUse and the other eighteen stay Missing, so
    // the cause speaks of COM1 and COM3 and of none of the rest.
    for (int i = 0; i < names.size(); ++i) {
        PortAttempt attempt{i + 1, names[i], PortTrial::Missing, false};
        const bool listed =
            std::any_of(tree.ports.begin(), tree.ports.end(), [&](const PortRecord& p) { return p.path == names[i]; });
        // value() gives 0 for a port without an entry, so a fixture has to name just the ports
        // that fail to open. Error 5 is ERROR_ACCESS_DENIED, which is what Windows gives for a
        // serial port another program holds; a listed port with some other error stays Missing.
        const quint32 error = tree.openErrors.value(names[i]);
        if (listed && error == 0)
            attempt.trial = PortTrial::Opened;
        else if (listed && error == 5)
            attempt.trial = PortTrial::InUse;
        end.facts.attempts << attempt;
    }
    return end;
}

// Runs each fixture down two paths, doctor's findings and the cause of a failed search, and
// compares whole texts. A changed word in a finding, an action or a cause therefore has to be
// changed in this table too.
TEST(DeviceTree, EachCaseSaysWhatDeviceManagerShowsAndWhatToDo) {
    // A broken adapter's English cause is doctor's problem line and its "do:" line joined by a
    // colon, so the two must stay in step; the Chinese sentence is worded on its own. In
    // pl2303-code10 the name holds COM3 and doctor still finds no serial port, because the port of
    // an adapter that cannot start counts as missing.
    const struct {
        const char* fixture;
        // What DoctorExitCode must give. Having no port is kDoctorNoPort just when nothing else is
        // wrong: no-adapter gives that, while no-driver, which has no port either, gives
        // kDoctorBlocked because a broken adapter explains it. In only-com1 a warning alone leaves
        // the status at kDoctorClear.
        int status;
        QStringList doctor; // the whole output
        // The full sentence, without a prefix, compared for equality.
        const char* english;
        const char* chinese; // after 原因：
    } cases[] = {
        {"no-driver",
         kDoctorBlocked,
         {"problem: no serial port found",
          "  do: plug the USB-serial cable in; Device Manager then lists it under Ports (COM & LPT), or under Other "
          "devices while it has no driver",
          "problem: \"USB2.0-Serial\" (CH340/CH341 1a86:7523) has no driver: Device Manager shows it under Other "
          "devices with a yellow exclamation mark (code 28)",
          "  do: install the CH340/CH341 driver from www.wch.cn (CH341SER) (the user's guide, page connect.md, tells "
          "how), then unplug the cable and plug it in again",
          "doctor: an upgrade is blocked (2 problem(s), 0 warning(s))"},
         "no device answered: \"USB2.0-Serial\" (CH340/CH341 1a86:7523) has no driver: Device Manager shows it under "
         "Other devices with a yellow exclamation mark (code 28): install the CH340/CH341 driver from www.wch.cn "
         "(CH341SER) (the user's guide, page connect.md, tells how), then unplug the cable and plug it in again",
         "USB2.0-Serial 没有安装驱动程序（设备管理器中带黄色感叹号，代码 28）。请安装 CH340/CH341 "
         "驱动程序后重新插上。"},
        {"pl2303-code10",
         kDoctorBlocked,
         {"problem: no serial port found",
          "  do: plug the USB-serial cable in; Device Manager then lists it under Ports (COM & LPT), or under Other "
          "devices while it has no driver",
          "problem: \"Prolific PL2303HXA PHASED OUT SINCE 2012. PLEASE CONTACT YOUR SUPPLIER. (COM3)\" (PL2303 "
          "067b:2303) cannot start: Device Manager shows it with a yellow exclamation mark (code 10, \"This device "
          "cannot start\")",
          "  do: the current Prolific driver refuses this old or imitation PL2303 chip: install the driver for it from "
          "Prolific's own site, www.prolific.com.tw, or use a cable with a CH340, CP210x or FTDI chip",
          "doctor: an upgrade is blocked (2 problem(s), 0 warning(s))"},
         "no device answered: \"Prolific PL2303HXA PHASED OUT SINCE 2012. PLEASE CONTACT YOUR SUPPLIER. (COM3)\" "
         "(PL2303 067b:2303) cannot start: Device Manager shows it with a yellow exclamation mark (code 10, \"This "
         "device cannot start\"): the current Prolific driver refuses this old or imitation PL2303 chip: install the "
         "driver for it from Prolific's own site, www.prolific.com.tw, or use a cable with a CH340, CP210x or FTDI "
         "chip",
         "Prolific PL2303HXA PHASED OUT SINCE 2012. PLEASE CONTACT YOUR SUPPLIER. (COM3) "
         "无法启动（设备管理器中带黄色感叹号，代码 10）：新版驱动程序不支持这块旧款或仿制的 PL2303 芯片。请从 Prolific "
         "官网（www.prolific.com.tw）下载适合它的驱动程序，或换一根 CH340、CP210x 或 FTDI 芯片的线。"},
        {"disabled",
         kDoctorBlocked,
         {"problem: no serial port found",
          "  do: plug the USB-serial cable in; Device Manager then lists it under Ports (COM & LPT), or under Other "
          "devices while it has no driver",
          "problem: \"Silicon Labs CP210x USB to UART Bridge (COM4)\" (CP210x 10c4:ea60) is disabled: Device Manager "
          "shows it with a down arrow (code 22)",
          "  do: in Device Manager, right-click it and choose Enable device",
          "doctor: an upgrade is blocked (2 problem(s), 0 warning(s))"},
         "no device answered: \"Silicon Labs CP210x USB to UART Bridge (COM4)\" (CP210x 10c4:ea60) is disabled: "
         "Device Manager shows it with a down arrow (code 22): in Device Manager, right-click it and choose Enable "
         "device",
         "Silicon Labs CP210x USB to UART Bridge (COM4) "
         "已被禁用（设备管理器中带向下的箭头，代码 22）。请在设备管理器中右键点击它，选择“启用设备”。"},
        {"driver-blocked",
         kDoctorBlocked,
         {"problem: no serial port found",
          "  do: plug the USB-serial cable in; Device Manager then lists it under Ports (COM & LPT), or under Other "
          "devices while it has no driver",
          "problem: \"USB-SERIAL CH340\" (CH340/CH341 1a86:7523) has a driver that Windows blocked: Device Manager "
          "shows it with a yellow exclamation mark (code 52)",
          "  do: Windows blocks the driver installed: install the current CH340/CH341 driver from www.wch.cn "
          "(CH341SER)",
          "doctor: an upgrade is blocked (2 problem(s), 0 warning(s))"},
         "no device answered: \"USB-SERIAL CH340\" (CH340/CH341 1a86:7523) has a driver that Windows blocked: Device "
         "Manager shows it with a yellow exclamation mark (code 52): Windows blocks the driver installed: install the "
         "current CH340/CH341 driver from www.wch.cn (CH341SER)",
         "USB-SERIAL CH340 的驱动程序被 Windows "
         "阻止（设备管理器中带黄色感叹号，代码 52）。请从芯片厂商的官网下载并安装新版 CH340/CH341 驱动程序。"},
        {"port-busy",
         kDoctorBlocked,
         {"ok: COM1 (Device Manager: \"通信端口 (COM1)\" under Ports (COM & LPT), the computer's own port, driver "
          "Microsoft 10.0.19041.1 of 6-21-2006): free",
          "  do: nothing",
          "problem: COM3 FTDI 0403:6001 maker \"FTDI\" product \"USB Serial Port\" serial \"A10K1234\" (Device "
          "Manager: \"USB Serial Port (COM3)\" under Ports (COM & LPT), driver FTDI 2.12.36.4 of 3-31-2023): in use "
          "by another program (opening it gives ERROR_ACCESS_DENIED)",
          "  do: close the program that has it open (a serial terminal, a phone suite, another upgrade tool), then "
          "try again",
          "doctor: an upgrade is blocked (1 problem(s), 0 warning(s))"},
         "no device answered: COM1: no answer; COM3: busy, another program has it open: close it (a serial terminal, "
         "a phone suite, another upgrade tool) and try again",
         "COM1 没有应答；COM3 被其他程序占用：请关闭正在使用它的程序（如串口调试助手、手机助手）后再试"},
        {"no-adapter",
         kDoctorNoPort,
         {"problem: no serial port found",
          "  do: plug the USB-serial cable in; Device Manager then lists it under Ports (COM & LPT), or under Other "
          "devices while it has no driver",
          "doctor: no serial port to upgrade through (1 problem(s), 0 warning(s))"},
         "there is no serial port to try, and no USB-serial adapter is plugged in (Device Manager lists none): plug "
         "the cable in and try again",
         "电脑上没有插 USB 转串口线（设备管理器中没有 USB 转串口适配器）。请插好线后再试。"},
        {"only-com1",
         kDoctorClear,
         {"ok: COM1 (Device Manager: \"通信端口 (COM1)\" under Ports (COM & LPT), the computer's own port, driver "
          "Microsoft 10.0.19041.1 of 6-21-2006): free",
          "  do: nothing", "warning: no USB-serial adapter is plugged in; COM1 is the computer's own serial port",
          "  do: if the device is on a USB-serial cable, plug the cable in",
          "doctor: nothing blocks an upgrade (0 problem(s), 1 warning(s))"},
         "no device answered on COM1, the computer's own serial port, and no USB-serial adapter is plugged in: plug "
         "the cable in and try again",
         "COM1 没有应答：这是电脑自带的串口，电脑上没有插 USB 转串口线。请插好线后再试。"},
    };
    for (const auto& c : cases) {
        // Names the fixture in a failure message, since the cases share the same lines of checks.
        SCOPED_TRACE(c.fixture);
        const DeviceTree tree = Fixture(c.fixture);
        // A tree that was not listed gets other wording altogether, so comparing texts would only
        // bury the real failure. ASSERT leaves the whole test here, not just this case.
        ASSERT_TRUE(tree.listed) << tree.unread.join("; ").toStdString();
        // Something unread adds a note to doctor's output, and the comparison of the whole output
        // below would then fail for a reason that has nothing to do with the case.
        ASSERT_TRUE(tree.unread.isEmpty());

        // The steps build on one another: the ports are merged with the tree's devices, Diagnose
        // turns the facts into findings, DoctorExitCode needs both, and DoctorText takes the
        // findings with the status.
        const SystemFacts facts = GatherWindowsFacts(tree.ports, tree);
        const QList<Finding> findings = Diagnose(facts);
        const int status = DoctorExitCode(facts, findings);
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(DoctorText(findings, status), c.doctor);

        // Built from the same tree as doctor's facts, so both answers are about one state of the
        // computer.
        const RunEnd end = SearchFoundNothing(tree);
        // One RunEnd serves both languages; the tree is passed as well because the attempts alone
        // say nothing of an adapter without a port.
        EXPECT_EQ(CauseText(end, Language::English, tree), U(c.english));
        EXPECT_EQ(CauseText(end, Language::Chinese, tree), U(c.chinese));
    }
}

// PortsText gives a line for each port and then one for each adapter that does not work. port-busy
// has two ports and no broken adapter, hence two lines; pl2303-code10 has one of each, hence two
// as well.
TEST(DeviceTree, PortsListsEachPortWithItsDeviceManagerNameAndEachBrokenAdapter) {
    const DeviceTree busy = Fixture("port-busy");
    EXPECT_EQ(
        PortsText(GatherWindowsFacts(busy.ports, busy)),
        (QStringList{"COM1 (Device Manager: \"通信端口 (COM1)\" under Ports (COM & LPT), the computer's own port, "
                     "driver Microsoft 10.0.19041.1 of 6-21-2006): free",
                     "COM3 FTDI 0403:6001 maker \"FTDI\" product \"USB Serial Port\" serial \"A10K1234\" (Device "
                     "Manager: \"USB Serial Port (COM3)\" under Ports (COM & LPT), driver FTDI 2.12.36.4 of "
                     "3-31-2023): in use by another program (opening it gives ERROR_ACCESS_DENIED)"}));
    // The port Windows still lists for a PL2303 that cannot start leads nowhere; the adapter's own
    // line says why.
    const DeviceTree pl2303 = Fixture("pl2303-code10");
    const QStringList lines = PortsText(GatherWindowsFacts(pl2303.ports, pl2303));
    // The checks below index both lines, so a wrong count has to stop the test here.
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].startsWith("COM3 PL2303 067b:2303 ")) << lines[0].toStdString();
    // The problem code belongs to the Device Manager part of the line, while the port's own state
    // is the word after the last colon. Start and end are checked apart to leave out the long
    // device name between them.
    EXPECT_TRUE(lines[0].endsWith(", code 10, driver Prolific 3.9.6.2 of 8-11-2023): missing"))
        << lines[0].toStdString();
    EXPECT_TRUE(lines[1].contains("cannot start")) << lines[1].toStdString();
    const DeviceTree none = Fixture("no-adapter");
    // With neither a port nor a broken adapter the list still holds one sentence, so the command
    // does not end without a word.
    EXPECT_EQ(PortsText(GatherWindowsFacts(none.ports, none)),
              QStringList{"Windows' device tree lists no USB-serial adapter"});
}

// Checks the machine-readable form of the facts PortsText puts into words: one JSON object per
// port, in the order of the ports, with the Device Manager details nested under "device_manager".
TEST(DeviceTree, PortsJsonAddsWhatDeviceManagerShowsOnWindowsOnly) {
    const DeviceTree tree = Fixture("port-busy");
    const QList<QByteArray> lines = PortsJsonLines(GatherWindowsFacts(tree.ports, tree));
    // Both lines are parsed by index next.
    ASSERT_EQ(lines.size(), 2);
    const QJsonObject com1 = QJsonDocument::fromJson(lines[0]).object();
    const QJsonObject com3 = QJsonDocument::fromJson(lines[1]).object();
    EXPECT_EQ(com1["state"].toString(), "free");
    EXPECT_EQ(com1["open_error"].toInt(), 0);
    // The C++ literal and the JSON text each escape the backslash; once parsed, the id has single
    // ones, as Windows writes it.
    EXPECT_EQ(com1["device_manager"]["id"].toString(), "ACPI\\PNP0501\\1");
    EXPECT_EQ(com3["state"].toString(), "in-use");
    // The Windows error number goes out beside the state word, so a reader of the JSON can tell
    // why the port counts as in use.
    EXPECT_EQ(com3["open_error"].toInt(), 5);
    EXPECT_EQ(com3["adapter"].toString(), "FTDI");
    EXPECT_EQ(com3["device_manager"]["name"].toString(), "USB Serial Port (COM3)");
    EXPECT_EQ(com3["device_manager"]["class"].toString(), "Ports");
    // A port held by another program is no fault of the device: open_error is 5 while Device
    // Manager's problem code stays 0.
    EXPECT_EQ(com3["device_manager"]["problem"].toInt(), 0);
    // Compares the whole object, so a key added to "driver" fails here as surely as a changed
    // value.
    EXPECT_EQ(com3["device_manager"]["driver"].toObject(),
              (QJsonObject{{"provider", "FTDI"}, {"version", "2.12.36.4"}, {"date", "3-31-2023"}}));

    // Facts that did not come from GatherWindowsFacts, as on a system without a Windows device
    // tree: one port with nothing filled in.
    SystemFacts elsewhere;
    elsewhere.ports << PortFacts{};
    const QJsonObject plain = QJsonDocument::fromJson(PortsJsonLines(elsewhere).value(0)).object();
    // Both keys must be absent, not null or zero, because an open_error of 0 would claim that the
    // port had been opened without error.
    EXPECT_FALSE(plain.contains("device_manager"));
    EXPECT_FALSE(plain.contains("open_error"));
}

// One cable can appear as several devices in the tree. The adapter is the device nearest the COM
// port, so a parent is left out when a child stands for it, and two ports of one chip count as two
// adapters.
TEST(DeviceTree, AnAdapterIsTheDeviceThatStandsForItOnce) {
    DeviceTree tree;
    // Tells a tree that was read from one whose list failed; without it, finding nothing would not
    // mean that nothing is there.
    tree.listed = true;
    // Fills in just what the search for adapters looks at: the device's id, its parent's id, its
    // COM name and its problem code, where 0 means no problem.
    const auto node = [](const char* id, const char* parent, const char* com, int problem = 0) {
        DeviceNode n;
        n.instanceId = QString::fromLatin1(id);
        n.parentId = QString::fromLatin1(parent);
        n.comName = QString::fromLatin1(com);
        n.problem = problem;
        return n;
    };
    tree.nodes = {
        // FTDI: the USB device and the port its bus driver made of it (ids in the other case).
        node("USB\\VID_0403&PID_6001\\A1", "USB\\ROOT_HUB30\\1", ""),
        node("FTDIBUS\\VID_0403+PID_6001+A1A\\0000", "usb\\vid_0403&pid_6001\\a1", "COM3"),
        // A CP2105: the composite device and its two ports.
        node("USB\\VID_10C4&PID_EA70\\B2", "USB\\ROOT_HUB30\\1", ""),
        node("USB\\VID_10C4&PID_EA70&MI_00\\6&1&0000", "USB\\VID_10C4&PID_EA70\\B2", "COM5"),
        node("USB\\VID_10C4&PID_EA70&MI_01\\6&1&0001", "USB\\VID_10C4&PID_EA70\\B2", "COM6"),
        // lowercase ids, no driver
        node("usb\\vid_067b&pid_23a3\\7&2", "USB\\ROOT_HUB30\\1", "", kProblemNoDriver),
        // CH9102 (usbser, not the table's) and a keyboard: not adapters here
        node("USB\\VID_1A86&PID_55D4\\C3", "USB\\ROOT_HUB30\\1", "COM7"),
        node("HID\\VID_046D&PID_C31C\\1", "USB\\ROOT_HUB30\\1", ""),
        // the motherboard's port
        node("ACPI\\PNP0501\\1", "ACPI\\PNP0A08\\0", "COM1"),
    };
    // Each adapter is flattened to "family ids port", with "-" for no port, so that one comparison
    // checks the number, the order and the contents.
    QStringList found;
    for (const UsbSerialAdapter& a : UsbSerialAdapters(tree))
        found << QStringLiteral("%1 %2 %3")
                     .arg(FamilyName(a.family), UsbIdText(a.vendorId, a.productId),
                          a.node.comName.isEmpty() ? QStringLiteral("-") : a.node.comName);
    // Nine devices come down to four adapters, in the tree's order. The FTDI USB device gives way
    // to its FTDIBUS child, whose parent id matches although its case differs; the CP2105's
    // composite device gives way to its two interfaces. The PL2303 has no child and stands for
    // itself without a port. Vendor and product ids come out in lowercase whatever the case in the
    // tree.
    EXPECT_EQ(found, (QStringList{"FTDI 0403:6001 COM3", "CP210x 10c4:ea70 COM5", "CP210x 10c4:ea70 COM6",
                                  "PL2303 067b:23a3 -"}));
    // The name is looked up without regard to case. The check for null comes first because the
    // next line dereferences the result for the same port.
    ASSERT_NE(PortNode(tree, "com1"), nullptr);
    // COM1 hangs on ACPI, not on USB, and so is the computer's own; COM3, on FTDI's bus, is not.
    EXPECT_TRUE(IsBuiltInPort(*PortNode(tree, "COM1")));
    EXPECT_FALSE(IsBuiltInPort(*PortNode(tree, "COM3")));
    // A port no device carries gives nullptr, so a caller has to test the result before using it.
    EXPECT_EQ(PortNode(tree, "COM9"), nullptr);
}

// Sets up one adapter per row by hand and checks how ids, problem code and COM name together
// decide the kind of problem, the description and the advice.
TEST(DeviceTree, ProblemCodesAndTheirFixes) {
    const struct {
        quint16 vid, pid;
        int problem;
        // Matters when the code is 0: the CH340 with COM3 is working (None), while the FTDI with
        // code 0 and no COM name is NoPort, a device that started but gave no port.
        const char* com;
        // Several codes may share a kind: 48 and 52 are both DriverBlocked. Code 43, which has no
        // kind of its own, falls under Other.
        AdapterProblem kind;
        const char* state;  // a part of doctor's line
        const char* action; // a part of its "do:" line
    } cases[] = {
        {0x1a86, 0x7523, 0, "COM3", AdapterProblem::None, "", ""},
        {0x1a86, 0x7523, 28, "", AdapterProblem::NoDriver, "(code 28)", "from www.wch.cn (CH341SER)"},
        {0x0403, 0x6015, 28, "", AdapterProblem::NoDriver, "(code 28)", "from www.ftdichip.com (VCP Drivers)"},
        {0x10c4, 0xea60, 28, "", AdapterProblem::NoDriver, "(code 28)", "from www.silabs.com"},
        // Code 10 is the old-PL2303 case only for Prolific's ids.
        {0x067b, 0x2303, 10, "COM3", AdapterProblem::CannotStart, "(code 10", "Prolific's own site"},
        {0x1a86, 0x7523, 10, "COM3", AdapterProblem::CannotStart, "(code 10", "install the CH340/CH341 driver"},
        {0x10c4, 0xea60, 22, "COM4", AdapterProblem::Disabled, "down arrow (code 22)", "Enable device"},
        {0x0403, 0x6001, 48, "", AdapterProblem::DriverBlocked, "(code 48)", "Windows blocks the driver"},
        {0x0403, 0x6001, 52, "", AdapterProblem::DriverBlocked, "(code 52)", "Windows blocks the driver"},
        {0x067b, 0x23a3, 43, "", AdapterProblem::Other, "does not work", "www.prolific.com.tw anew"},
        {0x0403, 0x6001, 0, "", AdapterProblem::NoPort, "works but has no COM port", "from www.ftdichip.com"},
    };
    for (const auto& c : cases) {
        // Shows the problem code in a failure message; the rows with the same code are told apart
        // by the texts printed with the checks.
        SCOPED_TRACE(c.problem);
        UsbSerialAdapter a;
        a.vendorId = c.vid;
        a.productId = c.pid;
        // The family comes from the ids, as it would for a real device, and it steers the advice:
        // code 10 on 067b:2303 points to Prolific's own site, while the same code on 1a86:7523
        // says to install the CH340/CH341 driver.
        a.family = FamilyOfIds(c.vid, c.pid);
        a.node.name = QStringLiteral("Some Name");
        a.node.comName = QString::fromLatin1(c.com);
        a.node.problem = c.problem;
        EXPECT_EQ(a.Problem(), c.kind);
        // Looks for a telling part and not the whole line, since the full wording is pinned by the
        // fixture cases.
        EXPECT_TRUE(AdapterStateText(a).contains(QString::fromUtf8(c.state))) << AdapterStateText(a).toStdString();
        EXPECT_TRUE(AdapterAction(a).contains(QString::fromUtf8(c.action))) << AdapterAction(a).toStdString();
        // An empty cause is how a working adapter says it has nothing to explain, so the two must
        // agree in both directions.
        EXPECT_EQ(AdapterCause(a, Language::Chinese).isEmpty(), a.Working());
        if (!a.Working()) {
            // The sentence opens with the device's name as Device Manager shows it, then a space,
            // so that the user can find the entry.
            EXPECT_TRUE(AdapterCause(a, Language::Chinese).startsWith("Some Name ")) << AdapterCause(a).toStdString();
        }
    }
}

// Goes from no tree at all, through a tree whose list failed, to one with a single property
// missing. What could not be read must be named each time, and no conclusion may be drawn from
// what is not in the list.
TEST(DeviceTree, WhatCouldNotBeReadIsSaidAndNotTakenForAbsence) {
    // A new, empty folder, so none.json cannot exist there.
    QTemporaryDir dir;
    const DeviceTree missing = LoadDeviceTree(dir.filePath("none.json"));
    EXPECT_FALSE(missing.listed);
    ASSERT_EQ(missing.unread.size(), 1);
    // The message has to name the file, or nobody could tell which fixture failed to load.
    EXPECT_TRUE(missing.unread[0].contains("none.json")) << missing.unread[0].toStdString();

    // A tree whose list could not be read says nothing about adapters that are not there.
    DeviceTree unlisted;
    unlisted.unread << QStringLiteral("the list of USB devices (Windows error 13)");
    // No ports and no devices, just as with the no-adapter fixture; what differs is that the list
    // was not read, and the texts below have to show it.
    const SystemFacts facts = GatherWindowsFacts({}, unlisted);
    const QList<Finding> findings = Diagnose(facts);
    const QStringList text = DoctorText(findings, DoctorExitCode(facts, findings));
    // contains() on a list looks for an equal element, so this is the complete line, with the
    // unread entry set in brackets.
    EXPECT_TRUE(text.contains("note: Windows' device tree could not be read (the list of USB devices (Windows error "
                              "13)): whether an adapter lacks its driver is not known here"))
        << text.join('\n').toStdString();
    // The exit code does not depend on the tree here: no port was found, and no broken adapter is
    // known that would make it kDoctorBlocked.
    EXPECT_EQ(DoctorExitCode(facts, findings), kDoctorNoPort);
    // The no-adapter fixture gives a sentence that says no cable is plugged in. That cannot be
    // claimed here, so the general one is given, which asks for both the cable and the driver.
    EXPECT_EQ(CauseText(SearchFoundNothing(unlisted), Language::Chinese, unlisted),
              U("电脑上没有串口：请插好 USB 串口线，并确认已装好驱动"));

    // Listed, with a property missing here and there: said, and the rest stands.
    DeviceTree partly = Fixture("no-driver");
    // Added to a tree that was read well, so listed stays true and the fixture's adapter without a
    // driver is still there.
    partly.unread << QStringLiteral("the state of USB\\VID_0403&PID_6001\\A1 (configuration manager error 13)");
    const SystemFacts partlyFacts = GatherWindowsFacts({}, partly);
    // The status is passed in directly, being the one no-driver is known to give; this part is
    // about the note.
    const QStringList partlyText = DoctorText(Diagnose(partlyFacts), kDoctorBlocked);
    EXPECT_TRUE(partlyText.contains("note: of Windows' device tree, these could not be read: the state of "
                                    "USB\\VID_0403&PID_6001\\A1 (configuration manager error 13)"))
        << partlyText.join('\n').toStdString();
    // Joined first because the code stands in the middle of a line, where the list's contains()
    // would not find it. It shows that the adapter is still diagnosed in spite of the gap.
    EXPECT_TRUE(partlyText.join('\n').contains("(code 28)"));
}

#ifdef Q_OS_WIN
// This Windows's own tree (under wine: wine's), read for real: it is read or says what it could not
// read, and the ports merged with it are the ones the programs list.
TEST(DeviceTree, TheRealReaderReadsThisWindows) {
    const DeviceTree tree = ReadDeviceTree();
    // Tells a tree read from this Windows from one loaded from a file.
    EXPECT_FALSE(tree.fixture);
    // How many devices there are depends on the machine, so none at all is accepted; an unlisted
    // tree that gives no reason is not.
    EXPECT_TRUE(tree.listed || !tree.unread.isEmpty());
    for (const DeviceNode& node : tree.nodes)
        EXPECT_FALSE(node.instanceId.isEmpty());
    // The ports are read by a separate call, not taken from the tree, and then merged with it.
    const QList<PortRecord> records = SystemPortRecords();
    const SystemFacts facts = GatherWindowsFacts(records, tree);
    // Merging adds details to a port but neither drops a record nor invents one.
    ASSERT_EQ(facts.ports.size(), records.size());
    QSet<QString> listed;
    for (const QSerialPortInfo& info : SystemSerialPorts())
        listed.insert(info.portName());
    // Checked in one direction: a port in the facts must be among those listed, and a record
    // without a path is passed over.
    for (const PortFacts& port : facts.ports) {
        if (!port.record.path.isEmpty()) {
            EXPECT_TRUE(listed.contains(port.record.path)) << port.record.path.toStdString();
        }
    }
    const QStringList lines = PortsText(facts);
    // Holds on a machine without a single port too, since PortsText then gives its sentence about
    // finding no adapter.
    EXPECT_FALSE(lines.isEmpty());
}
#endif

} // namespace
