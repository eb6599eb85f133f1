// SPDX-License-Identifier: Apache-2.0
// `waypatch-cli station`: several simulated devices at once on pseudo-terminals, each with its own
// fault; watch mode with devices that appear, finish, go away and come back; the record file.

#include "CliProcess.h"
#include "DevSim.h"
#include "PackageFile.h"
#include "Pty.h"
#include "Signing.h"
#include "Text.h"
#include "WaitUntil.h"
#include "upgrade/Texts.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSerialPort>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <map>
#include <memory>

#include <fcntl.h>
#include <unistd.h>

namespace {

class Station : public ::testing::Test {
protected:
    QString Package(qsizetype programLength, qsizetype gpsLength, const QByteArray& version = "V200") {
        const QString path = packages.Write(programLength, gpsLength, version);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        sha256 = QString::fromLatin1(QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex());
        return path;
    }

    // The record file, one JSON object a line.
    QList<QJsonObject> Records() {
        QFile file(record);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        const QByteArray bytes = file.readAll();
        EXPECT_TRUE(bytes.isEmpty() || bytes.endsWith('\n')) << "a record line left unfinished";
        return JsonLines(Lines(bytes));
    }

    // Checks the fields every record has.
    void CheckRecord(const QJsonObject& r) {
        const std::string port = r["port"].toString().toStdString();
        EXPECT_TRUE(QDateTime::fromString(r["time"].toString(), Qt::ISODateWithMs).isValid()) << port;
        EXPECT_EQ(r["package_sha256"].toString(), sha256) << port;
        EXPECT_TRUE(r["usb_serial"].isNull()) << port << ": a pseudo-terminal has no USB serial number";
        EXPECT_TRUE(r["retries"].isDouble()) << port;
        EXPECT_GE(r["seconds"].toDouble(), 0.0) << port;
    }

    QTemporaryDir dir;
    QString record = dir.filePath(QStringLiteral("record.jsonl"));
    QString sha256;
    PackageFolder packages;
};

// A JSON line about `port`, named whole: /dev/pts/1 is not /dev/pts/13.
bool About(const QString& line, const QString& port) {
    return line.contains(QStringLiteral("\"port\":\"%1\"").arg(port));
}

QJsonObject ByPort(const QList<QJsonObject>& objects, const QString& event, const QString& port) {
    for (const QJsonObject& o : objects) {
        if ((event.isEmpty() || o["event"] == event) && o["port"] == port)
            return o;
    }
    return {};
}

} // namespace

