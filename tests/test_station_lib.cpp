// SPDX-License-Identifier: Apache-2.0
// The station library in this process: simulated devices on pseudo-terminals, ports given by path
// or found in a list that changes, starting on its own or when asked, and its record.

#include "DevSim.h"
#include "Looks.h"
#include "PackageFile.h"
#include "Pty.h"
#include "Signing.h"
#include "SlowPort.h"
#include "station/Station.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>

#include <unistd.h>

using namespace waypatch;

namespace {

// What the station said, in order, with the time on its clock.
struct Heard {
    explicit Heard(Station& station) : m_station(station) {
        QObject::connect(&station, &Station::deviceFound, [this](int slot, const RunFacts&) { Note("found", slot); });
        QObject::connect(&station, &Station::finished, [this](int slot, const RunEnd& end, const QJsonObject& r) {
            Note("finished", slot);
            outcomes[Path(slot)].push_back(end.outcome);
            records << r;
        });
        QObject::connect(&station, &Station::gone, [this](int slot) { Note("gone", slot); });
        QObject::connect(&station, &Station::recordFailed, [this](const QString&) { ++recordFailures; });
        QObject::connect(&station, &Station::recordRecovered, [this] { ++recordRecoveries; });
        QObject::connect(&station, &Station::runsEnded, [this] { ++ended; });
    }

    QString Path(int slot) const { return m_station.Port(slot).path; }
    void Note(const char* what, int slot) {
        events << QStringLiteral("%1 %2").arg(QLatin1String(what), Path(slot));
        times << m_station.ElapsedMs();
    }
    // An event is "what PATH"; `event` is one of them, or only its "what" for all ports. Matched
    // whole: "found /dev/pts/1" is not "found /dev/pts/13".
    static bool Is(const QString& heard, const QString& event) {
        return heard == event || (!event.contains(' ') && heard.startsWith(event + ' '));
    }
    int Count(const QString& event) const {
        return int(std::count_if(events.begin(), events.end(), [&](const QString& e) { return Is(e, event); }));
    }
    // Index of the first such event; -1 when there is none.
    int First(const QString& event) const {
        for (int i = 0; i < events.size(); ++i)
            if (Is(events[i], event))
                return i;
        return -1;
    }
    int Last(const QString& event) const {
        for (int i = int(events.size()) - 1; i >= 0; --i)
            if (Is(events[i], event))
                return i;
        return -1;
    }
    int SlotOf(const QString& path) const {
        for (int i = 0; i < m_station.PortCount(); ++i)
            if (m_station.Port(i).path == path)
                return i;
        return -1;
    }

    QStringList events;
    QList<qint64> times;
    std::map<QString, std::vector<RunOutcome>> outcomes;
    QList<QJsonObject> records;
    int recordFailures = 0;
    int recordRecoveries = 0;
    int ended = 0;

private:
    Station& m_station;
};

QList<QJsonObject> RecordLines(const QString& path) {
    QFile file(path);
    QList<QJsonObject> lines;
    if (!file.open(QIODevice::ReadOnly))
        return lines;
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (!line.isEmpty())
            lines << QJsonDocument::fromJson(line).object();
    }
    return lines;
}

// Quick looks, so a test of ports that come and go takes seconds, not minutes.
StationOptions Quick(std::optional<QStringList> ports) {
    StationOptions options;
    options.ports = std::move(ports);
    options.namedPorts = options.ports.has_value();
    options.settleMs = 300;
    options.pollMs = 100;
    options.askMs = 150;
    options.goneMs = 1000;
    options.restartGraceMs = 5000;
    return options;
}

// A port's device file as the station tells it apart: the same terminal, read and written, is the
// same; a terminal number taken again by another pseudo-terminal (the lowest free number is taken
// at once, often by another program's device) is another port.
TEST(LookAt, ATerminalNumberTakenAgainIsAnotherPort) {
    auto first = std::make_unique<PtyPair>();
    const QString path = first->SlavePath();
    const PortSighting seen = LookAt(path);
    ASSERT_TRUE(seen.present);
    first->Write("to the host");
    ASSERT_EQ(::write(first->SlaveFd(), "to the device", 13), 13);
    EXPECT_EQ(first->Read(500), QByteArray("to the device"));
    EXPECT_EQ(LookAt(path).identity, seen.identity) << "read and written, the same terminal";
    first.reset();
    EXPECT_FALSE(LookAt(path).present);
    std::vector<std::unique_ptr<PtyPair>> next;
    while (next.size() < 64 && (next.empty() || next.back()->SlavePath() != path))
        next.push_back(std::make_unique<PtyPair>());
    ASSERT_EQ(next.back()->SlavePath(), path) << "the number was not taken again";
    const PortSighting again = LookAt(path);
    EXPECT_TRUE(again.present);
    EXPECT_NE(again.identity, seen.identity);
}

