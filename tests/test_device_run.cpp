// SPDX-License-Identifier: Apache-2.0
// One device's run as the front ends see it: typed events in order, every text with its kind,
// progress computed once and no more often than asked, and the causes put into words.

#include "FakeComm.h"
#include "FakeDevice.h"
#include "FakeTicks.h"
#include "FakeView.h"
#include "PackageFile.h"
#include "Text.h"
#include "sysinfo/Causes.h"
#include "upgrade/DeviceRun.h"
#include "upgrade/Texts.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace waypatch;
using Kind = FakeComm::PortKind;

namespace {

// Everything a front end hears, as lines that are easy to compare.
struct Recorder : RunListener {
    void Text(const QString& line, TextKind kind) override { texts << std::make_pair(line, kind); }
    void PortTried(const PortAttempt& a) override {
        // The trial is written as its number: in the first test below, 0 is the port that opened,
        // 1 a number with no port and 2 a port in use.
        steps << QStringLiteral("tried COM%1 %2 %3").arg(a.com).arg(a.path).arg(int(a.trial));
    }
    void DeviceFound(const RunFacts& f) override {
        // Port and version are filled in by one arg call, so a percent sign in the port's name
        // could not be taken for the next place marker.
        steps << QStringLiteral("found COM%1 %2 %3").arg(f.com).arg(f.port, QString::fromLatin1(f.deviceVersion));
    }
    void SectionStarted(const RunFacts& f) override {
        steps << QStringLiteral("section %1 of %2 blocks").arg(int(f.phase)).arg(f.blocks);
    }
    // Progress stays out of steps because the number of reports depends on the interval asked for,
    // which would make the list of steps depend on it too.
    void Progress(const RunFacts& f) override { progress << f; }
    void Finished(const RunEnd& e) override {
        steps << QStringLiteral("finished %1").arg(int(e.outcome));
        // The whole end is copied, so a test can read the facts after the run is over.
        ends << e;
    }

    QList<std::pair<QString, TextKind>> texts;
    QStringList steps;
    QList<RunFacts> progress;
    QList<RunEnd> ends;
};

// A run over fake ports and ticks, shown on a recording view.
struct RunRig {
    // An interval of 0 asks for every change to be told.
    explicit RunRig(int progressEveryMs = 100) : run(heard, Parts(), Options(progressEveryMs), &view) {}

    // The run owns both fakes from here on. Comm() and UpgradeTickByTick() reach them again
    // through the run, and their casts hold because no other kinds are handed in.
    static DeviceRun::Parts Parts() { return {std::make_unique<FakeComm>(), std::make_unique<FakeTicks>()}; }
    static DeviceRun::Options Options(int progressEveryMs) {
        DeviceRun::Options options;
        options.progressEveryMs = progressEveryMs;
        return options;
    }
    FakeComm& Comm() { return static_cast<FakeComm&>(run.Comm()); }
    FakeDevice& AddDevice(short port, const QByteArray& version) {
        // The port keeps a plain pointer to the device. Holding devices by unique_ptr keeps that
        // pointer and the returned reference valid when the vector grows.
        devices.push_back(std::make_unique<FakeDevice>(version));
        Comm().SetPort(port, Kind::Present, devices.back().get());
        return *devices.back();
    }
    SelectionOutcome Select(const QByteArray& package) {
        const QString path = dir.filePath(QStringLiteral("pkg.dat"));
        WriteFile(path, package);
        // The path must be queued before SelectPackage, which gets its file from the view. A rig
        // writes its packages to the same path, so a second Select replaces the first file.
        view.choices.push_back(path);
        return run.SelectPackage();
    }
    void UpgradeAndPump() {
        run.Upgrade();
        // The pump goes as far as the device answers. With a silent device or held output it
        // returns while the run is still under way, which several tests below rely on.
        Comm().Pump();
    }
    // One reply a progress tick, as a real line spreads them, until the run ends.
    void UpgradeTickByTick() {
        run.Upgrade();
        auto& ticks = static_cast<FakeTicks&>(run.Ticks());
        // The end of the run is the only way out of this loop, so the device must answer to the
        // end.
        while (run.IsRunning()) {
            Comm().Pump(1);
            ticks.Advance(kProgressTimer);
        }
    }

