// SPDX-License-Identifier: Apache-2.0
// The command line of waypatch-cli, the causes it gives for packages it cannot use, and the
// station's rules for ports that come and go, without a process or a port.

#include "PackageFile.h"
#include "cli/CommandLine.h"
#include "station/PortPresence.h"
#include "sysinfo/Causes.h"
#include "sysinfo/PortList.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <map>

using namespace waypatch;

TEST(CommandLine, OptionsBeforeOrAfterTheCommandAndPortsInOrder) {
    const struct {
        QStringList args;
        QString command, package;
        QStringList ports;
        bool json, watch;
        QString record;
    } cases[] = {
        {{"upgrade", "a.dat"}, "upgrade", "a.dat", {}, false, false, {}},
        {{"-p", "COM3", "upgrade", "a.dat", "--port", "/dev/ttyUSB1"},
         "upgrade",
         "a.dat",
         {"COM3", "/dev/ttyUSB1"},
         false,
         false,
         {}},
        {{"upgrade", "--port=/dev/x", "-p/dev/y", "a.dat", "--json"},
         "upgrade",
         "a.dat",
         {"/dev/x", "/dev/y"},
         true,
         false,
         {}},
        {{"station", "a.dat", "--watch", "--record", "r.jsonl", "-p", "/dev/z"},
         "station",
         "a.dat",
         {"/dev/z"},
         false,
         true,
         "r.jsonl"},
        {{"station", "--record=r", "--", "-odd.dat"}, "station", "-odd.dat", {}, false, false, "r"},
        {{"ports", "--json", "-p", "/dev/x"}, "ports", {}, {"/dev/x"}, true, false, {}},
    };
    for (const auto& c : cases) {
        const CommandLine line = ParseCommandLine(c.args);
        const std::string what = c.args.join(' ').toStdString();
        EXPECT_TRUE(line.error.isEmpty()) << what << ": " << line.error.toStdString();
        EXPECT_EQ(line.command, c.command) << what;
        EXPECT_EQ(line.package, c.package) << what;
        EXPECT_EQ(line.ports, c.ports) << what;
        EXPECT_EQ(line.json, c.json) << what;
        EXPECT_EQ(line.watch, c.watch) << what;
        EXPECT_EQ(line.record, c.record) << what;
    }
    // pack's --version is the package's, wherever the options that take a value stand.
    for (const QStringList& args :
         {QStringList{"pack", "--version", "V300", "-o", "x.dat", "--gps", "g.bin"},
          QStringList{"--lang", "zh_CN", "pack", "--version", "V300", "-o", "x.dat", "--gps", "g.bin"},
          QStringList{"-o", "x.dat", "pack", "--gps", "g.bin", "--version", "V300"}}) {
        const CommandLine line = ParseCommandLine(args);
        const std::string what = args.join(' ').toStdString();
        EXPECT_TRUE(line.error.isEmpty()) << what << ": " << line.error.toStdString();
        EXPECT_EQ(line.command, QStringLiteral("pack")) << what;
        EXPECT_EQ(line.packVersion, QStringLiteral("V300")) << what;
        EXPECT_FALSE(line.version) << what;
    }
    EXPECT_TRUE(ParseCommandLine({"--lang", "en", "--version"}).version);
    EXPECT_TRUE(ParseCommandLine({"upgrade", "a.dat", "--help"}).help);
    EXPECT_TRUE(ParseCommandLine({"--version"}).version);
    EXPECT_TRUE(ParseCommandLine({"help"}).help);
}

