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

// Looks at a port, one a second, as the station makes them: P present, - absent, N present as a
// new device file; R the run ends. `starts` has one mark per look: S where a run starts.
TEST(PortPresence, SettleTimeAndNoSecondRunUntilThePortWentAway) {
    const struct {
        const char* what;
        const char* looks;
        const char* starts;    // at which looks a run starts
        bool autoStart = true; // a run starts as soon as the port is ready (else it waits)
    } cases[] = {
        {"settles for a second, then runs", "PP", ".S"},
        {"a second look needed", "P-P-PP", ".....S"},
        {"a finished device left plugged in", "PPRPPPP", ".S...."},
        {"unplugged and plugged in again", "PPRP-PP", ".S...S"},
        {"made anew between two looks", "PPRPNP", ".S..S"},
        {"made anew while settling", "PNP", "..S"},
        {"a run under way ignores looks", "PP--PR-PP", ".S.....S"},
        {"ready, nobody starts it: ready once", "PPPP", ".S..", false},
        {"ready, unplugged before a start", "PP-PP", ".S..S", false},
        {"ready, made anew before a start", "PPNP", ".S.S", false},
    };
    for (const auto& c : cases) {
        PortPresence presence;
        std::uint64_t identity = 1;
        QString starts;
        std::int64_t now = 0;
        for (const char* p = c.looks; *p; ++p) {
            if (*p == 'R') {
                presence.RunEnded();
                continue;
            }
            if (*p == 'N')
                ++identity;
            const bool ready = presence.Observe({*p != '-', identity}, now, 900);
            if (ready) {
                EXPECT_EQ(presence.state(), PortPresence::State::Ready) << c.what;
            }
            if (ready && c.autoStart)
                presence.RunStarted();
            starts += ready ? 'S' : '.';
            now += 1000;
        }
        EXPECT_EQ(starts, QString::fromLatin1(c.starts)) << c.what;
    }
    PortPresence atOnce; // no settle time: one look is enough
    EXPECT_TRUE(atOnce.Observe({true, 7}, 0, 0));
}
