// SPDX-License-Identifier: Apache-2.0
// Port facts read from small /proc, /sys and udev trees written here, never this machine's: the
// adapter family, permission, holders, ModemManager's and brltty's processes, adapters without a
// port; and what doctor makes of such a system.

#include "cli/JsonEvents.h"
#include "sysinfo/Doctor.h"
#include "sysinfo/PortFacts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <map>

#include <sys/stat.h>
#include <unistd.h>

using namespace waypatch;

namespace {

// A folder of files and symbolic links, standing in for /proc, /sys and /run/udev/data.
class Tree {
public:
    QString Root() const { return m_dir.path(); }
    QString Path(const QString& relative) const { return m_dir.filePath(relative); }

    void File(const QString& relative, const QByteArray& content) {
        QDir().mkpath(QFileInfo(Path(relative)).path());
        QFile file(Path(relative));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    void Link(const QString& relative, const QString& target) {
        QDir().mkpath(QFileInfo(Path(relative)).path());
        ASSERT_TRUE(QFile::link(target, Path(relative))) << relative.toStdString();
    }
    void Dir(const QString& relative) { QDir().mkpath(Path(relative)); }

private:
    QTemporaryDir m_dir;
};

PortRecord Usb(const QString& path, quint16 vid, quint16 pid, const QString& maker = {}, const QString& product = {},
               const QString& serial = {}) {
    return PortRecord{path, true, vid, pid, maker, product, serial};
}

PortRecord Plain(const QString& path) {
    return PortRecord{path, false, 0, 0, {}, {}, {}};
}

DeviceFile Present(const QString& path, int accessErrno = 0, const QString& group = QStringLiteral("dialout")) {
    DeviceFile f;
    f.exists = true;
    f.canonicalPath = path;
    f.accessErrno = accessErrno;
    f.group = group;
    f.groupMayReadWrite = true;
    return f;
}

// A workstation with five adapters, a 16550 port and a few processes:
//   COM1 ttyUSB0 FTDI 0403:6001, free, marked ID_MM_DEVICE_IGNORE by udev
//   COM2 ttyUSB1 CH340 1a86:7523, no permission
//   COM3 ttyACM0 2341:0043 (not in the table, cdc_acm), held by ModemManager
//   COM4 an empty WAYPATCH_PORTS entry
//   COM5 ttyS4, held twice by minicom
//   COM6 ttyUSB7, gone
//   COM7 ttyUSB2 9999:0001 behind the pl2303 driver
//   USB 1-2: a 1a86:7523 adapter whose interface has no tty (taken by brltty)
class Workstation : public ::testing::Test {
protected:
    void SetUp() override {
        auto tty = [&](const QString& name, const QString& number, const QString& driver) {
            t.File("sys/class/tty/" + name + "/dev", number.toUtf8() + "\n");
            t.Link("sys/class/tty/" + name + "/device/driver", t.Path("sys/bus/usb-serial/drivers/" + driver));
        };
        tty("ttyUSB0", "188:0", "ftdi_sio");
        tty("ttyUSB1", "188:1", "ch341-uart");
        tty("ttyACM0", "166:0", "cdc_acm");
        tty("ttyUSB2", "188:2", "pl2303");
        t.File("sys/class/tty/ttyS4/dev", "4:68\n");
        t.File("udev/c188:0", "S:serial/by-id/usb-FTDI\nE:ID_MM_DEVICE_IGNORE=1\nE:ID_VENDOR=FTDI\n");
        t.File("udev/c166:0", "E:ID_VENDOR=Arduino\nE:ID_MM_CANDIDATE=1\n");
        // c188:1 and c188:2 have no record: unknown whether ModemManager stays away.

        t.File("proc/100/comm", "ModemManager\n");
        t.Link("proc/100/fd/7", "/dev/ttyACM0");
        t.Link("proc/100/fd/8", "socket:[4242]");
        t.File("proc/200/comm", "minicom\n");
        t.Link("proc/200/fd/3", "/dev/ttyS4");
        t.Link("proc/200/fd/4", "/dev/ttyS4");
        t.Link("proc/200/fd/5", "/dev/ttyS40");
        t.File("proc/300/comm", "brltty\n");
        t.Link("proc/300/fd/0", "/dev/null");
        t.File("proc/400/comm", "sshd\n");
        t.File("proc/400/fd", ""); // its open files may not be listed
        t.Dir("proc/sys/kernel");
        t.Link("proc/self", t.Path("proc/100"));

        auto usbDevice = [&](const QString& name, const QByteArray& vid, const QByteArray& pid,
                             const QByteArray& product) {
            t.File("sys/bus/usb/devices/" + name + "/idVendor", vid + "\n");
            t.File("sys/bus/usb/devices/" + name + "/idProduct", pid + "\n");
            t.File("sys/bus/usb/devices/" + name + "/product", product + "\n");
        };
        usbDevice("usb1", "1d6b", "0002", "xHCI Host Controller");
        usbDevice("1-1", "0403", "6001", "FT232R USB UART");
        t.Dir("sys/bus/usb/devices/1-1:1.0/ttyUSB0");
        usbDevice("1-2", "1a86", "7523", "USB2.0-Serial");
        t.Dir("sys/bus/usb/devices/1-2:1.0/ep_82"); // interface without a driver: no tty
        usbDevice("1-3", "10c4", "ea60", "CP2102N");
        t.Dir("sys/bus/usb/devices/1-3:1.0/tty/ttyACM1"); // cdc-acm style
        usbDevice("1-4", "2341", "0043", "Uno");          // not an adapter of the table

        records = {
            Usb("/dev/ttyUSB0", 0x0403, 0x6001, "FTDI", "FT232R USB UART", "A10K1234"),
            Usb("/dev/ttyUSB1", 0x1a86, 0x7523, {}, "USB2.0-Serial"),
            Usb("/dev/ttyACM0", 0x2341, 0x0043, "Arduino (www.arduino.cc)"),
            Plain({}),
            Plain("/dev/ttyS4"),
            Plain("/dev/ttyUSB7"),
            Usb("/dev/ttyUSB2", 0x9999, 0x0001),
        };
        files = {
            {"/dev/ttyUSB0", Present("/dev/ttyUSB0")}, {"/dev/ttyUSB1", Present("/dev/ttyUSB1", EACCES)},
            {"/dev/ttyACM0", Present("/dev/ttyACM0")}, {"/dev/ttyS4", Present("/dev/ttyS4")},
            {"/dev/ttyUSB2", Present("/dev/ttyUSB2")},
        };
    }