TEST(CommandLine, WrongLinesSayWhatIsWrong) {
    const struct {
        QStringList args;
        const char* error;
    } cases[] = {
        {{}, "a command is needed"},
        {{"flash", "a.dat"}, "unknown command: flash"},
        {{"upgrade"}, "upgrade takes one package file"},
        {{"upgrade", "a.dat", "b.dat"}, "upgrade takes one package file"},
        {{"upgrade", "a.dat", "-p"}, "-p needs a value"},
        {{"upgrade", "a.dat", "--port="}, "--port needs a port"},
        {{"upgrade", "a.dat", "--watch"}, "upgrade does not take --watch"},
        {{"info", "a.dat", "-p", "COM1"}, "info does not take --port"},
        {{"doctor", "--json"}, "doctor does not take --json"},
        {{"ports", "x"}, "ports takes no file: x"},
        {{"station", "a.dat", "--frobnicate"}, "unknown option: --frobnicate"},
        {{"--version", "upgrade", "a.dat"}, "--version"}, // --version stands alone
    };
    for (const auto& c : cases) {
        const CommandLine line = ParseCommandLine(c.args);
        EXPECT_TRUE(line.error.contains(QLatin1String(c.error)) ||
                    (QLatin1String(c.error) == "--version" && !line.version))
            << c.args.join(' ').toStdString() << " -> " << line.error.toStdString();
    }
    // One upgrade scans at most 20 ports; the station runs a device on each of up to 64.
    const auto withPorts = [](const char* command, int n) {
        QStringList words{QString::fromLatin1(command), "a.dat"};
        for (int i = 0; i < n; ++i)
            words << "-p" << QStringLiteral("/dev/x%1").arg(i);
        return ParseCommandLine(words).error;
    };
    EXPECT_TRUE(withPorts("upgrade", 20).isEmpty());
    EXPECT_TRUE(withPorts("upgrade", 21).contains("at most 20 ports"));
    EXPECT_TRUE(withPorts("station", 32).isEmpty());
    EXPECT_TRUE(withPorts("station", 64).isEmpty());
    EXPECT_TRUE(withPorts("station", 65).contains("at most 64 ports"));
}

TEST(CommandLine, ComNumbersNameThePortsOfTheReplacedList) {
    const QStringList numbered{"/dev/ttyUSB0", "", "/dev/ttyS0"};
    QString error;
#ifdef Q_OS_WIN
    // On Windows COMn is the port the system calls COMn, whatever the list.
    EXPECT_EQ(ResolvePorts({"com3", "COM2", "\\\\.\\COM12"}, numbered, &error),
              (QStringList{"COM3", "COM2", "\\\\.\\COM12"}));
    return;
#endif
    EXPECT_EQ(ResolvePorts({"com3", "/dev/pts/9", "COM1"}, numbered, &error),
              (QStringList{"/dev/ttyS0", "/dev/pts/9", "/dev/ttyUSB0"}));
    EXPECT_EQ(ResolvePorts({"COM2"}, numbered, &error), std::nullopt); // an empty entry
    EXPECT_TRUE(error.startsWith("COM2: there is no such port"));
    EXPECT_EQ(ResolvePorts({"COM4"}, numbered, &error), std::nullopt);
    EXPECT_EQ(ResolvePorts({"COM0", "COMX"}, numbered, &error), (QStringList{"COM0", "COMX"})); // paths
}

TEST(PackageCause, NamesEachSectionOfADamagedHeader) {
    const struct {
        HeaderFields fields;
        QString cause; // after "the header cannot be right: "
    } cases[] = {
        {{"V1", 20, 0xFFFFFFFF, 0x80000000u, 0}, "program data at offset 20, 2147483648 bytes, reaches past 2^31"},
        {{"V1", 0x80000000u, 0xFFFFFFFF, 0, 0}, "program data at offset 2147483648, 0 bytes, reaches past 2^31"},
        {{"V1", 0xFFFFFFFF, 100, 0xFFFFFFFF, 0x7FFFFFA0},
         "GPS data at offset 100, 2147483552 bytes, reaches past 2^31"},
        {{"V1", 20, 0xFFFFFFFE, 0xFFFFFFFF, 1},
         "program data at offset 20, 4294967295 bytes, reaches past 2^31; "
         "GPS data at offset 4294967294, 1 bytes, reaches past 2^31"},
    };
    QTemporaryDir dir;
    const QString path = dir.filePath("p.dat");
    for (const auto& c : cases) {
        ASSERT_TRUE(WriteFile(path, HeaderBytes(c.fields)));
        EXPECT_EQ(PackageCause(path), path + ": the header cannot be right: " + c.cause);
    }
}