TEST_F(Station, SeveralDevicesWithTheirOwnFaultsAtOnce) {
    // The two good devices answer at the line's pace: each whole upgrade takes about half a second.
    DevSim first({"--paced-sleep"});
    DevSim second({"--paced-sleep"});
    DevSim refusing({"--refuse", "program:2:4"}); // refuses block 2 to the end
    DevSim hanging({"--hangup-at", "gps:3"});
    DevSim current({"--version", "V200"});
    for (DevSim* d : {&first, &second, &refusing, &hanging, &current})
        ASSERT_FALSE(d->Path().isEmpty());
    const QString package = Package(64 * 10 + 5, 256 * 20);
    ASSERT_TRUE(WriteFile(record, "{\"earlier\":true}\n")); // appended to, never replaced

    Cli cli({"station", package, "--json", "--record", record, "--station-name", "BENCH-7", "--operator",
             QStringLiteral("张三"), "-p", first.Path(), "-p", refusing.Path(), "-p", hanging.Path(), "-p",
             current.Path(), "-p", second.Path()});
    EXPECT_EQ(cli.Finish(), 1);
    const QList<QJsonObject> events = JsonLines(Lines(cli.out));
    ASSERT_FALSE(events.isEmpty());
    for (const QJsonObject& e : events.mid(0, events.size() - 1))
        EXPECT_FALSE(e["port"].toString().isEmpty())
            << "an event without its port: " << e["event"].toString().toStdString();

    const struct {
        DevSim* device;
        const char* outcome;
        const char* before;
        const char* after; // "" for null
    } expected[] = {
        {&first, "upgraded", "V100", "V200"},     {&second, "upgraded", "V100", "V200"},
        {&refusing, "refused", "V100", ""},       {&hanging, "port-lost", "V100", ""},
        {&current, "up-to-date", "V200", "V200"},
    };
    const QList<QJsonObject> records = Records();
    ASSERT_EQ(records.size(), 6);
    EXPECT_TRUE(records[0]["earlier"].toBool());
    for (const auto& e : expected) {
        SCOPED_TRACE(e.device->Path().toStdString());
        const QJsonObject r = ByPort(records, {}, e.device->Path());
        ASSERT_FALSE(r.isEmpty());
        CheckRecord(r);
        EXPECT_EQ(r["outcome"].toString(), e.outcome);
        EXPECT_EQ(r["version_before"].toString(), e.before);
        EXPECT_EQ(r["version_after"].isNull() ? QString() : r["version_after"].toString(), e.after);
        EXPECT_EQ(ByPort(events, "finished", e.device->Path())["outcome"].toString(), e.outcome);
        EXPECT_EQ(ByPort(events, "device-found", e.device->Path())["version"].toString(), e.before);
    }
    // At once: every device was found before either whole upgrade ended. Port after port, the
    // ports after the first would not even have been asked by then.
    qsizetype lastFound = -1;
    qsizetype firstUpgradeEnd = events.size();
    for (qsizetype i = 0; i < events.size(); ++i) {
        const QJsonObject& e = events[i];
        if (e["event"] == "device-found")
            lastFound = i;
        else if (e["event"] == "finished" && (e["port"] == first.Path() || e["port"] == second.Path()))
            firstUpgradeEnd = std::min(firstUpgradeEnd, i);
    }
    EXPECT_LT(lastFound, firstUpgradeEnd) << "the runs did not overlap:\n" << cli.out.toStdString();

    EXPECT_EQ(ByPort(records, {}, refusing.Path())["retries"].toInt(), 3);
    // Every line says where and by whom, the package's version, and the cause as a tile says it.
    for (const QJsonObject& r : records.mid(1)) {
        EXPECT_EQ(r["station"].toString(), "BENCH-7");
        EXPECT_EQ(r["operator"].toString(), QStringLiteral("张三"));
        EXPECT_EQ(r["package_version"].toString(), "V200");
        EXPECT_EQ(r["cause_zh"].isNull(), r["cause"].isNull()) << r["port"].toString().toStdString();
    }
    EXPECT_TRUE(
        ByPort(records, {}, refusing.Path())["cause_zh"].toString().contains(QStringLiteral("4 次拒收程序数据")));
    EXPECT_TRUE(
        ByPort(records, {}, refusing.Path())["cause"].toString().contains("refused program data block 3 of 11"));
    EXPECT_TRUE(ByPort(records, {}, hanging.Path())["cause"].toString().contains("went away during GPS data block 4"));

    const QJsonObject summary = events.last();
    EXPECT_EQ(summary["event"].toString(), "summary");
    EXPECT_EQ(summary["upgraded"].toInt(), 2);
    EXPECT_EQ(summary["up_to_date"].toInt(), 1);
    EXPECT_EQ(summary["failed"].toInt(), 2);
    EXPECT_EQ(summary["interrupted"].toInt(), 0);
    EXPECT_EQ(summary["exit_code"].toInt(), 1);
    EXPECT_TRUE(Lines(cli.err).last().startsWith("station: 2 upgraded, 1 up to date, 2 failed, 0 interrupted"))
        << cli.err.toStdString();

    // The failures beside them did not disturb the two good runs.
    for (DevSim* d : {&first, &second}) {
        d->Stop();
        EXPECT_EQ(d->ProgramImage(), Padded(Pattern(64 * 10 + 5, 1), 64));
        EXPECT_EQ(d->GpsImage(), Pattern(256 * 20, 2));
        EXPECT_EQ(d->CountLog("bad") + d->CountLog("incomplete"), 0);
    }
    current.Stop();
    EXPECT_EQ(current.CountLog("program ") + current.CountLog("gps "), 0);
}