    QTemporaryDir dir;
    FakeView view;
    Recorder heard;
    std::vector<std::unique_ptr<FakeDevice>> devices;
    // Must stay the last member: it is built after heard and view, which it refers to, and
    // destroyed before them and before the devices its ports point at.
    DeviceRun run;
};

} // namespace

TEST(DeviceRun, TellsTheStepsOfARunAsTypedEventsAndShowsItAll) {
    RunRig rig;
    rig.Comm().SetPort(2, Kind::InUse);
    FakeDevice& device = rig.AddDevice(3, "V100");
    // The sizes are program bytes, then GPS bytes. Program blocks are 64 bytes and GPS blocks 256,
    // so this package has 3 and 2 blocks.
    ASSERT_EQ(rig.Select(MakePackage(64 * 3, 256 * 2)), SelectionOutcome::Ready);
    rig.UpgradeAndPump();

    EXPECT_EQ(rig.heard.steps, (QStringList{"tried COM1  1", "tried COM2 /dev/fake2 2", "tried COM3 /dev/fake3 0",
                                            "found COM3 /dev/fake3 V100", "section 1 of 3 blocks",
                                            "section 2 of 2 blocks", "finished 0"}));
    ASSERT_EQ(rig.heard.ends.size(), 1);
    const RunFacts& f = rig.heard.ends[0].facts;
    // Acknowledged blocks are counted over both sections, 3 + 2, and the bytes below likewise: 192
    // + 512 = 704.
    EXPECT_EQ(f.acknowledged, 5);
    EXPECT_EQ(f.sentBytes, 64 * 3 + 256 * 2);
    EXPECT_EQ(f.percent, 100);
    EXPECT_EQ(f.packageVersion, QByteArray("V200"));
    // The hash is kept as its 32 raw bytes, not as 64 hex digits.
    EXPECT_EQ(f.packageSha256.size(), 32);
    EXPECT_EQ(f.attempts.size(), 3);
    EXPECT_TRUE(f.attempts[2].answered);
    // One finish frame closes the whole run, not one for each section.
    EXPECT_EQ(device.finishes, 1);
    // The display saw what the engine showed, as the window would.
    EXPECT_EQ(rig.view.boxes, QStringList{U(texts::kSuccessBox)});
    EXPECT_EQ(rig.view.outcomes, std::vector<RunOutcome>{RunOutcome::Upgraded});
    EXPECT_EQ(rig.view.runsStarted, 1);
    EXPECT_EQ(rig.view.versionFields[kDeviceVersionField], QByteArray("V100"));
}