class StationLib : public ::testing::Test {
protected:
    QTemporaryDir dir;
    PackageFolder packages;
};

} // namespace

TEST_F(StationLib, EveryPortOnceEachWithItsOwnFaultAtTheSameTime) {
    // Each paced run is held up for 2 s at its first block (below the watchdog's 5.6 s): on a busy
    // machine one run may find its device a second after the other (its port's thread starting
    // late), and without the hold the other, done in under a second, would have ended by then.
    DevSim first({"--paced-sleep", "--delay", "program:0:2000"});
    DevSim second({"--paced-sleep", "--delay", "program:0:2000"});
    DevSim refusing({"--refuse", "program:1:4"});
    DevSim current({"--version", "V200"});
    DevSim mute({"--mute"});
    for (DevSim* d : {&first, &second, &refusing, &current, &mute})
        ASSERT_FALSE(d->Path().isEmpty());
    const QStringList ports{first.Path(), second.Path(), refusing.Path(), current.Path(), mute.Path()};
    Station station(Quick(ports));
    ASSERT_EQ(station.SetPackage(packages.Write(64 * 20, 256 * 20)), PackageError::None);
    const QString record = dir.filePath(QStringLiteral("record.jsonl"));
    ASSERT_TRUE(station.OpenRecord(record, nullptr));
    Heard heard(station);

    station.RunEveryPortOnce();
    ASSERT_TRUE(QTest::qWaitFor([&] { return heard.ended > 0; }, 30000)) << heard.events.join('\n').toStdString();

    const std::map<QString, RunOutcome> expected{
        {first.Path(), RunOutcome::Upgraded},   {second.Path(), RunOutcome::Upgraded},
        {refusing.Path(), RunOutcome::Refused}, {current.Path(), RunOutcome::UpToDate},
        {mute.Path(), RunOutcome::NoDevice},
    };
    for (const auto& [path, outcome] : expected)
        EXPECT_EQ(heard.outcomes[path], std::vector<RunOutcome>{outcome}) << path.toStdString();
    // At the same time: both paced devices were found before either of them finished.
    const int lastFound = std::max(heard.Last("found " + first.Path()), heard.Last("found " + second.Path()));
    const int firstDone = std::min(heard.First("finished " + first.Path()), heard.First("finished " + second.Path()));
    EXPECT_LT(lastFound, firstDone) << heard.events.join('\n').toStdString();

    const StationTally tally = station.Tally();
    EXPECT_EQ(tally.upgraded, 2);
    EXPECT_EQ(tally.upToDate, 1);
    EXPECT_EQ(tally.failed, 2) << "named ports: no device is a failure";
    EXPECT_EQ(tally.running, 0);

    // One record line a device, as the signal gave it.
    const QList<QJsonObject> lines = RecordLines(record);
    ASSERT_EQ(lines.size(), 5);
    EXPECT_EQ(lines, heard.records);
    for (const QJsonObject& line : lines) {
        EXPECT_EQ(line["package_sha256"].toString(), station.PackageSha256());
        EXPECT_EQ(line["package"].toString(), station.PackagePath());
    }
    EXPECT_EQ(station.Port(heard.SlotOf(refusing.Path())).last->facts.resends, 3);
    for (DevSim* d : {&first, &second}) {
        d->Stop();
        EXPECT_EQ(d->ProgramImage(), Pattern(64 * 20, 1));
        EXPECT_EQ(d->GpsImage(), Pattern(256 * 20, 2));
    }
}