TEST_F(Station, PlainLinesPerEventAndTheExitStatus) {
    DevSim device;
    DevSim mute({"--mute"});
    const QString package = Package(64, 256);
    // Ports of the list (not named with -p) may have no device: not a failure.
    Cli listed({"station", package}, device.Path() + ":" + mute.Path());
    EXPECT_EQ(listed.Finish(), 0);
    const QStringList out = Lines(listed.out);
    EXPECT_TRUE(out.contains(device.Path() + ": device found, version V100")) << listed.out.toStdString();
    EXPECT_TRUE(out.contains(device.Path() + ": program data, 1 block")) << listed.out.toStdString();
    EXPECT_TRUE(out.filter(QRegularExpression("^" + QRegularExpression::escape(device.Path()) +
                                              ": upgraded V100 -> V200 in [0-9.]+ s$"))
                    .size() == 1)
        << listed.out.toStdString();
    EXPECT_TRUE(out.contains(mute.Path() + ": no device")) << listed.out.toStdString();
    EXPECT_TRUE(
        out.last().startsWith("station: 1 upgraded, 0 up to date, 0 failed, 0 interrupted; no device on 1 port"))
        << out.last().toStdString();

    // Named with -p, a port without a device is a failure.
    Cli named({"station", package, "-p", mute.Path()});
    EXPECT_EQ(named.Finish(), 1);
    EXPECT_TRUE(Lines(named.out).contains(mute.Path() + ": failed: no answer")) << named.out.toStdString();
}

// Unattended: a device is upgraded when it is plugged in, left alone while it stays, and the
// next device on the same port is upgraded once the first went away. A port that shows up for a
// moment is not taken. The simulator's --link is the stable name a udev rule would give.
TEST_F(Station, WatchUpgradesEachDevicePluggedIn) {
    const QString link = dir.filePath(QStringLiteral("ttyWATCH"));
    const QString package = Package(64 * 4, 256 * 4);
    Cli cli({"station", package, "--watch", "--json", "--record", record, "-p", link});
    auto finished = [&](int count) {
        return cli.WaitForLine(
            [&, count](const QString&) { return Lines(cli.out).filter("\"event\":\"finished\"").size() >= count; },
            15000);
    };

    // A port that is there for less than the settle time is no device.
    {
        DevSim blip({"--link", link});
        ASSERT_FALSE(blip.Path().isEmpty());
        QThread::msleep(300);
        blip.Stop();
        EXPECT_EQ(blip.CountLog("version "), 0) << "probed a port that was there for 0.3 s";
    }
    QThread::msleep(1200);

    auto first = std::make_unique<DevSim>(QStringList{"--link", link});
    ASSERT_TRUE(finished(1)) << cli.out.toStdString() << cli.err.toStdString();
    // Left plugged in: asked whether it is still there, never run again.
    const int asked = first->CountLog("version ");
    EXPECT_TRUE(WaitUntil([&] { return first->CountLog("version ") >= asked + 4; }, 5000));
    first->Stop();
    EXPECT_EQ(first->CountLog("finish "), 1);
    EXPECT_EQ(first->GpsImage(), Pattern(256 * 4, 2));
    first.reset();
    ASSERT_TRUE(cli.WaitForLine([](const QString& l) { return l.contains("\"port-gone\""); }, 3000));
    // The file changes on disk; the station goes on sending the package it read at its start.
    ASSERT_TRUE(WriteFile(package, MakePackage(64, 0, "V999")));

    DevSim second({"--link", link, "--version", "V150"});
    ASSERT_TRUE(finished(2)) << cli.out.toStdString() << cli.err.toStdString();
    ::kill(pid_t(cli.process.processId()), SIGINT);
    EXPECT_EQ(cli.Finish(10000), 0) << "nothing was under way: the summary decides";
    second.Stop();
    EXPECT_EQ(second.ProgramImage(), Pattern(64 * 4, 1));

    const QList<QJsonObject> records = Records();
    ASSERT_EQ(records.size(), 2);
    for (const QJsonObject& r : records) {
        CheckRecord(r);
        EXPECT_EQ(r["port"].toString(), link);
        EXPECT_EQ(r["outcome"].toString(), "upgraded");
    }
    EXPECT_EQ(records[0]["version_before"].toString(), "V100");
    EXPECT_EQ(records[1]["version_before"].toString(), "V150");
    const QJsonObject summary = JsonLines(Lines(cli.out)).last();
    EXPECT_EQ(summary["upgraded"].toInt(), 2);
    EXPECT_EQ(summary["exit_code"].toInt(), 0);
}