TEST(DeviceRun, EveryTextComesWithItsKind) {
    using K = TextKind;
    // The texts may carry line ends that the listener's lines do not have, so they are taken out
    // before comparing.
    const auto P = [](const char* t) { return std::make_pair(U(t).remove(QStringLiteral("\r\n")), K::Prompt); };
    const auto G = [](const char* t) { return std::make_pair(U(t).remove(QStringLiteral("\r\n")), K::Progress); };
    const auto F = [](const char* t) { return std::make_pair(U(t).remove(QStringLiteral("\r\n")), K::Failure); };
    const auto R = [](const char* t) { return std::make_pair(U(t).remove(QStringLiteral("\r\n")), K::Result); };
    using namespace texts;
    const struct {
        const char* name;
        QByteArray device; // empty: no device at all
        // A script sees each frame first. No value leaves the frame to the fake device's usual
        // answer, an empty list is silence, and a filled list is sent as the reply.
        std::function<std::optional<QList<QByteArray>>(const QByteArray&)> script;
        QList<std::pair<QString, K>> expected; // after the selection's own texts
    } cases[] = {
        {"upgraded", "V100", {}, {G(kConnecting), G(kUpdatingProgram), R(kSuccessBox), R(kSuccessLog)}},
        {"up to date", "V200", {}, {G(kConnecting), R(kUpToDateBox), R(kUpToDateLogLine)}},
        {"no device", {}, {}, {F(kNoPortAtPress), F(kNoPortLog)}},
        {"refused",
         "V100",
         [](const QByteArray& f) -> std::optional<QList<QByteArray>> {
             // Program data gets this reply each time, retransmissions included, so the run uses
             // up its tries and ends as refused. The version query is still answered as usual.
             if (FrameKind(f) == 1)
                 return QList<QByteArray>{QByteArray(1, '\x7f')};
             return std::nullopt;
         },
         {G(kConnecting), G(kUpdatingProgram), F(kFailedBox), F(kFailedLog)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RunRig rig;
        if (!c.device.isEmpty())
            rig.AddDevice(1, c.device).script = c.script;
        // The package is version V200 with one program block and no GPS data. That is why the V200
        // device gets no data at all, and why no row expects a text about a GPS section.
        ASSERT_EQ(rig.Select(MakePackage(64, 0)), SelectionOutcome::Ready);
        EXPECT_EQ(rig.heard.texts, (QList<std::pair<QString, K>>{P(kFirstPrompt), P(kSecondPrompt)}));
        // Drops the two prompts just checked, so that the expected lists hold the run's own texts
        // alone.
        rig.heard.texts.clear();
        rig.UpgradeAndPump();
        EXPECT_EQ(rig.heard.texts, c.expected);
    }
    // A package that cannot be used, and one chosen during a run.
    RunRig rig;
    EXPECT_EQ(rig.Select(QByteArray(5, 'x')), SelectionOutcome::TooSmall);
    EXPECT_EQ(rig.heard.texts.last(), F(kFileTooSmall));
    // Silence on every frame keeps the run open after Upgrade, so the next selection meets a run
    // under way and is turned away as busy.
    rig.AddDevice(1, "V100").script = [](const QByteArray&) { return QList<QByteArray>{}; };
    rig.Select(MakePackage(64, 0));
    rig.run.Upgrade();
    EXPECT_EQ(rig.Select(MakePackage(64, 0)), SelectionOutcome::Busy);
    EXPECT_EQ(rig.heard.texts.last(), F(kBusySelecting));
}

TEST(DeviceRun, ProgressIsComputedOnceAndNoMoreOftenThanAsked) {
    // Every change told: the facts carry the section, block, percent and bytes.
    RunRig every(0);
    every.AddDevice(1, "V1");
    // Four blocks in each section, 256 + 1024 = 1280 bytes in all, so one block count fits both
    // phases below.
    every.Select(MakePackage(64 * 4, 256 * 4));
    every.UpgradeTickByTick();
    // Without this the loop below would pass on an empty list.
    ASSERT_GE(every.heard.progress.size(), 4);
    // Starts below zero so that a first report with 0 bytes would be accepted.
    std::int64_t sent = -1;
    for (const RunFacts& p : every.heard.progress) {
        EXPECT_GT(p.sentBytes, sent) << "told without bytes acknowledged since the last time";
        sent = p.sentBytes;
        EXPECT_EQ(p.totalBytes, 64 * 4 + 256 * 4);
        // Rounded down: one program block gives 64 * 100 / 1280 = 5, and the whole program with
        // one GPS block gives 512 * 100 / 1280 = 40.
        EXPECT_EQ(p.percent, int(p.sentBytes * 100 / p.totalBytes));
        EXPECT_TRUE(p.phase == Phase::Program || p.phase == Phase::Gps);
        EXPECT_EQ(p.blocks, 4);
        // The block under way: the next one unacknowledged, the last one once all are.
        const std::int64_t acked = p.phase == Phase::Program ? p.sentBytes / 64 : (p.sentBytes - 256) / 256;
        // Blocks count from 0. At 512 bytes in the GPS phase, 256 belong to the program, so one
        // GPS block is acknowledged and block 1 is under way. At 1280 bytes four are acknowledged,
        // and the limit keeps the number at 3.
        EXPECT_EQ(p.block, std::min<std::int64_t>(acked, 3));
    }
    // At most once an interval: with a long one, only the first change is told.
    RunRig seldom(60000);
    seldom.AddDevice(1, "V1");
    seldom.Select(MakePackage(64 * 4, 256 * 4));
    seldom.UpgradeTickByTick();
    // The last change is not forced out either, so a front end cannot count on a Progress at 100
    // percent. The final figures come with Finished.
    EXPECT_EQ(seldom.heard.progress.size(), 1);
}

TEST(DeviceRun, WithoutADisplayTheOpenDialogIsAnsweredWithThePackageSet) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.dat"));
    ASSERT_TRUE(WriteFile(path, MakePackage(64, 0)));
    Recorder heard;
    // No view is passed, so the run has to answer the open dialog itself, from the path set below.
    DeviceRun run(heard, RunRig::Parts(), {});
    EXPECT_EQ(run.SelectPackage(), SelectionOutcome::Cancelled) << "no package set: the dialog is cancelled";
    run.SetPackagePath(path);
    EXPECT_EQ(run.SelectPackage(), SelectionOutcome::Ready);
    // The engine keeps the path absolute and with the system's separators, so the expected path
    // goes through the same conversion.
    EXPECT_EQ(run.Engine().State().packagePath, QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath()));
}