// A port whose open takes seconds (a Bluetooth port named by hand on Windows) is opened away from
// the station's thread: the other cable's run goes on, the station's timers keep their pace, and
// the slow device is upgraded once its port is open.
TEST_F(StationLib, APortSlowToOpenHoldsUpNeitherTheOtherRunNorTheStationsThread) {
    DevSim slow;
    DevSim quick;
    ASSERT_FALSE(slow.Path().isEmpty() || quick.Path().isEmpty());
    SlowPorts slowPorts({slow.Path()}, 2500);
    Station station(Quick(QStringList{slow.Path(), quick.Path()}));
    ASSERT_EQ(station.SetPackage(packages.Write(64 * 4, 256 * 4)), PackageError::None);
    ASSERT_TRUE(station.OpenRecord(dir.filePath(QStringLiteral("record.jsonl")), nullptr));
    Heard heard(station);
    QElapsedTimer sinceTick;
    qint64 longestGapMs = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { longestGapMs = std::max(longestGapMs, sinceTick.restart()); });
    sinceTick.start();
    ticker.start(20);

    station.RunEveryPortOnce();
    ASSERT_TRUE(QTest::qWaitFor([&] { return heard.ended > 0; }, 30000)) << heard.events.join('\n').toStdString();
    ticker.stop();

    EXPECT_EQ(heard.outcomes[slow.Path()], std::vector<RunOutcome>{RunOutcome::Upgraded});
    EXPECT_EQ(heard.outcomes[quick.Path()], std::vector<RunOutcome>{RunOutcome::Upgraded});
    EXPECT_EQ(slowPorts.OpensOffTheMainThread(), 1) << "the run's port was not opened on a thread of its own";
    EXPECT_LT(heard.First("finished " + quick.Path()), heard.First("found " + slow.Path()))
        << heard.events.join('\n').toStdString();
    EXPECT_LT(longestGapMs, 1000) << "the station's thread stood still while a port opened";
    slow.Stop();
    EXPECT_EQ(slow.ProgramImage(), Pattern(64 * 4, 1));
}

// A device is upgraded when it is plugged in and has settled, left alone while it stays, and the
// next device on the same port is upgraded once the first went away. A port that is there for
// less than the settle time is no device. The simulator's --link is the stable name a udev rule
// would give, and it does not exist when the watching starts.
TEST_F(StationLib, WatchUpgradesEachDevicePluggedInOnce) {
    const QString link = dir.filePath(QStringLiteral("ttyWATCH"));
    Station station(Quick(QStringList{link}));
    ASSERT_EQ(station.SetPackage(packages.Write(64 * 4, 256 * 4)), PackageError::None);
    Heard heard(station);
    station.Watch(true);
    ASSERT_EQ(station.PortCount(), 1);
    EXPECT_EQ(station.Port(0).status, PortStatus::Waiting);

    {
        DevSim blip({"--link", link});
        ASSERT_FALSE(blip.Path().isEmpty());
        QTest::qWait(120);
        blip.Stop();
        ASSERT_TRUE(AwaitLooks(station, 4));
        EXPECT_EQ(blip.CountLog("version "), 0) << "probed a port that was there for 0.1 s";
    }
    EXPECT_EQ(station.Port(0).status, PortStatus::Waiting);

    auto first = std::make_unique<DevSim>(QStringList{"--link", link});
    ASSERT_TRUE(QTest::qWaitFor([&] { return heard.Count("finished") == 1; }, 10000));
    EXPECT_EQ(station.Port(0).status, PortStatus::Finished);
    // Left plugged in: asked whether it is still there, never run again.
    const int asked = first->CountLog("version ");
    ASSERT_TRUE(QTest::qWaitFor([&] { return first->CountLog("version ") >= asked + 4; }, 5000));
    first->Stop();
    EXPECT_EQ(first->CountLog("finish "), 1);
    EXPECT_EQ(first->CountLog("program "), 4);
    EXPECT_EQ(first->GpsImage(), Pattern(256 * 4, 2));
    first.reset();
    ASSERT_TRUE(QTest::qWaitFor([&] { return heard.Count("gone") == 1; }, 3000));
    // Unplugged, it keeps its last result until the next device comes.
    EXPECT_EQ(station.Port(0).status, PortStatus::Gone);
    ASSERT_TRUE(station.Port(0).last.has_value());
    EXPECT_EQ(station.Port(0).last->outcome, RunOutcome::Upgraded);

    DevSim second({"--link", link, "--version", "V150"});
    ASSERT_TRUE(QTest::qWaitFor([&] { return heard.Count("finished") == 2; }, 10000));
    EXPECT_EQ(station.Port(0).facts.deviceVersion, QByteArray("V150"));
    EXPECT_EQ(station.Port(0).runs, 2);
    EXPECT_EQ(station.Tally().upgraded, 2);
    station.Stop();
    ASSERT_TRUE(QTest::qWaitFor([&] { return heard.ended == 1; }, 3000));
}