// A device file that goes away and comes back is another adapter, with a device of its own: one
// that already has the package's version is recorded as up to date and counted, however soon after
// the last device's upgrade it answers (the restart grace is for a port that stayed).
TEST_F(Station, APortThatWentAwayAndCameBackBringsANewDevice) {
    const QString link = dir.filePath(QStringLiteral("ttyAGAIN"));
    Cli cli({"station", Package(64 * 2, 256), "--watch", "--json", "--record", record, "-p", link});
    auto finished = [&](int count) {
        return cli.WaitForLine(
            [&, count](const QString&) { return Lines(cli.out).filter("\"event\":\"finished\"").size() >= count; },
            15000);
    };
    auto first = std::make_unique<DevSim>(QStringList{"--link", link});
    ASSERT_TRUE(finished(1)) << cli.out.toStdString() << cli.err.toStdString();
    // Stopped, it takes its link with it, as a pulled adapter's name goes.
    first->Stop();
    first.reset();
    ASSERT_TRUE(cli.WaitForLine([](const QString& l) { return l.contains("\"port-gone\""); }, 5000))
        << cli.out.toStdString() << cli.err.toStdString();
    // Plugged in at once: well within the grace a restart on a cable that stays would get.
    DevSim second({"--link", link, "--version", "V200"});
    ASSERT_TRUE(finished(2)) << cli.out.toStdString() << cli.err.toStdString();
    ::kill(pid_t(cli.process.processId()), SIGINT);
    EXPECT_EQ(cli.Finish(10000), 0);
    EXPECT_EQ(second.CountLog("program "), 0);

    const QList<QJsonObject> records = Records();
    ASSERT_EQ(records.size(), 2);
    EXPECT_EQ(records[0]["outcome"].toString(), "upgraded");
    EXPECT_EQ(records[1]["outcome"].toString(), "up-to-date");
    EXPECT_EQ(records[1]["version_before"].toString(), "V200");
    const qint64 gapMs = QDateTime::fromString(records[0]["time"].toString(), Qt::ISODateWithMs)
                             .msecsTo(QDateTime::fromString(records[1]["time"].toString(), Qt::ISODateWithMs));
    std::printf("the second device answered %lld ms after the first one's upgrade\n", static_cast<long long>(gapMs));
    const QJsonObject summary = JsonLines(Lines(cli.out)).last();
    EXPECT_EQ(summary["upgraded"].toInt(), 1);
    EXPECT_EQ(summary["up_to_date"].toInt(), 1);
}

// On a cable that stays, a device that answers with the package's version after its upgrade is
// the same device restarting only within the grace: one silent for longer than that is recorded
// again (as up to date), since a device missing from the record could not be explained.
TEST_F(Station, OnACableThatStaysARestartLongerThanTheGraceIsRecordedAgain) {
    DevSim slow({"--cable", "--restart-ms", "6000"});
    ASSERT_FALSE(slow.Path().isEmpty());
    Cli cli({"station", Package(64 * 2, 256), "--watch", "--json", "--record", record, "-p", slow.Path()});
    auto finished = [&](int count) {
        return cli.WaitForLine(
            [&, count](const QString&) { return Lines(cli.out).filter("\"event\":\"finished\"").size() >= count; },
            15000);
    };
    ASSERT_TRUE(WaitUntil([&] { return slow.CountLog("nobody ") >= 2; }, 8000));
    slow.Attach();
    ASSERT_TRUE(finished(1)) << cli.out.toStdString() << cli.err.toStdString();
    ASSERT_TRUE(finished(2)) << cli.out.toStdString() << cli.err.toStdString();
    ::kill(pid_t(cli.process.processId()), SIGINT);
    EXPECT_EQ(cli.Finish(10000), 0);
    EXPECT_EQ(slow.CountLog("finish "), 1) << "run again though up to date";

    const QList<QJsonObject> records = Records();
    ASSERT_EQ(records.size(), 2);
    EXPECT_EQ(records[0]["outcome"].toString(), "upgraded");
    EXPECT_EQ(records[1]["outcome"].toString(), "up-to-date");
    const QJsonObject summary = JsonLines(Lines(cli.out)).last();
    EXPECT_EQ(summary["upgraded"].toInt(), 1);
    EXPECT_EQ(summary["up_to_date"].toInt(), 1);
}