TEST(DeviceRun, ALostPortEndsTheRunWithWhereItStoodAndThePortsWords) {
    RunRig rig;
    rig.AddDevice(1, "V1").script = [](const QByteArray& f) -> std::optional<QList<QByteArray>> {
        // FrameKind 1 is program data, and FrameBlock counts from 0, so 2 is the third block.
        if (FrameKind(f) == 1 && FrameBlock(f) == 2)
            return QList<QByteArray>{}; // held at program block 3
        return std::nullopt;
    };
    rig.Select(MakePackage(64 * 5, 0));
    rig.UpgradeAndPump();
    // The run is still waiting for block 3 here. Losing the port ends it within this call, without
    // a tick of the clock.
    rig.Comm().LosePort();
    ASSERT_EQ(rig.heard.ends.size(), 1);
    const RunEnd& end = rig.heard.ends[0];
    EXPECT_EQ(end.outcome, RunOutcome::PortLost);
    EXPECT_EQ(end.facts.phase, Phase::Program);
    EXPECT_EQ(end.facts.block, 2);
    EXPECT_EQ(end.facts.blocks, 5);
    // The cause adds 1 to the block of the facts, 2 becoming 3. With no lineError set, no words in
    // brackets follow.
    EXPECT_EQ(CauseText(end), "COM1 /dev/fake1: the port went away during program data block 3 of 5");
}

TEST(DeviceRun, AFinishFrameThatDoesNotLeaveIsNoSuccessAndTheCauseSaysSo) {
    RunRig rig;
    rig.AddDevice(1, "V1");
    // The data blocks are still answered, but the finish frame is not reported as sent until
    // ReleaseOutput, so the run stays open after its last block.
    rig.Comm().holdOutput = true;
    rig.Comm().lineError = QStringLiteral("what was written did not leave the port within 10000 ms");
    rig.Select(MakePackage(64 * 2, 256));
    rig.UpgradeAndPump();
    EXPECT_TRUE(rig.heard.ends.isEmpty()) << "no end while the finish frame waits";
    // False means that the output failed to leave. Every block has been acknowledged by now, yet
    // the run must not count as upgraded.
    rig.Comm().ReleaseOutput(false);
    ASSERT_EQ(rig.heard.ends.size(), 1);
    const RunEnd& end = rig.heard.ends[0];
    EXPECT_EQ(end.outcome, RunOutcome::PortLost);
    // The finish frame has no phase of its own, so the cause names the last data block, here the
    // single GPS block.
    EXPECT_EQ(CauseText(end), "COM1 /dev/fake1: the port went away during GPS data block 1 of 1 (what was written "
                              "did not leave the port within 10000 ms)");
}