// Where the ports come from the system's list: read again only when the device folder changed,
// or at every look where it cannot be watched (no inotify, no /dev, Windows).
TEST_F(StationLib, TheSystemsListIsReadWhenTheFolderChangesOrAtEveryLook) {
    for (const bool watched : {true, false}) {
        SCOPED_TRACE(watched ? "device folder watched" : "no device folder");
        QTemporaryDir devices;
        int reads = 0;
        StationOptions options = Quick(std::nullopt);
        options.deviceFolder = watched ? devices.path() : QString();
        options.systemPorts = [&] {
            ++reads;
            QStringList paths;
            for (const QString& name : QDir(devices.path()).entryList(QDir::System | QDir::Files))
                paths << devices.filePath(name);
            return paths;
        };
        Station station(options);
        ASSERT_EQ(station.SetPackage(packages.Write(64 * 2, 256)), PackageError::None);
        Heard heard(station);
        station.Watch(true);
        EXPECT_EQ(station.PortCount(), 0);
        QTest::qWait(1000);
        const int idleReads = reads;
        if (watched)
            EXPECT_LE(idleReads, 2) << "read again though nothing changed";
        else
            EXPECT_GE(idleReads, 5) << "not read at every look";

        DevSim device({"--link", devices.filePath(QStringLiteral("ttyNEW"))});
        ASSERT_TRUE(QTest::qWaitFor([&] { return heard.Count("finished") == 1; }, 10000));
        EXPECT_EQ(heard.outcomes[devices.filePath(QStringLiteral("ttyNEW"))],
                  std::vector<RunOutcome>{RunOutcome::Upgraded});
        station.Stop();
        ASSERT_TRUE(QTest::qWaitFor([&] { return heard.ended == 1; }, 3000));
    }
}

// Without starting on its own, a device waits for a start; a finished one is not started again by
// "start all", only when asked for by itself (a retry).
TEST_F(StationLib, WithoutAutoStartADeviceWaitsForAStart) {
    const QString link = dir.filePath(QStringLiteral("ttyHAND"));
    Station station(Quick(QStringList{link}));
    ASSERT_EQ(station.SetPackage(packages.Write(64 * 2, 0)), PackageError::None);
    Heard heard(station);
    station.Watch(false);
    EXPECT_EQ(station.StartAll(), 0) << "no device yet";

    DevSim device({"--link", link, "--keep-version"});
    ASSERT_TRUE(QTest::qWaitFor([&] { return station.Port(0).status == PortStatus::Plugged; }, 3000));
    const int asked = device.CountLog("version ");
    ASSERT_TRUE(QTest::qWaitFor([&] { return device.CountLog("version ") >= asked + 4; }, 5000));
    EXPECT_EQ(device.CountLog("program "), 0) << "started without being asked";
    EXPECT_EQ(station.Port(0).status, PortStatus::Plugged);
    EXPECT_EQ(station.StartAll(), 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return heard.Count("finished") == 1 && !station.IsRunning(); }, 10000));
    EXPECT_EQ(station.StartAll(), 0) << "a finished device started again by start all";
    EXPECT_TRUE(station.Start(0));
    EXPECT_FALSE(station.Start(0)) << "two runs on one port";
    ASSERT_TRUE(QTest::qWaitFor([&] { return heard.Count("finished") == 2; }, 10000));
    EXPECT_EQ(heard.outcomes[link], (std::vector<RunOutcome>{RunOutcome::Upgraded, RunOutcome::Upgraded}));

    // Turned on, a device already waiting starts at once.
    device.Stop();
    ASSERT_TRUE(QTest::qWaitFor([&] { return heard.Count("gone") == 1; }, 3000));
    DevSim next({"--link", link});
    ASSERT_TRUE(QTest::qWaitFor([&] { return station.Port(0).status == PortStatus::Plugged; }, 3000));
    station.SetAutoStart(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return heard.Count("finished") == 3; }, 10000));
    station.Stop();
}