// A port as the station sees it, one event every half second: looks at its device file (P there,
// - absent, N there as a new file) and asks of its cable (a an answer, v an answer with the
// package's version, s silence); R and F a run that ends upgraded or failed, W half a minute
// going by. Each event's change: r port ready, g port gone, c a new device, b the same device
// back after a restart, l the device taken off. With autoStart a new device's run starts at once.
TEST(PortPresence, ADeviceCountsWhenItAnswersAndOnceUntilTakenOff) {
    const struct {
        const char* what;
        const char* events;
        const char* changes;
        bool autoStart = true;
    } cases[] = {
        {"the port settles, then the cable is asked", "PPP", "..r"},
        {"a port there for a moment is never asked", "P-PP-", "....."},
        {"an empty cable waits however long", "PPPssssssss", "..r........"},
        {"a device attached to a waiting cable", "PPPssa", "..r..c"},
        {"left attached after its run: never again", "PPPaRaaaaa", "..rc......"},
        {"a failed device left attached: never again", "PPPaFaaaaa", "..rc......"},
        {"taken off, the next one attached", "PPPaRassssa", "..rc.....lc"},
        {"silent for less than the gone time: still there", "PPPaRasssa", "..rc......"},
        {"two asks unanswered on a busy PC, however long: still there", "PPPaRsWsa", "..rc....."},
        {"restarts after its upgrade with the new version", "PPPaRssssv", "..rc....lb"},
        {"after a failed run the version proves nothing", "PPPaFssssv", "..rc....lc"},
        {"an up-to-date device long after the upgrade is new", "PPPaRssssWv", "..rc....l.c"},
        {"its port goes away after its run", "PPPaR-", "..rc.g"},
        {"its port comes back: a new device, whatever its version", "PPPaR-PPPv", "..rc.g..rc"},
        {"made anew after its run, soon: a new device", "PPPaRNPPv", "..rc.g.rc"},
        {"made anew between two looks after its run", "PPPaRNPPa", "..rc.g.rc"},
        {"an answer before the port settled is no device", "Pa", ".."},
        {"a run under way ignores looks and answers", "PPPa--asR-", "..rc.....g"},
        {"answered, nobody starts it: waits", "PPPaaaa", "..rc...", false},
        {"answered, then taken off before a start", "PPPassss", "..rc...l", false},
    };
    for (const auto& c : cases) {
        PortPresence presence({900, 2000, 4500});
        std::uint64_t identity = 1;
        QString changes;
        std::int64_t now = 0;
        for (const char* e = c.events; *e; ++e, now += 500) {
            PortPresence::Change change = PortPresence::Change::None;
            switch (*e) {
            case 'N':
                ++identity;
                [[fallthrough]];
            case 'P':
            case '-':
                change = presence.Look({*e != '-', identity}, now);
                break;
            case 'a':
            case 'v':
            case 's':
                change = presence.Heard(*e != 's', *e == 'v', now);
                break;
            case 'R':
            case 'F':
                presence.RunEnded(*e == 'R', now);
                break;
            case 'W':
                now += 30000;
                break;
            }
            static const std::map<PortPresence::Change, char> marks{
                {PortPresence::Change::None, '.'},       {PortPresence::Change::PortReady, 'r'},
                {PortPresence::Change::PortGone, 'g'},   {PortPresence::Change::DeviceCame, 'c'},
                {PortPresence::Change::DeviceBack, 'b'}, {PortPresence::Change::DeviceLeft, 'l'},
            };
            changes += marks.at(change);
            if (change == PortPresence::Change::DeviceCame && c.autoStart)
                presence.RunStarted();
        }
        EXPECT_EQ(changes, QString::fromLatin1(c.changes)) << c.what;
    }
}