    SystemFacts Gather() const {
        SystemRoots roots;
        roots.proc = t.Path("proc");
        roots.sys = t.Path("sys");
        roots.udevData = t.Path("udev");
        return GatherFacts(records, roots, [this](const QString& path) {
            const auto it = files.find(path);
            if (it != files.end())
                return it->second;
            DeviceFile missing;
            missing.canonicalPath = path;
            return missing;
        });
    }

    Tree t;
    QList<PortRecord> records;
    std::map<QString, DeviceFile> files;
};

TEST_F(Workstation, EachPortInComOrderWithItsAdapterStateAndHolders) {
    const SystemFacts facts = Gather();
    struct Expect {
        int com;
        PortState state;
        AdapterFamily family;
        const char* driver;
        QList<qint64> holders;
        std::optional<bool> mmIgnored;
    };
    using S = PortState;
    using F = AdapterFamily;
    const Expect expected[] = {
        {1, S::Free, F::Ftdi, "ftdi_sio", {}, true},
        {2, S::NoPermission, F::Ch34x, "ch341-uart", {}, std::nullopt},
        {3, S::InUse, F::OtherUsb, "cdc_acm", {100}, false},
        {4, S::Missing, F::None, "", {}, std::nullopt},
        {5, S::InUse, F::None, "", {200}, std::nullopt},
        {6, S::Missing, F::None, "", {}, std::nullopt},
        {7, S::Free, F::Pl2303, "pl2303", {}, std::nullopt},
    };
    ASSERT_EQ(facts.ports.size(), std::size(expected));
    for (const Expect& e : expected) {
        const PortFacts& port = facts.ports[e.com - 1];
        SCOPED_TRACE(e.com);
        EXPECT_EQ(port.com, e.com);
        EXPECT_EQ(port.state, e.state);
        EXPECT_EQ(port.family, e.family);
        EXPECT_EQ(port.driver, QString::fromLatin1(e.driver));
        QList<qint64> pids;
        for (const ProcessRef& p : port.holders)
            pids << p.pid;
        EXPECT_EQ(pids, e.holders);
        EXPECT_EQ(port.mmIgnored, e.mmIgnored);
    }
    EXPECT_EQ(facts.ports[4].holders.value(0).name, "minicom");
}

TEST_F(Workstation, FindsTheGrabbersTheHiddenProcessesAndTheAdapterWithoutAPort) {
    const SystemFacts facts = Gather();
    ASSERT_EQ(facts.modemManager.size(), 1);
    EXPECT_EQ(facts.modemManager[0].pid, 100);
    ASSERT_EQ(facts.brltty.size(), 1);
    EXPECT_EQ(facts.brltty[0].pid, 300);
    EXPECT_EQ(facts.hiddenProcesses, 1);
    ASSERT_EQ(facts.portlessAdapters.size(), 1);
    EXPECT_EQ(facts.portlessAdapters[0].usbName, "1-2");
    EXPECT_EQ(UsbIdText(facts.portlessAdapters[0].vendorId, facts.portlessAdapters[0].productId), "1a86:7523");
    EXPECT_EQ(facts.portlessAdapters[0].product, "USB2.0-Serial");
}

TEST_F(Workstation, PortsLinesShowPathAdapterAndStateWithTheFix) {
    const QStringList lines = PortsText(Gather());
    ASSERT_EQ(lines.size(), 7);
    EXPECT_EQ(lines[0],
              R"(COM1 /dev/ttyUSB0 FTDI 0403:6001 maker "FTDI" product "FT232R USB UART" serial "A10K1234": free)");
    EXPECT_EQ(lines[1], R"(COM2 /dev/ttyUSB1 CH340/CH341 1a86:7523 product "USB2.0-Serial": no permission )"
                        R"((group dialout): sudo usermod -aG dialout $USER, then log out and in again)");
    EXPECT_EQ(lines[2], R"-(COM3 /dev/ttyACM0 USB 2341:0043 maker "Arduino (www.arduino.cc)": in use by 100 )-"
                        "ModemManager");
    EXPECT_EQ(lines[3], "COM4 (no port)");
    EXPECT_EQ(lines[4], "COM5 /dev/ttyS4: in use by 200 minicom");
    EXPECT_EQ(lines[5], "COM6 /dev/ttyUSB7: missing");
    EXPECT_EQ(lines[6], "COM7 /dev/ttyUSB2 PL2303 9999:0001: free");
}

TEST_F(Workstation, DoctorBlocksAndSaysWhatToDoForEachFinding) {
    const SystemFacts facts = Gather();
    const QList<Finding> findings = Diagnose(facts);
    auto find = [&](const QString& start) -> const Finding* {
        for (const Finding& f : findings)
            if (f.what.startsWith(start))
                return &f;
        return nullptr;
    };
    struct Expect {
        const char* start;
        Severity severity;
        const char* action; // a part of the "do:" line
    };
    const Expect expected[] = {
        {"COM1 /dev/ttyUSB0 FTDI 0403:6001", Severity::Ok, "nothing"},
        {"COM2 /dev/ttyUSB1 CH340/CH341", Severity::Problem, "sudo usermod -aG dialout $USER"},
        {"COM3 /dev/ttyACM0", Severity::Problem, "ModemManager is probing it"},
        {"COM5 /dev/ttyS4: in use by 200 minicom", Severity::Problem, "kill 200"},
        {"COM6 /dev/ttyUSB7: the device does not exist", Severity::Warning, "WAYPATCH_PORTS"},
        {"COM7 /dev/ttyUSB2 PL2303", Severity::Ok, "nothing"},
        {"ModemManager (100 ModemManager) is running", Severity::Warning, "install the udev rule 60-waypatch.rules"},
        {"brltty (300 brltty) is running", Severity::Warning, "sudo apt-get remove brltty"},
        {"USB device 1-2, CH340/CH341 adapter 1a86:7523", Severity::Problem, "sudo apt-get remove brltty"},
        {"the open files of 1 processes", Severity::Note, "sudo waypatch-cli doctor"},
    };
    EXPECT_EQ(findings.size(), std::size(expected));
    for (const Expect& e : expected) {
        SCOPED_TRACE(e.start);
        const Finding* f = find(QString::fromUtf8(e.start));
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->severity, e.severity);
        EXPECT_TRUE(f->action.contains(QString::fromUtf8(e.action))) << f->action.toStdString();
    }
    EXPECT_EQ(find("COM4"), nullptr); // an empty entry is no port to diagnose