// A record that goes away while devices are being upgraded: the runs under way finish, their
// results wait in memory, in order, and no new device is touched until the record takes lines
// again; then the kept lines go first. The folder is removed, or its name taken by a regular file,
// which stops root as well.
TEST_F(StationLib, ARecordThatGoesAwayStopsNewRunsAndKeepsTheResults) {
    for (const bool fileInItsPlace : {false, true}) {
        SCOPED_TRACE(fileInItsPlace ? "folder taken by a file" : "folder removed");
        QTemporaryDir folders;
        const QString folder = folders.filePath(QStringLiteral("records"));
        ASSERT_TRUE(QDir().mkpath(folder));
        const QString record = folder + QStringLiteral("/day.jsonl");
        const QString linkA = dir.filePath(QStringLiteral("ttyRECA%1").arg(fileInItsPlace));
        const QString linkB = dir.filePath(QStringLiteral("ttyRECB%1").arg(fileInItsPlace));
        Station station(Quick(QStringList{linkA, linkB}));
        ASSERT_EQ(station.SetPackage(packages.Write(64 * 8, 256 * 40)), PackageError::None);
        ASSERT_TRUE(station.OpenRecord(record, nullptr));
        Heard heard(station);
        QStringList failures;
        QObject::connect(&station, &Station::recordFailed, [&](const QString& why) { failures << why; });
        station.Watch(true);

        auto a = std::make_unique<DevSim>(QStringList{"--link", linkA, "--paced-sleep", "--version", "V110"});
        DevSim b({"--link", linkB, "--paced-sleep", "--version", "V120"});
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return station.Port(0).status == PortStatus::Updating && station.Port(1).status == PortStatus::Updating;
            },
            10000));
        ASSERT_TRUE(QDir(folder).removeRecursively());
        if (fileInItsPlace) {
            ASSERT_TRUE(QFile(folder).open(QIODevice::WriteOnly));
        }

        // Both finish, whole, with their results kept in the order they finished.
        ASSERT_TRUE(QTest::qWaitFor([&] { return heard.Count("finished") == 2; }, 15000));
        EXPECT_EQ(station.Tally().upgraded, 2);
        EXPECT_EQ(failures.size(), 1) << "said once, not for every line";
        EXPECT_TRUE(station.Blocked());
        ASSERT_EQ(station.Record().Pending().size(), 2);
        EXPECT_EQ(QJsonDocument::fromJson(station.Record().Pending()[0]).object(), heard.records[0]);
        EXPECT_EQ(QJsonDocument::fromJson(station.Record().Pending()[1]).object(), heard.records[1]);
        b.Stop();
        EXPECT_EQ(b.GpsImage(), Pattern(256 * 40, 2));

        // The next device on A waits, untouched. (Stopped, not killed: it takes its link with it.)
        a->Stop();
        a.reset();
        ASSERT_TRUE(QTest::qWaitFor([&] { return heard.Count("gone") >= 1; }, 3000));
        DevSim c({"--link", linkA, "--version", "V130"});
        ASSERT_TRUE(QTest::qWaitFor([&] { return station.Port(0).status == PortStatus::Plugged; }, 3000));
        const int asked = c.CountLog("version ");
        ASSERT_TRUE(QTest::qWaitFor([&] { return c.CountLog("version ") >= asked + 4; }, 5000));
        EXPECT_EQ(c.CountLog("program "), 0) << "upgraded a device whose line could not be written";

        // The folder is back: the kept lines first, then the waiting device goes ahead.
        QFile::remove(folder);
        ASSERT_TRUE(QDir().mkpath(folder));
        ASSERT_TRUE(QTest::qWaitFor([&] { return heard.Count("finished") == 3; }, 10000));
        EXPECT_EQ(heard.recordRecoveries, 1);
        EXPECT_FALSE(station.Blocked());
        EXPECT_EQ(RecordLines(record), heard.records);
        station.Stop();
    }
}