// Ctrl-C stops the runs under way as `upgrade` does: they are recorded as interrupted, their
// ports are closed, and the station exits 130.
TEST_F(Station, CtrlCStopsRunsUnderWayAndRecordsThem) {
    DevSim slow({"--paced"});
    DevSim quick;
    const QString package = Package(64 * 10, 256 * 200); // about 5 s of line time paced
    Cli cli({"station", package, "--watch", "--json", "--record", record, "-p", slow.Path(), "-p", quick.Path()});
    ASSERT_TRUE(cli.WaitForLine(
        [&](const QString& l) {
            return l.contains("\"section-started\"") && l.contains("\"gps\"") && About(l, slow.Path());
        },
        15000))
        << cli.out.toStdString();
    ASSERT_TRUE(
        cli.WaitForLine([&](const QString& l) { return l.contains("\"finished\"") && About(l, quick.Path()); }, 15000));
    const int slowFramesAtSignal = int(slow.Log().size());
    ::kill(pid_t(cli.process.processId()), SIGINT);
    EXPECT_EQ(cli.Finish(10000), 130);

    const QList<QJsonObject> records = Records();
    ASSERT_EQ(records.size(), 2);
    const QJsonObject stopped = ByPort(records, {}, slow.Path());
    EXPECT_EQ(stopped["outcome"].toString(), "interrupted");
    EXPECT_EQ(stopped["section"].toString(), "gps");
    EXPECT_TRUE(stopped["cause"].toString().contains("the device must be upgraded again"));
    EXPECT_EQ(ByPort(records, {}, quick.Path())["outcome"].toString(), "upgraded");
    const QJsonObject summary = JsonLines(Lines(cli.out)).last();
    EXPECT_EQ(summary["interrupted"].toInt(), 1);
    EXPECT_EQ(summary["exit_code"].toInt(), 130);

    QSerialPort again(slow.Path());
    EXPECT_TRUE(again.open(QIODevice::ReadWrite)) << again.errorString().toStdString();
    again.close();
    slow.Stop();
    EXPECT_EQ(slow.CountLog("finish "), 0);
    // At most the one frame that was on the line when the signal came.
    EXPECT_LE(slow.Log().size(), slowFramesAtSignal + 1) << "sent on after the signal";
}

// A record that takes no line: the devices under way are upgraded all the same, the station says
// on standard error why the record failed and, at the end, prints each result it could not write,
// and exits 1. A record whose folder cannot exist (its name taken by a regular file, which stops
// root too) stops the station before any port is opened.
TEST_F(Station, ResultsTheRecordNeverTookAreOnStandardError) {
    if (!QFile::exists(QStringLiteral("/dev/full")))
        GTEST_SKIP() << "no /dev/full here";
    DevSim a;
    DevSim b({"--version", "V150"});
    const QString package = Package(64 * 3, 256 * 2);
    Cli full({"station", package, "--json", "--record", "/dev/full", "-p", a.Path(), "-p", b.Path()});
    EXPECT_EQ(full.Finish(), 1);
    const QStringList err = Lines(full.err);
    EXPECT_EQ(err.filter("station: the record /dev/full cannot be written (No space left on device)").size(), 1)
        << full.err.toStdString();
    const QStringList kept = err.filter(QRegularExpression("^station: not in the record: "));
    ASSERT_EQ(kept.size(), 2) << full.err.toStdString();
    QStringList ports;
    for (const QString& line : kept) {
        const QJsonObject r = QJsonDocument::fromJson(line.mid(line.indexOf("{")).toUtf8()).object();
        EXPECT_EQ(r["outcome"].toString(), "upgraded") << line.toStdString();
        CheckRecord(r);
        ports << r["port"].toString();
    }
    std::sort(ports.begin(), ports.end());
    QStringList expected{a.Path(), b.Path()};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(ports, expected);
    const QJsonObject summary = JsonLines(Lines(full.out)).last();
    EXPECT_EQ(summary["upgraded"].toInt(), 2);
    EXPECT_EQ(summary["not_recorded"].toInt(), 2);
    EXPECT_EQ(summary["exit_code"].toInt(), 1);
    b.Stop();
    EXPECT_EQ(b.GpsImage(), Pattern(256 * 2, 2));

    const QString taken = dir.filePath(QStringLiteral("records"));
    ASSERT_TRUE(WriteFile(taken, "not a folder"));
    Cli cannot({"station", package, "--record", taken + "/day.jsonl", "-p", a.Path()});
    EXPECT_EQ(cannot.Finish(), 2);
    EXPECT_TRUE(cannot.err.contains("cannot use " + taken.toUtf8() + "/day.jsonl: Not a directory"))
        << cannot.err.toStdString();
    a.Stop();
    EXPECT_EQ(a.CountLog("version "), 2) << "the first station's run alone";
}