    // ModemManager would probe the USB ports udev does not mark, not COM1 which it does.
    const QString mm = find("ModemManager")->what;
    EXPECT_TRUE(mm.contains("COM2, COM3, COM7 are not marked")) << mm.toStdString();
    // brltty claims the FTDI and the CH340 ids, not the unknown ones.
    const QString brltty = find("brltty")->what;
    EXPECT_TRUE(brltty.contains("COM1 (0403:6001), COM2 (1a86:7523)")) << brltty.toStdString();
    EXPECT_FALSE(brltty.contains("COM7"));

    EXPECT_EQ(DoctorExitCode(facts, findings), kDoctorBlocked);
    const QStringList text = DoctorText(findings, kDoctorBlocked);
    ASSERT_EQ(text.size(), 2 * findings.size() + 1);
    for (int i = 0; i < findings.size(); ++i)
        EXPECT_TRUE(text[2 * i + 1].startsWith("  do: ")) << text[2 * i + 1].toStdString();
    EXPECT_EQ(text.last(), "doctor: an upgrade is blocked (4 problem(s), 3 warning(s))");
}

TEST_F(Workstation, WithoutGrabbersOrBlockersDoctorIsClear) {
    QDir(t.Path("proc/100")).removeRecursively();
    QDir(t.Path("proc/200")).removeRecursively();
    QDir(t.Path("proc/300")).removeRecursively();
    QDir(t.Path("sys/bus/usb/devices/1-2")).removeRecursively();
    files["/dev/ttyUSB1"].accessErrno = 0;
    const SystemFacts facts = Gather();
    const QList<Finding> findings = Diagnose(facts);
    for (const Finding& f : findings)
        EXPECT_NE(f.severity, Severity::Problem) << f.what.toStdString();
    EXPECT_EQ(DoctorExitCode(facts, findings), kDoctorClear);
}

TEST_F(Workstation, AnAdapterWithoutAPortAndNoBrlttyIsADriverMatter) {
    QDir(t.Path("proc/300")).removeRecursively();
    const QList<Finding> findings = Diagnose(Gather());
    const auto it = std::find_if(findings.begin(), findings.end(),
                                 [](const Finding& f) { return f.what.startsWith("USB device 1-2"); });
    ASSERT_NE(it, findings.end());
    EXPECT_TRUE(it->what.endsWith("no driver has taken it"));
    EXPECT_TRUE(it->action.contains("dmesg"));
}

TEST(PortFacts, AdapterFamilyByIdsAndByDriver) {
    EXPECT_EQ(FamilyOfIds(0x0403, 0x6001), AdapterFamily::Ftdi);
    EXPECT_EQ(FamilyOfIds(0x0403, 0x6015), AdapterFamily::Ftdi);
    EXPECT_EQ(FamilyOfIds(0x1a86, 0x7523), AdapterFamily::Ch34x);
    EXPECT_EQ(FamilyOfIds(0x1a86, 0x5523), AdapterFamily::Ch34x);
    EXPECT_EQ(FamilyOfIds(0x10c4, 0xea60), AdapterFamily::Cp210x);
    EXPECT_EQ(FamilyOfIds(0x067b, 0x2303), AdapterFamily::Pl2303);
    EXPECT_EQ(FamilyOfIds(0x067b, 0x23a3), AdapterFamily::Pl2303);
    EXPECT_EQ(FamilyOfIds(0x1a86, 0x55d4), AdapterFamily::None); // CH9102: cdc-acm, not ch341
    EXPECT_EQ(FamilyOfIds(0x6001, 0x0403), AdapterFamily::None); // VID and PID the other way round
    EXPECT_EQ(FamilyOfDriver("ftdi_sio"), AdapterFamily::Ftdi);
    EXPECT_EQ(FamilyOfDriver("ch341-uart"), AdapterFamily::Ch34x);
    EXPECT_EQ(FamilyOfDriver("cp210x"), AdapterFamily::Cp210x);
    EXPECT_EQ(FamilyOfDriver("pl2303"), AdapterFamily::Pl2303);
    EXPECT_EQ(FamilyOfDriver("cdc_acm"), AdapterFamily::None);
    EXPECT_EQ(UsbIdText(0x10c4, 0xea60), "10c4:ea60");
}

TEST(PortFacts, PermissionFixNamesTheGroupAndTheRightStep) {
    struct Case {
        const char* group;
        bool groupMayReadWrite;
        bool sessionHasGroup;
        bool userListed;
        const char* fix;
    };
    const Case cases[] = {
        {"dialout", true, false, false, "sudo usermod -aG dialout $USER, then log out and in again"},
        {"uucp", true, false, false, "sudo usermod -aG uucp $USER, then log out and in again"},
        {"dialout", true, false, true,
         "you were added to group dialout after this login began: log out and in again (or run newgrp dialout in "
         "this shell)"},
        {"dialout", false, false, false,
         "its group dialout may not read and write it either: sudo chmod g+rw "
         "/dev/ttyUSB0"},
        {"dialout", true, true, true,
         "you are in group dialout and still refused: look at the access list with "
         "getfacl /dev/ttyUSB0"},
    };
    for (const Case& c : cases) {
        DeviceFile f = Present("/dev/ttyUSB0", EACCES, QString::fromLatin1(c.group));
        f.groupMayReadWrite = c.groupMayReadWrite;
        f.sessionHasGroup = c.sessionHasGroup;
        f.userListedInGroup = c.userListed;
        EXPECT_EQ(PermissionFix(f), QString::fromUtf8(c.fix));
    }
    for (const char* group : {"root", ""}) {
        const QString fix = PermissionFix(Present("/dev/ttyS0", EACCES, QString::fromLatin1(group)));
        EXPECT_TRUE(fix.startsWith("only root may open /dev/ttyS0")) << fix.toStdString();
        EXPECT_FALSE(fix.contains("usermod"));
    }
}

TEST(PortFacts, ReadDeviceFileFollowsLinksAndReadsGroupAndMode) {
    QTemporaryDir dir;
    const QString device = dir.filePath("ttyFAKE0");
    QFile file(device);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    ASSERT_EQ(::chmod(QFile::encodeName(device).constData(), 0660), 0);
    const QString link = dir.filePath("by-id-link");
    ASSERT_TRUE(QFile::link(device, link));

    const DeviceFile f = ReadDeviceFile(link);
    EXPECT_TRUE(f.exists);
    EXPECT_EQ(f.canonicalPath, QFileInfo(device).canonicalFilePath());
    EXPECT_EQ(f.accessErrno, 0);
    EXPECT_TRUE(f.groupMayReadWrite);
    EXPECT_TRUE(f.sessionHasGroup); // created with this process's group
    EXPECT_FALSE(f.group.isEmpty());

    ASSERT_EQ(::chmod(QFile::encodeName(device).constData(), 0600), 0);
    EXPECT_FALSE(ReadDeviceFile(device).groupMayReadWrite);

    const DeviceFile gone = ReadDeviceFile(dir.filePath("ttyNONE"));
    EXPECT_FALSE(gone.exists);
    EXPECT_EQ(gone.canonicalPath, dir.filePath("ttyNONE"));
}

// The udev rule and the AppStream modalias list name the same adapters as the table doctor uses.
TEST(PortFacts, UdevRuleAndMetainfoListTheKnownAdapters) {
    QSet<QString> table;
    for (const KnownAdapter& a : KnownAdapters())
        table.insert(UsbIdText(a.vendorId, a.productId));

    QFile rules(QStringLiteral(WAYPATCH_SOURCE_DIR "/res/60-waypatch.rules"));
    ASSERT_TRUE(rules.open(QIODevice::ReadOnly));
    const QString ruleText = QString::fromUtf8(rules.readAll());
    QSet<QString> inRules;
    static const QRegularExpression rulePair(
        QStringLiteral(R"re(ATTRS\{idVendor\}=="([0-9a-f]{4})", ATTRS\{idProduct\}=="([0-9a-f]{4})")re"));
    for (auto m = rulePair.globalMatch(ruleText); m.hasNext();) {
        const auto match = m.next();
        inRules.insert(match.captured(1) + ':' + match.captured(2));
    }
    EXPECT_EQ(inRules, table);
    // Every adapter line gives access and keeps ModemManager away.
    for (const QString& line : ruleText.split('\n')) {
        if (!line.contains("idVendor"))
            continue;
        EXPECT_TRUE(line.contains(R"(GOTO="waypatch_adapter")")) << line.toStdString();
    }
    EXPECT_TRUE(ruleText.contains(R"(TAG+="uaccess")"));
    EXPECT_TRUE(ruleText.contains(R"(ENV{ID_MM_DEVICE_IGNORE}="1")"));

    QFile metainfo(QStringLiteral(WAYPATCH_SOURCE_DIR "/res/org.waypatch.Waypatch.metainfo.xml"));
    ASSERT_TRUE(metainfo.open(QIODevice::ReadOnly));
    QSet<QString> inMetainfo;
    static const QRegularExpression modalias(QStringLiteral(R"(<modalias>usb:v([0-9A-F]{4})p([0-9A-F]{4})d\*</)"));
    for (auto m = modalias.globalMatch(QString::fromUtf8(metainfo.readAll())); m.hasNext();) {
        const auto match = m.next();
        inMetainfo.insert(match.captured(1).toLower() + ':' + match.captured(2).toLower());
    }
    EXPECT_EQ(inMetainfo, table);
}

} // namespace