// A record gone while the station is idle stops the next device before it is touched, not after
// its upgrade: a device is never upgraded without somewhere for its line to go.
TEST_F(StationLib, ARecordGoneBeforeADeviceStopsItBeforeItIsTouched) {
    QTemporaryDir folders;
    const QString folder = folders.filePath(QStringLiteral("records"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString record = folder + QStringLiteral("/day.jsonl");
    const QString link = dir.filePath(QStringLiteral("ttyGONE"));
    Station station(Quick(QStringList{link}));
    ASSERT_EQ(station.SetPackage(packages.Write(64, 256)), PackageError::None);
    ASSERT_TRUE(station.OpenRecord(record, nullptr));
    Heard heard(station);
    QStringList failures;
    QObject::connect(&station, &Station::recordFailed, [&](const QString& why) { failures << why; });
    station.Watch(true);

    ASSERT_TRUE(QDir(folder).removeRecursively());
    DevSim device({"--link", link});
    ASSERT_TRUE(QTest::qWaitFor([&] { return failures.size() == 1; }, 3000));
    EXPECT_FALSE(failures[0].isEmpty());
    EXPECT_TRUE(station.Blocked());
    EXPECT_TRUE(station.Record().Pending().isEmpty());
    ASSERT_TRUE(QTest::qWaitFor([&] { return device.CountLog("version ") >= 4; }, 5000));
    EXPECT_EQ(device.CountLog("program "), 0);
    EXPECT_EQ(station.Port(0).status, PortStatus::Plugged);

    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(QTest::qWaitFor([&] { return heard.Count("finished") == 1; }, 10000));
    EXPECT_EQ(heard.recordRecoveries, 1);
    EXPECT_EQ(RecordLines(record), heard.records);
    station.Stop();
}

// A full disk: nothing is written, the station says so, and every result is kept.
TEST_F(StationLib, AFullDiskKeepsTheResultsInMemory) {
    if (!QFile::exists(QStringLiteral("/dev/full")))
        GTEST_SKIP() << "no /dev/full here";
    DevSim a;
    DevSim b;
    Station station(Quick(QStringList{a.Path(), b.Path()}));
    ASSERT_EQ(station.SetPackage(packages.Write(64, 256)), PackageError::None);
    ASSERT_TRUE(station.OpenRecord(QStringLiteral("/dev/full"), nullptr));
    Heard heard(station);
    station.RunEveryPortOnce();
    ASSERT_TRUE(QTest::qWaitFor([&] { return heard.ended > 0; }, 10000));
    EXPECT_EQ(heard.recordFailures, 1) << "said once, not for every line";
    EXPECT_TRUE(station.Blocked());
    ASSERT_EQ(station.Record().Pending().size(), 2);
    for (const QByteArray& line : station.Record().Pending())
        EXPECT_EQ(QJsonDocument::fromJson(line).object()["outcome"].toString(), "upgraded");
    EXPECT_FALSE(station.Record().Error().isEmpty());
}

// Cables left in the hub: the port is there all day and only the device at its far end comes and
// goes. An empty cable waits (nothing recorded, nothing counted), a device attached is upgraded
// exactly and then left alone while it stays, and the next device on the same cable is upgraded
// once the first has been taken off.
TEST_F(StationLib, ACableLeftInTheHubUpgradesEachDeviceAttachedOnce) {
    DevSim cable({"--cable", "--paced-sleep"});
    ASSERT_FALSE(cable.Path().isEmpty());
    Station station(Quick(QStringList{cable.Path()}));
    ASSERT_EQ(station.SetPackage(packages.Write(64 * 6, 256 * 3)), PackageError::None);
    const QString record = dir.filePath(QStringLiteral("record.jsonl"));
    ASSERT_TRUE(station.OpenRecord(record, nullptr));
    Heard heard(station);
    station.Watch(true);

    // Asked again and again (the questions are lost at the empty end), and still only waiting.
    ASSERT_TRUE(QTest::qWaitFor([&] { return cable.CountLog("nobody ") >= 8; }, 5000));
    EXPECT_EQ(station.Port(0).status, PortStatus::Waiting);
    EXPECT_TRUE(heard.events.isEmpty()) << heard.events.join('\n').toStdString();
    EXPECT_TRUE(RecordLines(record).isEmpty());
    const StationTally idle = station.Tally();
    EXPECT_EQ(idle.upgraded + idle.upToDate + idle.failed + idle.interrupted + idle.noDevice, 0);

    for (int device = 1; device <= 2; ++device) {
        SCOPED_TRACE(device);
        cable.Attach();
        QElapsedTimer attached;
        attached.start();
        ASSERT_TRUE(QTest::qWaitFor([&] { return cable.CountLog("program index=0 ") >= device; }, 5000));
        EXPECT_LT(attached.elapsed(), 3000) << "the first block came late";
        ASSERT_TRUE(QTest::qWaitFor([&] { return heard.Count("finished") == device; }, 10000));
        EXPECT_EQ(heard.outcomes[cable.Path()].back(), RunOutcome::Upgraded);
        // The images are written just after the finish frame came.
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return cable.ProgramImage() == Pattern(64 * 6, 1) && cable.GpsImage() == Pattern(256 * 3, 2); },
            3000));

        // Left attached: asked whether it is still there, never run again.
        const int asked = cable.CountLog("version ");
        ASSERT_TRUE(QTest::qWaitFor([&] { return cable.CountLog("version ") >= asked + 6; }, 5000));
        EXPECT_EQ(cable.CountLog("finish "), device);
        EXPECT_EQ(station.Port(0).status, PortStatus::Finished);

        // Taken off: waiting again, the result still in view.
        cable.Detach();
        ASSERT_TRUE(QTest::qWaitFor([&] { return heard.Count("gone") == device; }, 3000));
        EXPECT_EQ(station.Port(0).status, PortStatus::Waiting);
        ASSERT_TRUE(station.Port(0).last.has_value());
        EXPECT_EQ(station.Port(0).last->outcome, RunOutcome::Upgraded);
    }
    EXPECT_EQ(station.Tally().upgraded, 2);
    EXPECT_EQ(RecordLines(record).size(), 2);
    station.Stop();
    ASSERT_TRUE(QTest::qWaitFor([&] { return heard.ended == 1; }, 3000));
}