// On a terminal each port has one line, drawn again in place.
TEST_F(Station, OnATerminalOneLinePerPortRedrawn) {
    DevSim a({"--paced"}); // long enough for a few drawings
    DevSim b({"--version", "V200"});
    PtyPair terminal;
    ASSERT_TRUE(terminal.IsOpen());
    const QByteArray tty = terminal.SlavePath().toLocal8Bit();
    Cli cli({"station", Package(64 * 4, 256 * 16), "-p", a.Path(), "-p", b.Path()}, std::nullopt, [tty] {
        const int fd = ::open(tty.constData(), O_RDWR);
        ::dup2(fd, STDOUT_FILENO);
    });
    EXPECT_EQ(cli.Finish(), 0);
    const QString screen = QString::fromUtf8(terminal.Read(300));
    EXPECT_TRUE(screen.contains("\x1b[2A")) << "the two lines were not drawn again in place";
    // The last drawing: both ports' lines, then the summary.
    const QStringList drawn = screen.split("\x1b[2A").last().split('\n');
    ASSERT_GE(drawn.size(), 3) << screen.toStdString();
    EXPECT_TRUE(drawn[0].contains(a.Path()) && drawn[0].contains("upgraded V100 -> V200")) << drawn[0].toStdString();
    EXPECT_TRUE(drawn[1].contains(b.Path()) && drawn[1].contains("up to date (V200)")) << drawn[1].toStdString();
    EXPECT_TRUE(drawn[2].startsWith("station: 1 upgraded, 1 up to date")) << drawn[2].toStdString();
}

// The benchmark's simulators pace by sleeping: they still answer no earlier than the line would.
TEST_F(Station, SleepPacedDevicesTakeTheLineTime) {
    DevSim a({"--paced-sleep"});
    DevSim b({"--paced-sleep"});
    // Two version queries, 20 program and 20 GPS blocks, each with its reply: 6668 characters.
    const double lineS = (2 * (9 + 5) + 20 * (69 + 1) + 20 * (261 + 1)) * 10.0 / 115200;
    Cli cli({"station", Package(64 * 20, 256 * 20), "--json", "-p", a.Path(), "-p", b.Path()});
    EXPECT_EQ(cli.Finish(), 0);
    const QList<QJsonObject> events = JsonLines(Lines(cli.out));
    for (DevSim* d : {&a, &b}) {
        const QJsonObject done = ByPort(events, "finished", d->Path());
        EXPECT_EQ(done["outcome"].toString(), "upgraded");
        EXPECT_GE(done["seconds"].toDouble(), lineS) << d->Path().toStdString();
        EXPECT_LT(done["seconds"].toDouble(), lineS * 3) << d->Path().toStdString();
    }
}