TEST(DeviceRun, KeepsTheComputerAwakeFromTheStartOfARunToItsEnd) {
    const struct {
        const char* name;
        std::function<void(RunRig&)> end;
    } cases[] = {
        {"the run ends by itself", [](RunRig& rig) { rig.Comm().ReleaseOutput(true); }},
        {"the run is stopped", [](RunRig& rig) { rig.run.Abort(); }},
        {"the port goes away", [](RunRig& rig) { rig.Comm().LosePort(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The count is shared by all runs in the process. One left over from an earlier case would
        // shift every number below.
        ASSERT_EQ(KeepAwake::Holders(), 0);
        RunRig rig;
        // Each rig has its own fake ports, so both runs can use COM1 at once.
        RunRig other;
        rig.AddDevice(1, "V1");
        other.AddDevice(1, "V1").script = [](const QByteArray& f) -> std::optional<QList<QByteArray>> {
            return FrameKind(f) == 1 ? std::optional<QList<QByteArray>>(QList<QByteArray>{}) : std::nullopt;
        };
        // Keeps this run waiting on its finish frame, so that it is still under way when the case
        // ends it in its own way.
        rig.Comm().holdOutput = true;
        rig.Select(MakePackage(64, 0));
        other.Select(MakePackage(64, 0));
        EXPECT_EQ(KeepAwake::Holders(), 0) << "a chosen package alone holds nothing";
        rig.UpgradeAndPump();
        EXPECT_EQ(KeepAwake::Holders(), 1);
        other.UpgradeAndPump(); // silent on its first block
        EXPECT_EQ(KeepAwake::Holders(), 2);
        c.end(rig);
        ASSERT_EQ(rig.heard.ends.size(), 1);
        EXPECT_EQ(KeepAwake::Holders(), 1) << "the other run still holds it";
        other.run.Abort();
        EXPECT_EQ(KeepAwake::Holders(), 0);
        EXPECT_FALSE(KeepAwake::Held());
    }
    // A run destroyed while it runs lets go too.
    {
        // Held by pointer so that the run can be destroyed at a chosen point, with no Abort and no
        // end of its own before it.
        auto rig = std::make_unique<RunRig>();
        rig->AddDevice(1, "V1").script = [](const QByteArray&) -> std::optional<QList<QByteArray>> {
            return QList<QByteArray>{};
        };
        rig->Select(MakePackage(64, 0));
        rig->UpgradeAndPump();
        EXPECT_EQ(KeepAwake::Holders(), 1);
        rig.reset();
        EXPECT_EQ(KeepAwake::Holders(), 0);
    }
}

TEST(RunFacts, ThePortOfARunIsWhereTheDeviceAnsweredElseTheLastPortThatExists) {
    RunFacts facts;
    // With nothing tried and no device found, the number is 0.
    EXPECT_EQ(PortOfRun(facts).com, 0);
    facts.attempts = {{1, "/dev/ttyUSB0", PortTrial::Opened, false},
                      {2, "/dev/ttyUSB1", PortTrial::Failed, false},
                      {3, "", PortTrial::Failed, false},
                      {20, "", PortTrial::Failed, false}};
    // COM1 opened and COM2 did not, yet COM2 is chosen: what counts is the last attempt with a
    // path. 3 and 20 have none.
    EXPECT_EQ(PortOfRun(facts).com, 2);
    EXPECT_EQ(PortOfRun(facts).path, "/dev/ttyUSB1");
    facts.attempts.remove(0, 2);
    EXPECT_EQ(PortOfRun(facts).com, 20); // no port at all: the last number tried
    // A device that was found wins over the attempts, even though COM1 is no longer among them.
    facts.com = 1;
    facts.port = "/dev/ttyUSB0";
    EXPECT_EQ(PortOfRun(facts).path, "/dev/ttyUSB0");
    EXPECT_TRUE(PortOfRun(facts).answered);
}

TEST(Causes, EachEndInEnglishAndInChinese) {
    const auto At = [](int com, const char* path, Phase phase, int block, int blocks) {
        RunFacts f;
        f.com = com;
        f.port = QString::fromLatin1(path);
        f.phase = phase;
        // Counted from 0, as a run does it: block 2 of 11 reads as block 3 of 11 in the texts
        // below.
        f.block = block;
        f.blocks = blocks;
        return f;
    };
    RunFacts noDevice;
    // The third attempt has no path, so the cause leaves it out and names the first two.
    noDevice.attempts = {{1, "/dev/ttyS0", PortTrial::Opened, false},
                         {2, "/dev/ttyUSB4", PortTrial::Missing, false},
                         {3, QString(), PortTrial::Missing, false}};
    RunFacts windowsNoDevice;
    // An attempt n whose path is COMn, in either letter case, is a name made by the scan, and is
    // left out when missing. Attempt 4 with COM9 does not match its number, so it stays in the
    // cause.
    windowsNoDevice.attempts = {{1, "COM1", PortTrial::Opened, false},
                                {2, "COM2", PortTrial::Missing, false},
                                {3, "com3", PortTrial::Missing, false},
                                {4, "COM9", PortTrial::Missing, false}}; // named with -p
    RunFacts windowsNoPort;
    // All twenty are the scan's own names, so nothing is left to list and the cause is the same as
    // for a run with no attempts.
    for (int n = 1; n <= 20; ++n)
        windowsNoPort.attempts << PortAttempt{n, QStringLiteral("COM%1").arg(n), PortTrial::Missing, false};
    RunFacts lost = At(2, "/dev/ttyUSB1", Phase::Gps, 9, 40);
    // Only the English cause quotes these words; the Chinese one says that the cable or adapter
    // was pulled out.
    lost.lineError = QStringLiteral("Input/output error");
    const struct {
        const char* name;
        RunEnd end;
        const char* english;
        const char* chinese;
    } cases[] = {
        {"refused",
         {RunOutcome::Refused, At(3, "/dev/ttyUSB0", Phase::Program, 2, 11)},
         "COM3 /dev/ttyUSB0: the device refused program data block 3 of 11 four times",
         "COM3（/dev/ttyUSB0）上的设备 4 次拒收程序数据第 3/11 块"},
        {"unanswered, on Windows",
         {RunOutcome::NoResponse, At(1, "COM7", Phase::Gps, 0, 4)},
         "COM7: no answer to GPS data block 1 of 4 after 4 transmissions",
         "COM7 上的设备对GPS数据第 1/4 块发送 4 次都没有应答"},
        {"version query unanswered",
         {RunOutcome::NoResponse, At(1, "COM2", Phase::Version, 0, 0)},
         "COM2: no answer to the version query after 4 transmissions",
         "COM2 上的设备对版本查询发送 4 次都没有应答"},
        {"line lost",
         {RunOutcome::PortLost, lost},
         "COM2 /dev/ttyUSB1: the port went away during GPS data block 10 of 40 (Input/output error)",
         "COM2（/dev/ttyUSB1）在GPS数据第 10/40 块时断开：串口线或 USB 转串口适配器被拔出"},
        {"no device",
         {RunOutcome::NoDevice, noDevice},
         "no device answered: COM1 /dev/ttyS0: no answer; COM2 /dev/ttyUSB4: no such port",
         "COM1（/dev/ttyS0）没有应答；COM2（/dev/ttyUSB4）没有这个串口"},
        {"no device, on Windows: the scan's own COM names that lead nowhere are left out",
         {RunOutcome::NoDevice, windowsNoDevice},
         "no device answered: COM1: no answer; COM9: no such port",
         "COM1 没有应答；COM9 没有这个串口"},
        {"no port at all, on Windows",
         {RunOutcome::NoDevice, windowsNoPort},
         "there is no serial port to try (see waypatch-cli ports, or give one with -p)",
         "电脑上没有串口：请插好 USB 串口线，并确认已装好驱动"},
        {"no port at all",
         {RunOutcome::NoDevice, RunFacts{}},
         "there is no serial port to try (see waypatch-cli ports, or give one with -p)",
         "电脑上没有串口：请插好 USB 串口线，并确认已装好驱动"},
        {"stopped",
         {RunOutcome::Interrupted, At(1, "COM3", Phase::Gps, 1, 2)},
         "COM3: stopped during GPS data block 2 of 2; the device must be upgraded again",
         "COM3 在GPS数据第 2/2 块时被停止"},
        {"upgraded", {RunOutcome::Upgraded, At(1, "COM3", Phase::Gps, 1, 2)}, "", ""},
        {"up to date", {RunOutcome::UpToDate, At(1, "COM3", Phase::Version, 0, 0)}, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Without a device tree: under wine these run on a Windows whose tree has no adapter, which
        // test_device_tree's cases are about.
        EXPECT_EQ(CauseText(c.end, Language::English, std::nullopt), U(c.english));
        // The Chinese text is a wording of its own, not a translation: for a stopped run it leaves
        // out that the device must be upgraded again. Both are empty for a run that ended well.
        EXPECT_EQ(CauseText(c.end, Language::Chinese, std::nullopt), U(c.chinese));
    }
}