// Whatever a run's end, a device left attached is not run again on its own: upgraded, refused
// (only 重试 runs it again) or already up to date (recorded at once, even without starting on its
// own, since nothing is written to it).
TEST_F(StationLib, ADeviceLeftAttachedIsNotRunAgainWhateverItsEnd) {
    for (const bool autoStart : {true, false}) {
        SCOPED_TRACE(autoStart ? "starting on its own" : "started by hand");
        DevSim upgraded({"--cable", "--attached"});
        DevSim refusing({"--cable", "--attached", "--refuse", "program:1:9"});
        DevSim current({"--cable", "--attached", "--version", "V200"});
        const QList<DevSim*> sims{&upgraded, &refusing, &current};
        QStringList ports;
        for (DevSim* sim : sims)
            ports << sim->Path();
        Station station(Quick(ports));
        ASSERT_EQ(station.SetPackage(packages.Write(64 * 4, 0)), PackageError::None);
        Heard heard(station);
        station.Watch(autoStart);
        if (!autoStart) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return heard.Count("finished") == 1; }, 5000));
            EXPECT_EQ(heard.outcomes[current.Path()], std::vector<RunOutcome>{RunOutcome::UpToDate});
            ASSERT_TRUE(QTest::qWaitFor([&] { return station.StartAll() == 2; }, 3000));
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return heard.Count("finished") == 3; }, 10000))
            << heard.events.join('\n').toStdString();

        std::vector<int> asked;
        for (DevSim* sim : sims)
            asked.push_back(sim->CountLog("version "));
        for (int i = 0; i < 3; ++i)
            ASSERT_TRUE(QTest::qWaitFor([&] { return sims[i]->CountLog("version ") >= asked[i] + 6; }, 5000));
        EXPECT_EQ(heard.outcomes[upgraded.Path()], std::vector<RunOutcome>{RunOutcome::Upgraded});
        EXPECT_EQ(heard.outcomes[refusing.Path()], std::vector<RunOutcome>{RunOutcome::Refused});
        EXPECT_EQ(heard.outcomes[current.Path()], std::vector<RunOutcome>{RunOutcome::UpToDate});
        EXPECT_EQ(station.Tally().failed, 1);
        EXPECT_EQ(upgraded.CountLog("finish "), 1);
        station.Stop();
        ASSERT_TRUE(QTest::qWaitFor([&] { return heard.ended == 1; }, 3000));
    }
}