// Cables left in the hub, watched by the command: empty ones wait and nothing is recorded; each
// device attached is upgraded once, left alone while it stays (also when it restarts after its
// upgrade), and the next device attached to the same cable is upgraded.
TEST_F(Station, CablesInTheHubWaitAndEachAttachedDeviceIsUpgradedOnce) {
    DevSim plain({"--cable"});
    DevSim restarting({"--cable", "--restart-ms", "2600"});
    ASSERT_FALSE(plain.Path().isEmpty());
    ASSERT_FALSE(restarting.Path().isEmpty());
    const QString package = Package(64 * 4, 256 * 2);
    Cli cli({"station", package, "--watch", "--json", "--record", record, "-p", plain.Path(), "-p", restarting.Path()});
    auto finished = [&](int count) {
        return cli.WaitForLine(
            [&, count](const QString&) { return Lines(cli.out).filter("\"event\":\"finished\"").size() >= count; },
            15000);
    };

    // Asked again and again, the questions lost at the empty ends: nothing recorded or counted.
    ASSERT_TRUE(WaitUntil([&] { return plain.CountLog("nobody ") >= 6 && restarting.CountLog("nobody ") >= 6; }, 8000));
    EXPECT_TRUE(Records().isEmpty());
    EXPECT_TRUE(Lines(cli.out).filter("\"event\":\"finished\"").isEmpty()) << cli.out.toStdString();

    plain.Attach();
    restarting.Attach();
    ASSERT_TRUE(finished(2)) << cli.out.toStdString() << cli.err.toStdString();
    // The restarting device falls silent for longer than a device taken off, then answers with the
    // new version: still the same device.
    ASSERT_TRUE(WaitUntil([&] { return restarting.CountLog("restarting") == 1; }, 3000));
    const int restartAsked = restarting.CountLog("version ");
    ASSERT_TRUE(WaitUntil([&] { return restarting.CountLog("version ") >= restartAsked + 4; }, 8000));
    EXPECT_EQ(restarting.CountLog("finish "), 1);
    EXPECT_EQ(plain.CountLog("finish "), 1);

    // Taken off, the next device on the same cable.
    plain.Detach();
    ASSERT_TRUE(cli.WaitForLine(
        [&](const QString&) {
            const QStringList gone = Lines(cli.out).filter("\"port-gone\"");
            return std::any_of(gone.begin(), gone.end(), [&](const QString& l) { return About(l, plain.Path()); });
        },
        5000));
    plain.Attach();
    ASSERT_TRUE(finished(3)) << cli.out.toStdString() << cli.err.toStdString();
    EXPECT_TRUE(WaitUntil([&] { return plain.ProgramImage() == Pattern(64 * 4, 1); }, 3000));
    EXPECT_EQ(plain.GpsImage(), Pattern(256 * 2, 2));
    ::kill(pid_t(cli.process.processId()), SIGINT);
    EXPECT_EQ(cli.Finish(10000), 0);

    const QList<QJsonObject> records = Records();
    ASSERT_EQ(records.size(), 3);
    int onPlain = 0;
    for (const QJsonObject& r : records) {
        CheckRecord(r);
        EXPECT_EQ(r["outcome"].toString(), "upgraded");
        onPlain += r["port"].toString() == plain.Path() ? 1 : 0;
    }
    EXPECT_EQ(onPlain, 2);
    EXPECT_EQ(Lines(cli.err).filter("upgraded V100 -> V200 in").filter("; take it off for the next").size(), 3)
        << cli.err.toStdString();
}

// With a trusted key installed the station command refuses a package its signature does not allow
// before any port is touched: status 2 and the cause.
TEST_F(Station, ARefusedSignatureEndsTheCommandBeforeAnyPort) {
    const SigningKey trusted, other(QStringLiteral("other"));
    ASSERT_TRUE(trusted.IsValid() && other.IsValid());
    const KeysVariable installed(trusted.KeysFolder());
    DevSim device;
    ASSERT_FALSE(device.Path().isEmpty());
    QTemporaryDir folder;
    for (const RefusedPackage& c : RefusedPackages(folder.path(), MakePackage(64, 256), trusted, other)) {
        SCOPED_TRACE(c.name);
        Cli cli({"station", c.path, "--json", "-p", device.Path()});
        EXPECT_EQ(cli.Finish(), 2);
        EXPECT_TRUE(cli.err.startsWith("waypatch-cli: cannot use " + c.path.toUtf8() + ": ")) << cli.err.toStdString();
        EXPECT_TRUE(cli.out.isEmpty()) << cli.out.toStdString();
    }
    EXPECT_EQ(device.CountLog("version "), 0);
}