// A device may talk while it starts (a boot banner) and answer its first questions late; one may
// restart after its upgrade, silent for longer than the gone time, then answer with the new
// version. Neither is a failure, and the restart is not a second device.
TEST_F(StationLib, BannersLateAnswersAndARestartAreOneDeviceOneLine) {
    DevSim booting({"--cable", "--banner", "BOOT 1.2 ... ready\r\n", "--boot-ms", "900"});
    DevSim restarting({"--cable", "--restart-ms", "1500"});
    Station station(Quick(QStringList{booting.Path(), restarting.Path()}));
    ASSERT_EQ(station.SetPackage(packages.Write(64 * 3, 256)), PackageError::None);
    Heard heard(station);
    station.Watch(true);
    // Attached once the station asks both cables (the questions lost at their empty ends): the
    // booting device is then asked within its boot time however long the station took to settle
    // and open the ports.
    ASSERT_TRUE(QTest::qWaitFor([&] { return booting.CountLog("nobody ") >= 2 && restarting.CountLog("nobody ") >= 2; },
                                10000));
    booting.Attach();
    restarting.Attach();
    ASSERT_TRUE(QTest::qWaitFor([&] { return heard.Count("finished") == 2; }, 10000))
        << heard.events.join('\n').toStdString();
    EXPECT_EQ(heard.outcomes[booting.Path()], std::vector<RunOutcome>{RunOutcome::Upgraded});
    EXPECT_TRUE(QTest::qWaitFor([&] { return booting.ProgramImage() == Pattern(64 * 3, 1); }, 3000));
    EXPECT_GT(booting.CountLog("starting "), 0) << "the device answered no question late";

    // The restarting device goes silent (taken for gone), then answers with the new version.
    const int slot = heard.SlotOf(restarting.Path());
    ASSERT_TRUE(QTest::qWaitFor([&] { return heard.Count("gone " + restarting.Path()) == 1; }, 5000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return station.Port(slot).status == PortStatus::Finished; }, 5000));
    const int asked = restarting.CountLog("version ");
    ASSERT_TRUE(QTest::qWaitFor([&] { return restarting.CountLog("version ") >= asked + 6; }, 5000));
    EXPECT_EQ(heard.outcomes[restarting.Path()], std::vector<RunOutcome>{RunOutcome::Upgraded});
    EXPECT_EQ(heard.records.size(), 2);
    EXPECT_EQ(station.Tally().upgraded, 2);
    EXPECT_EQ(station.Tally().upToDate, 0);
    station.Stop();
}

// With a trusted key installed the station refuses a package at selection, says why, keeps the
// package chosen before, and no device is touched by the refused one; a signed package's record
// lines name the key.
TEST_F(StationLib, ARefusedPackageIsRefusedAtSelectionAndTheKeyRecorded) {
    const SigningKey trusted, other(QStringLiteral("other"));
    ASSERT_TRUE(trusted.IsValid() && other.IsValid());
    const KeysVariable installed(trusted.KeysFolder());
    DevSim device({"--exit-after-finish"});
    ASSERT_FALSE(device.Path().isEmpty());
    Station station(Quick(QStringList{device.Path()}));
    const QString good = dir.filePath(QStringLiteral("good.dat"));
    ASSERT_TRUE(WriteFile(good, MakePackage(64 * 2, 256)));
    ASSERT_TRUE(trusted.Sign(good));
    ASSERT_EQ(station.SetPackage(good), PackageError::None);
    EXPECT_TRUE(station.Trust().Verified());
    const QString chosenHash = station.PackageSha256();

    for (const RefusedPackage& c : RefusedPackages(dir.path(), MakePackage(64 * 3, 256), trusted, other)) {
        SCOPED_TRACE(c.name);
        QString reason;
        PackageTrust verdict;
        EXPECT_EQ(station.SetPackage(c.path, &reason, &verdict), PackageError::Untrusted);
        EXPECT_EQ(verdict.Verdict(), c.verdict);
        EXPECT_FALSE(reason.isEmpty());
        EXPECT_EQ(station.PackageSha256(), chosenHash); // the one chosen before stays
    }

    Heard heard(station);
    station.RunEveryPortOnce();
    ASSERT_TRUE(QTest::qWaitFor([&] { return heard.ended > 0; }, 30000)) << heard.events.join('\n').toStdString();
    ASSERT_EQ(heard.records.size(), 1);
    EXPECT_EQ(heard.records[0]["outcome"].toString(), "upgraded");
    EXPECT_EQ(heard.records[0]["key"].toString(), trusted.Name());
    EXPECT_EQ(heard.records[0]["key_fingerprint"].toString(), QString::fromLatin1(station.Trust().KeyFingerprint()));
    ASSERT_EQ(device.WaitForExit(5000), 0);
    EXPECT_EQ(device.ProgramImage(), Pattern(64 * 2, 1)); // the signed package's, not a refused one's
}
