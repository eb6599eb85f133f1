// SPDX-License-Identifier: Apache-2.0
// The block transfer, its failures, and the progress figure.

#include "Rig.h"
#include "upgrade/Texts.h"

#include <gtest/gtest.h>

using namespace waypatch;
using Kind = FakeComm::PortKind;

namespace {

using Script = std::function<std::optional<QList<QByteArray>>(const QByteArray&)>;

// Refuses or ignores chosen transmissions of one block: answers[i] is the reply to its (i+1)-th
// transmission ("" = silence); later transmissions are acknowledged.
Script Misbehave(int kind, int block, QList<QByteArray> answers) {
    auto count = std::make_shared<int>(0);
    return [=](const QByteArray& f) -> std::optional<QList<QByteArray>> {
        if (FrameKind(f) != kind || FrameBlock(f) != block || *count >= answers.size())
            return std::nullopt;
        const QByteArray a = answers[(*count)++];
        return a.isEmpty() ? QList<QByteArray>{} : QList<QByteArray>{a};
    };
}

// Runs until the run ends, ticking every timer once a round and delivering replies.
void RunPolling(Rig& rig, int maxTicks = 200000) {
    for (int i = 0; i < maxTicks && rig.engine.IsRunning(); ++i) {
        rig.comm.Pump();
        rig.Tick(kProbeTimer);
        rig.Tick(kWatchdogTimer);
        rig.Tick(kProgressTimer);
    }
    rig.Tick(kProgressTimer);
}

// Silence on the watchdog: ticks until the packet goes out again (or the run ends).
void WaitOutWatchdog(Rig& rig) {
    const auto before = rig.comm.writes.size();
    while (rig.Running(kWatchdogTimer) && rig.comm.writes.size() == before)
        rig.engine.OnTimer(kWatchdogTimer);
}

} // namespace

TEST(Transfer, WholeRunSendsEveryByteInOrderThenFinishesOnce) {
    for (const bool decideOnArrival : {true, false}) {
        SCOPED_TRACE(decideOnArrival ? "deciding on arrival" : "deciding on ticks");
        Rig rig(CUpgradeEngine::kBaseTickMs, decideOnArrival);
        FakeDevice& device = rig.AddDevice(1, "V100");
        const QByteArray package = MakePackage(1000, 3000, "V200");
        const QString path = rig.Write(package);
        rig.Select(path);
        rig.engine.OnUpgrade();
        RunPolling(rig);

        EXPECT_EQ(device.badFrames, 0);
        EXPECT_EQ(device.Program(), Padded(package.mid(20, 1000), 64));
        EXPECT_EQ(device.Gps(), Padded(package.mid(1020, 3000), 256));
        EXPECT_EQ(rig.Sent(1).size(), 16);
        EXPECT_EQ(rig.Sent(2).size(), 12);
        for (int i = 0; i < 16; ++i)
            EXPECT_EQ(FrameBlock(rig.Sent(1)[i]), i);
        ASSERT_EQ(device.finishes, 1);
        EXPECT_EQ(rig.comm.writes.back().bytes, QByteArray::fromHex("6904000093")) << "nothing after the finish";

        EXPECT_EQ(rig.view.boxes, QStringList{U(texts::kSuccessBox)});
        EXPECT_EQ(rig.State().log, U(texts::kFirstPrompt) + U(texts::kSecondPrompt) + U(texts::kConnecting) +
                                       U(texts::kUpdatingProgram) + U(texts::kUpdatingGps) + U(texts::kSuccessLog));
        EXPECT_EQ(rig.view.trace.last(), QStringLiteral("log:") + U(texts::kSuccessLog));
        EXPECT_EQ(rig.view.shownLog, rig.State().log) << "the view was told every change of the log";
        EXPECT_EQ(rig.view.versionFields[kDeviceVersionField], QByteArray("V100"));
        EXPECT_EQ(rig.State().phase, Phase::Finished);
        EXPECT_EQ(rig.State().sentBytes, 16 * 64 + 12 * 256);
        EXPECT_TRUE(rig.view.upgradeEnabled);
        EXPECT_EQ(rig.view.progress, 99);
        EXPECT_TRUE(!rig.ticks.AnyRunning()) << "every timer stopped";
        EXPECT_EQ(rig.view.outcomes, std::vector<RunOutcome>{RunOutcome::Upgraded});
        // The package file is never changed.
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), package);
    }
}

TEST(Transfer, SectionsEndToEnd) {
    const struct {
        const char* name;
        QByteArray package;
        int programBlocks, gpsBlocks;
        std::int64_t sentBytes;
    } cases[] = {
        {"program of 130 bytes only", MakePackage(130, 0), 3, 0, 192},
        {"GPS only", MakePackage(0, 513), 0, 3, 768},
        {"program past the end of the file", HeaderBytes({"V2", 20, 0xFFFFFFFF, 200, 0}) + Pattern(70, 1), 4, 0, 256},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        FakeDevice& device = rig.AddDevice(1, "V1");
        rig.Select(rig.Write(c.package));
        rig.UpgradeAndPump();
        EXPECT_EQ(rig.Sent(1).size(), c.programBlocks);
        EXPECT_EQ(rig.Sent(2).size(), c.gpsBlocks);
        EXPECT_EQ(rig.State().sentBytes, c.sentBytes);
        EXPECT_EQ(device.finishes, 1);
        EXPECT_EQ(device.badFrames, 0);
    }
    Rig rig;
    FakeDevice& device = rig.AddDevice(1, "V1");
    rig.Select(rig.Write(HeaderBytes({"V2", 20, 0xFFFFFFFF, 200, 0}) + Pattern(70, 1)));
    rig.UpgradeAndPump();
    EXPECT_EQ(device.Program(), Pattern(70, 1) + QByteArray(256 - 70, char(0xFF)));
}

TEST(Transfer, BlockIndexGoesOutLowByteFirstAndWraps) {
    Rig rig;
    FakeDevice& device = rig.AddDevice(1, "V1");
    const int blocks = 0x10002;
    rig.Select(rig.Write(MakePackage(qsizetype(blocks) * 64, 0)));
    rig.UpgradeAndPump();
    ASSERT_EQ(device.finishes, 1);
    const auto sent = rig.Sent(1);
    ASSERT_EQ(sent.size(), blocks);
    EXPECT_EQ(sent[0x1234].mid(2, 2), QByteArray::fromHex("3412"));
    EXPECT_EQ(FrameBlock(sent[0x10001]), 1); // only 16 bits go on the wire
}

TEST(Transfer, DeviceAlreadyUpToDate) {
    Rig rig;
    rig.AddDevice(1, "V100");
    rig.Select(rig.Write(MakePackage(640, 0, "V100")));
    rig.view.progress = 40;
    rig.UpgradeAndPump();
    EXPECT_TRUE(rig.Sent(1).isEmpty());
    EXPECT_TRUE(rig.Sent(4).isEmpty());
    EXPECT_EQ(rig.view.boxes, QStringList{U(texts::kUpToDateBox)});
    EXPECT_TRUE(rig.State().log.endsWith(U(texts::kUpToDateLogLine)));
    EXPECT_EQ(rig.view.progress, 0);
    EXPECT_TRUE(rig.view.upgradeEnabled);
    EXPECT_FALSE(rig.engine.IsRunning());
    EXPECT_EQ(rig.view.outcomes, std::vector<RunOutcome>{RunOutcome::UpToDate});
}

TEST(Transfer, VersionsCompareByteForByte) {
    // "V1" with a zero byte inside equals "V1" padded: zero bytes are dropped on both sides.
    Rig rig;
    rig.AddDevice(1, QByteArray("V\0"
                                "1",
                                3));
    rig.Select(rig.Write(MakePackage(64, 0, QByteArray("V1\0\0", 4))));
    rig.UpgradeAndPump();
    EXPECT_EQ(rig.view.boxes, QStringList{U(texts::kUpToDateBox)});
    // GBK bytes that differ only in case are different versions.
    Rig other;
    other.AddDevice(1, "v100");
    other.Select(other.Write(MakePackage(64, 0, "V100")));
    other.UpgradeAndPump();
    EXPECT_EQ(other.view.boxes, QStringList{U(texts::kSuccessBox)});
}

TEST(Transfer, RefusalsAndTimeoutsShareFourTransmissions) {
    const QByteArray refuse = QByteArray::fromHex("EE");
    const struct {
        const char* name;
        QList<QByteArray> answers; // to block 1's transmissions; "" = silence
        bool succeeds;
        const char* box;
    } cases[] = {
        {"three refusals, then taken", {refuse, refuse, refuse}, true, texts::kSuccessBox},
        {"four refusals", {refuse, refuse, refuse, refuse}, false, texts::kFailedBox},
        {"silence, refusal, silence, then taken", {"", refuse, ""}, true, texts::kSuccessBox},
        {"refusal, silence, refusal, silence", {refuse, "", refuse, ""}, false, texts::kNoResponseBox},
        {"four silences", {"", "", "", ""}, false, texts::kNoResponseBox},
        {"silence, silence, silence, refusal", {"", "", "", refuse}, false, texts::kFailedBox},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        FakeDevice& device = rig.AddDevice(1, "V1");
        device.script = Misbehave(1, 1, c.answers);
        rig.Select(rig.Write(MakePackage(64 * 3, 0)));
        rig.engine.OnUpgrade();
        for (int guard = 0; guard < 10 && rig.engine.IsRunning(); ++guard) {
            rig.comm.Pump();
            WaitOutWatchdog(rig);
        }
        rig.comm.Pump();
        EXPECT_EQ(rig.view.boxes, QStringList{U(c.box)});
        int block1 = 0;
        for (const auto& f : rig.Sent(1))
            block1 += FrameBlock(f) == 1;
        EXPECT_EQ(block1, std::min<int>(4, int(c.answers.size()) + 1));
        if (c.succeeds) {
            EXPECT_EQ(device.finishes, 1);
            EXPECT_EQ(device.Program(), Pattern(192, 1));
            continue;
        }
        EXPECT_EQ(device.finishes, 0);
        EXPECT_EQ(FrameBlock(rig.Sent(1).last()), 1) << "the next block is never sent";
        EXPECT_EQ(rig.State().block, 1);
        EXPECT_EQ(rig.State().phase, Phase::Program);
        EXPECT_TRUE(rig.view.upgradeEnabled);
        EXPECT_FALSE(rig.engine.IsRunning());
        const bool refused = QString(c.box) == QString(texts::kFailedBox);
        EXPECT_EQ(rig.view.trace.last(),
                  QStringLiteral("log:") + U(refused ? texts::kFailedLog : texts::kNoResponseLog));
        EXPECT_EQ(rig.view.outcomes.back(), refused ? RunOutcome::Refused : RunOutcome::NoResponse);
    }
}

TEST(Transfer, RetryCountRestartsWithEachNewBlock) {
    // Block 0 uses up three resends; block 1 may still be refused without ending the run.
    Rig rig;
    FakeDevice& device = rig.AddDevice(1, "V1");
    const QByteArray refuse = QByteArray::fromHex("30");
    const Script first = Misbehave(1, 0, {refuse, refuse, refuse});
    const Script second = Misbehave(1, 1, {refuse});
    device.script = [=](const QByteArray& f) { return FrameBlock(f) == 0 ? first(f) : second(f); };
    rig.Select(rig.Write(MakePackage(64 * 2, 0)));
    rig.UpgradeAndPump();
    EXPECT_EQ(rig.view.boxes, QStringList{U(texts::kSuccessBox)});
    EXPECT_EQ(rig.Sent(1).size(), 4 + 2);
    EXPECT_EQ(device.Program(), Pattern(128, 1));
}

TEST(Transfer, WatchdogLimitsInTicks) {
    HeaderFields fields{"V2", 20, 20 + 64, 64, 256};
    Rig rig;
    FakeDevice& device = rig.AddDevice(1, "V1");
    rig.Select(rig.Write(HeaderBytes(fields) + Pattern(64, 1) + Pattern(256, 2)));
    device.script = Misbehave(2, 0, {""}); // GPS block 0's first transmission gets no answer
    rig.UpgradeAndPump();
    ASSERT_EQ(rig.State().phase, Phase::Gps);
    EXPECT_EQ(rig.Inner().ReplyTimeout(), 3600);
    EXPECT_EQ(rig.Tick(kWatchdogTimer, 3600), 3600);
    EXPECT_EQ(rig.Sent(2).size(), 1);
    rig.Tick(kWatchdogTimer);
    EXPECT_EQ(rig.Sent(2).size(), 2) << "resent on the 3601st tick";
    rig.comm.Pump();
    EXPECT_EQ(rig.Inner().ReplyTimeout(), 360) << "the first GPS acknowledgement restores the short wait";
    EXPECT_EQ(device.finishes, 1);
}

TEST(Transfer, TimeoutIsJudgedBeforeTheReply) {
    Rig rig(CUpgradeEngine::kBaseTickMs, false);
    FakeDevice& device = rig.AddDevice(1, "V1");
    device.script = Misbehave(1, 0, {""});
    rig.Select(rig.Write(MakePackage(64, 0)));
    rig.engine.OnUpgrade();
    rig.comm.Pump();
    rig.Tick(kProbeTimer); // device found
    rig.comm.Pump();
    rig.Tick(kWatchdogTimer); // version reply handled: block 0 sent, no answer
    ASSERT_EQ(rig.Sent(1).size(), 1);
    rig.Tick(kWatchdogTimer, 360);
    rig.comm.Deliver(QByteArray::fromHex("01")); // first seen on the 361st tick
    rig.Tick(kWatchdogTimer);
    EXPECT_EQ(rig.Sent(1).size(), 2);
    EXPECT_EQ(rig.State().retry, 2);
    EXPECT_EQ(device.finishes, 0);
}

TEST(Transfer, RepliesThatDoNotBelongToThePhaseAreRefusals) {
    const struct {
        const char* name;
        int kind, block; // the packet whose first transmission gets the odd reply
        QByteArray reply;
    } cases[] = {
        {"version reply during program blocks", 1, 1, QByteArray::fromHex("00")},
        {"GPS acknowledgement during program blocks", 1, 0, QByteArray::fromHex("02")},
        {"program acknowledgement during GPS blocks", 2, 1, QByteArray::fromHex("01")},
        {"program acknowledgement to the version query", 0, 0, QByteArray::fromHex("0156313030")},
        {"GPS acknowledgement to the version query", 0, 0, QByteArray::fromHex("0256313030")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        FakeDevice& device = rig.AddDevice(1, "V1");
        auto probeDone = std::make_shared<bool>(false);
        auto odd = Misbehave(c.kind, c.block, {c.reply});
        device.script = [&, probeDone, odd](const QByteArray& f) -> std::optional<QList<QByteArray>> {
            if (FrameKind(f) == 0 && !*probeDone) { // let the probe's own query through
                *probeDone = true;
                return std::nullopt;
            }
            return odd(f);
        };
        rig.Select(rig.Write(MakePackage(64 * 2, 256 * 2)));
        rig.UpgradeAndPump();
        EXPECT_EQ(device.finishes, 1);
        EXPECT_EQ(device.Program(), Pattern(128, 1)) << "no block skipped";
        EXPECT_EQ(device.Gps(), Pattern(512, 2));
        int copies = 0;
        for (const auto& f : rig.Sent(c.kind))
            copies += FrameBlock(f) == c.block;
        EXPECT_EQ(copies, c.kind == 0 ? 3 : 2) << "the packet was sent again";
    }
}

TEST(Transfer, OverlongRepliesStayInsideTheReplyBuffer) {
    Rig rig;
    FakeDevice& device = rig.AddDevice(1, "V1");
    device.script = [](const QByteArray& f) -> std::optional<QList<QByteArray>> {
        const QByteArray tail(300, char(0x5A));
        if (FrameKind(f) == 0)
            return QList<QByteArray>{QByteArray::fromHex("0056313030") + tail};
        if (FrameKind(f) == 1)
            return QList<QByteArray>{QByteArray::fromHex("01") + tail};
        return std::nullopt;
    };
    rig.Select(rig.Write(MakePackage(64 * 3, 0)));
    rig.UpgradeAndPump();
    EXPECT_EQ(device.finishes, 1);
    EXPECT_EQ(rig.State().deviceVersion, QByteArray("V100"));
}

TEST(Transfer, RetryAfterAFailureSendsTheWholePackageAgain) {
    Rig rig;
    FakeDevice& device = rig.AddDevice(1, "V1");
    const QByteArray package = MakePackage(64 * 3, 256 * 3, "V2");
    rig.Select(rig.Write(package));
    // The first run dies in the GPS data after a long wait for its first block.
    device.script = Misbehave(2, 0, {"", "", "", ""});
    rig.engine.OnUpgrade();
    for (int guard = 0; guard < 10 && rig.engine.IsRunning(); ++guard) {
        rig.comm.Pump();
        WaitOutWatchdog(rig);
    }
    ASSERT_EQ(rig.view.boxes, QStringList{U(texts::kNoResponseBox)});
    ASSERT_EQ(rig.Inner().ReplyTimeout(), 3600);

    device.script = nullptr;
    device.ClearImages();
    rig.engine.OnUpgrade();
    EXPECT_EQ(rig.Inner().ReplyTimeout(), 360) << "a new run starts with the short wait";
    rig.comm.Pump();
    EXPECT_EQ(device.finishes, 1);
    EXPECT_EQ(device.Program(), package.mid(20, 192));
    EXPECT_EQ(device.Gps(), package.mid(212, 768));
    EXPECT_EQ(rig.view.LastBox(), U(texts::kSuccessBox));
}

TEST(Transfer, TheDeviceGetsThePackageAsItWasChosen) {
    const QByteArray chosen = MakePackage(64 * 3, 256 * 2, "V2");
    const QByteArray other = MakePackage(64 * 5, 256, "V3") + QByteArray(100, 'o');
    const struct {
        const char* name;
        std::function<void(const QString&)> change;
    } changes[] = {
        {"truncated to 5 bytes", [](const QString& p) { WriteFile(p, QByteArray(5, 't')); }},
        {"rewritten with another package", [&](const QString& p) { WriteFile(p, other); }},
        {"removed", [](const QString& p) { QFile::remove(p); }},
    };
    for (const auto& c : changes) {
        for (const bool duringRun : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (duringRun ? " during the run" : " before the press"));
            Rig rig;
            FakeDevice& device = rig.AddDevice(1, "V1");
            const QString path = rig.Write(chosen);
            rig.Select(path);
            if (duringRun) {
                // The file changes as the device takes program block 1.
                device.script = [&](const QByteArray& f) -> std::optional<QList<QByteArray>> {
                    if (FrameKind(f) == 1 && FrameBlock(f) == 1)
                        c.change(path);
                    return std::nullopt;
                };
            } else {
                c.change(path);
            }
            rig.UpgradeAndPump();
            EXPECT_EQ(device.finishes, 1);
            EXPECT_EQ(device.badFrames, 0);
            EXPECT_EQ(device.Program(), chosen.mid(20, 192));
            EXPECT_EQ(device.Gps(), chosen.mid(212, 512));
            EXPECT_EQ(rig.view.boxes, QStringList{U(texts::kSuccessBox)});
        }
    }

    // A run that fails on a silent device, then the file is overwritten with 5 bytes: the next
    // press still sends the chosen package whole, under its own version.
    Rig rig;
    FakeDevice& device = rig.AddDevice(1, "V1");
    const QString path = rig.Write(MakePackage(128, 0, "V2"));
    rig.Select(path);
    device.script = [](const QByteArray& f) -> std::optional<QList<QByteArray>> {
        return FrameKind(f) == 1 ? std::optional<QList<QByteArray>>(QList<QByteArray>{}) : std::nullopt;
    };
    rig.UpgradeAndPump();
    rig.Tick(kWatchdogTimer, 4 * 361);
    ASSERT_EQ(rig.view.boxes, QStringList{U(texts::kNoResponseBox)});
    ASSERT_TRUE(WriteFile(path, QByteArray(5, 'x')));
    device.script = nullptr;
    device.ClearImages();
    rig.UpgradeAndPump();
    EXPECT_EQ(device.Program(), Pattern(128, 1));
    EXPECT_EQ(rig.view.LastBox(), U(texts::kSuccessBox));
    EXPECT_EQ(FrameBlock(rig.Sent(0).last()), 0);
    EXPECT_EQ(rig.Sent(0).last().mid(4, 4), QByteArray("V2\0\0", 4)) << "asked under the chosen version";
}

TEST(Transfer, MessageBoxesLetTicksAndRepliesGoOn) {
    // The user presses "选择升级文件" in the middle of a transfer: while its box is open, the
    // watchdog goes on ticking and the device's replies go on being taken, and the run ends.
    Rig rig;
    FakeDevice& device = rig.AddDevice(1, "V1");
    device.script = Misbehave(1, 1, {""}); // block 1 goes unanswered once
    rig.Select(rig.Write(MakePackage(64 * 3, 256)));
    rig.UpgradeAndPump();
    ASSERT_EQ(rig.State().block, 1);
    ASSERT_TRUE(rig.engine.IsRunning());

    int ticksDuringBox = 0;
    bool endedDuringBox = false;
    rig.view.whileBoxOpen = [&](const QString& text) {
        if (text != U(texts::kBusySelecting))
            return;
        ticksDuringBox += rig.Tick(kWatchdogTimer, 361); // block 1 goes out again
        rig.comm.Pump();                                 // and the rest of the run is answered
        endedDuringBox = !rig.engine.IsRunning();
    };
    rig.view.choices.push_back(rig.Write(MakePackage(64, 0, "V9"), "other.dat"));
    rig.engine.OnSelectPackage();

    EXPECT_EQ(ticksDuringBox, 361);
    EXPECT_TRUE(endedDuringBox);
    EXPECT_EQ(rig.view.boxes, (QStringList{U(texts::kBusySelecting), U(texts::kSuccessBox)}));
    EXPECT_EQ(device.finishes, 1);
    EXPECT_EQ(device.Program(), Pattern(192, 1));
    EXPECT_EQ(device.Gps(), Pattern(256, 2));
    EXPECT_EQ(rig.State().phase, Phase::Finished);
    EXPECT_EQ(rig.State().packageVersion, QByteArray("V200")) << "the busy box chose nothing";
}

TEST(Transfer, ALostPortEndsTheRunAtOnceSayingWhereItStopped) {
    // From the moment the device has answered the probe (a loss before that moves the probe on).
    const struct {
        const char* name;
        int kind, block;           // the frame the device falls silent on; the port is lost then
        QList<QByteArray> answers; // to that frame's transmissions ("" = silence)
        const char* where;
    } cases[] = {
        {"asking the version again", 0, 0, {QByteArray::fromHex("0056310000"), ""}, "版本查询"},
        {"in the program data", 1, 2, {""}, "程序数据第 3/4 块"},
        {"in the GPS data", 2, 0, {""}, "GPS数据第 1/2 块"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        FakeDevice& device = rig.AddDevice(1, "V1");
        device.script = Misbehave(c.kind, c.block, c.answers);
        rig.Select(rig.Write(MakePackage(64 * 4, 256 * 2)));
        rig.UpgradeAndPump();
        ASSERT_TRUE(rig.engine.IsTransferring()); // the device was found
        const auto written = rig.comm.writes.size();

        rig.comm.LosePort();
        EXPECT_FALSE(rig.engine.IsRunning());
        EXPECT_FALSE(rig.ticks.AnyRunning());
        EXPECT_EQ(rig.view.boxes, QStringList{U(texts::kNoResponseBox)});
        const QStringList& log = rig.view.logAppends;
        ASSERT_GE(log.size(), 2);
        EXPECT_EQ(log.last(), U(texts::kNoResponseLog));
        EXPECT_EQ(log[log.size() - 2], U("串口 COM1 已断开，升级停在") + U(c.where) + U("（/dev/fake1）\r\n"));
        EXPECT_EQ(rig.view.outcomes, std::vector<RunOutcome>{RunOutcome::PortLost});
        EXPECT_TRUE(rig.view.upgradeEnabled);
        EXPECT_EQ(rig.comm.writes.size(), written) << "nothing sent after the loss";
        // A press afterwards starts a new run that finds the device again.
        device.script = nullptr;
        rig.UpgradeAndPump();
        EXPECT_EQ(device.finishes, 1);
    }
    // A port the system itself calls COMn (Windows, or a port given by name) goes by that name.
    {
        Rig rig;
        rig.comm.names[1] = QStringLiteral("COM5");
        rig.AddDevice(1, "V1").script = Misbehave(1, 0, {""});
        rig.Select(rig.Write(MakePackage(64, 0)));
        rig.UpgradeAndPump();
        rig.comm.LosePort();
        const QStringList& log = rig.view.logAppends;
        ASSERT_GE(log.size(), 2);
        EXPECT_EQ(log[log.size() - 2], U("串口 COM5 已断开，升级停在程序数据第 1/1 块\r\n"));
    }
    // Outside a run a lost port changes nothing.
    Rig rig;
    rig.AddDevice(1, "V1");
    rig.Select(rig.Write(MakePackage(64, 0)));
    rig.UpgradeAndPump();
    rig.comm.LosePort();
    EXPECT_EQ(rig.view.boxes, QStringList{U(texts::kSuccessBox)});
    EXPECT_EQ(rig.view.outcomes, std::vector<RunOutcome>{RunOutcome::Upgraded});
}

TEST(Transfer, SuccessIsToldOnlyOnceTheFinishFrameHasLeft) {
    // The port holds the finish frame back; what happens meanwhile decides the run's end.
    enum class Then { Sent, NotSent, Abort, Lost };
    const struct {
        const char* name;
        Then then;
        RunOutcome outcome;
        const char* box; // nullptr: none
    } cases[] = {
        {"the frame leaves", Then::Sent, RunOutcome::Upgraded, texts::kSuccessBox},
        {"the frame does not leave in time", Then::NotSent, RunOutcome::PortLost, texts::kNoResponseBox},
        {"stopped while it waits", Then::Abort, RunOutcome::Interrupted, nullptr},
        {"the port goes away while it waits", Then::Lost, RunOutcome::PortLost, texts::kNoResponseBox},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        FakeDevice& device = rig.AddDevice(1, "V1");
        rig.comm.holdOutput = true;
        rig.Select(rig.Write(MakePackage(64, 256 * 2)));
        rig.UpgradeAndPump();
        ASSERT_EQ(device.finishes, 1);
        ASSERT_TRUE(rig.comm.OutputHeld());
        EXPECT_GE(rig.comm.sentWaits.back(), 5000) << "a busy machine gets seconds, not one";
        EXPECT_TRUE(rig.view.outcomes.empty()) << "no end before the frame has left";
        EXPECT_TRUE(rig.view.boxes.isEmpty());
        EXPECT_TRUE(rig.engine.IsRunning()) << "a run waiting for its last frame can still be stopped";
        EXPECT_FALSE(rig.view.upgradeEnabled);

        switch (c.then) {
        case Then::Sent:
            rig.comm.ReleaseOutput(true);
            break;
        case Then::NotSent:
            rig.comm.ReleaseOutput(false);
            break;
        case Then::Abort:
            EXPECT_TRUE(rig.engine.Abort());
            EXPECT_FALSE(rig.comm.GetPortOpen());
            break;
        case Then::Lost:
            rig.comm.LosePort();
            break;
        }
        EXPECT_EQ(rig.view.outcomes, std::vector<RunOutcome>{c.outcome});
        EXPECT_EQ(rig.view.boxes, c.box ? QStringList{U(c.box)} : QStringList{});
        EXPECT_FALSE(rig.engine.IsRunning());
        EXPECT_TRUE(rig.view.upgradeEnabled);
        if (c.outcome == RunOutcome::PortLost) {
            EXPECT_EQ(rig.view.logAppends[rig.view.logAppends.size() - 2],
                      U("串口 COM1 已断开，升级停在GPS数据第 2/2 块（/dev/fake1）\r\n"))
                << "it stopped after the last block, not at the version";
        }
        rig.comm.ReleaseOutput(true); // a late answer changes nothing
        EXPECT_EQ(rig.view.outcomes.size(), 1u);
    }
    // A byte from the device while the frame waits is no acknowledgement: the finish goes once.
    Rig rig;
    FakeDevice& device = rig.AddDevice(1, "V1");
    rig.comm.holdOutput = true;
    rig.Select(rig.Write(MakePackage(64, 256)));
    rig.UpgradeAndPump();
    ASSERT_TRUE(rig.comm.OutputHeld());
    const auto written = rig.comm.writes.size();
    rig.comm.Deliver(QByteArray::fromHex("02"));
    rig.Tick(kWatchdogTimer);
    EXPECT_EQ(rig.comm.writes.size(), written);
    EXPECT_EQ(device.finishes, 1);
    rig.comm.ReleaseOutput(true);
    EXPECT_EQ(rig.view.outcomes, std::vector<RunOutcome>{RunOutcome::Upgraded});
}

TEST(Transfer, AbortStopsSendingAndClosesThePort) {
    Rig rig;
    FakeDevice& device = rig.AddDevice(1, "V1");
    device.script = Misbehave(1, 1, {""});
    rig.Select(rig.Write(MakePackage(64 * 4, 0)));
    rig.UpgradeAndPump();
    ASSERT_TRUE(rig.engine.IsRunning());
    const auto written = rig.comm.writes.size();

    EXPECT_TRUE(rig.engine.Abort());
    EXPECT_FALSE(rig.comm.GetPortOpen());
    EXPECT_FALSE(rig.ticks.AnyRunning());
    EXPECT_EQ(rig.view.outcomes, std::vector<RunOutcome>{RunOutcome::Interrupted});
    EXPECT_TRUE(rig.view.boxes.isEmpty());
    EXPECT_EQ(rig.State().phase, Phase::Program);
    EXPECT_EQ(rig.State().block, 1);
    EXPECT_FALSE(rig.engine.Abort()) << "no run is under way any more";
    EXPECT_EQ(rig.comm.writes.size(), written);
    EXPECT_EQ(device.finishes, 0);
}

TEST(Transfer, RunCountsItsResendsAndAcknowledgedBlocks) {
    Rig rig;
    FakeDevice& device = rig.AddDevice(1, "V1");
    device.script = Misbehave(1, 1, {"\x7f", ""}); // a refusal, then a silence
    rig.Select(rig.Write(MakePackage(64 * 3, 256)));
    rig.UpgradeAndPump();
    rig.Tick(kWatchdogTimer, 361);
    rig.comm.Pump();
    ASSERT_EQ(device.finishes, 1);
    EXPECT_EQ(rig.State().resends, 2);
    EXPECT_EQ(rig.State().acknowledged, 4);
    // The next run counts afresh.
    rig.UpgradeAndPump();
    EXPECT_EQ(rig.State().resends, 0);
    EXPECT_EQ(rig.State().acknowledged, 4);
}

TEST(Progress, FollowsTheAcknowledgedBytes) {
    const struct {
        std::int64_t total, sent;
        int bar;
    } cases[] = {
        {1000, 0, 2},
        {1000, 512, 52},
        {1000, 960, 96},
        {1000, 1024, 99},
        {0, 0, 0},
        {40000000, 30000000, 75},
        {2147483647, 2147483392, 99}, // products far beyond 32 bits
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.total);
        EXPECT_EQ(ProgressPosition(c.sent, c.total), c.bar);
    }

    // On the engine's progress timer: the bar moves with each acknowledgement and the timer stops
    // at 99, the top of the bar.
    Rig rig;
    rig.AddDevice(1, "V1").script = Misbehave(1, 2, {""}); // hold the run at block 2
    rig.Select(rig.Write(MakePackage(64 * 4, 0)));
    rig.UpgradeAndPump();
    rig.Tick(kProgressTimer);
    EXPECT_EQ(rig.view.progress, ProgressPosition(128, 256));
    ASSERT_TRUE(rig.Running(kProgressTimer));
    rig.Tick(kWatchdogTimer, 361); // block 2 again, answered this time
    rig.comm.Pump();
    EXPECT_EQ(rig.view.progress, 99);
    EXPECT_FALSE(rig.Running(kProgressTimer));
}

TEST(Progress, StandsStillWhileTheFirstGpsBlockIsAwaited) {
    Rig rig;
    FakeDevice& device = rig.AddDevice(1, "V1");
    device.script = Misbehave(2, 0, {""});
    rig.Select(rig.Write(MakePackage(64 * 4, 256 * 4)));
    rig.UpgradeAndPump();
    ASSERT_EQ(rig.Inner().ReplyTimeout(), 3600);
    rig.view.progress = 17;
    rig.Tick(kProgressTimer, 50);
    EXPECT_EQ(rig.view.progress, 17);
}

TEST(Progress, AfterAFailedRunTheBarReturnsToItsPosition) {
    Rig rig(CUpgradeEngine::kBaseTickMs, false);
    FakeDevice& device = rig.AddDevice(1, "V1");
    device.script = Misbehave(1, 2, {"", "", "", ""});
    rig.Select(rig.Write(MakePackage(64 * 4, 0)));
    rig.engine.OnUpgrade();
    RunPolling(rig);
    ASSERT_EQ(rig.view.boxes, QStringList{U(texts::kNoResponseBox)});
    const int reached = 128 * 98 / 256 + 2;
    EXPECT_EQ(rig.view.progress, reached);
    EXPECT_TRUE(!rig.ticks.AnyRunning()) << "no timer runs once the run is over";

    // A press whose probe runs out of ports after a timeout: 0, then back to where it was.
    device.script = [](const QByteArray&) { return std::optional<QList<QByteArray>>(QList<QByteArray>{}); };
    rig.engine.OnUpgrade();
    rig.view.progressHistory.clear();
    rig.Tick(kProbeTimer, 121);
    EXPECT_EQ(rig.view.LastBox(), U(texts::kNoFurtherPort));
    EXPECT_EQ(rig.view.progressHistory, (std::vector<int>{0, reached}));
    EXPECT_TRUE(!rig.ticks.AnyRunning());

    // The next transfer starts the bar afresh.
    device.script = nullptr;
    rig.engine.OnUpgrade();
    RunPolling(rig);
    EXPECT_EQ(rig.view.progress, 99);
    EXPECT_EQ(device.finishes, 1);
}

TEST(Progress, ANewChoiceAfterAFailedRunMovesTheBarAsTheRunningTimerWould) {
    // The run fails at program block 2 of a package of 768 bytes: 128 bytes were acknowledged and
    // the bar stands at 128 × 98 / 768 + 2 = 18. The acknowledged bytes stay; the choice brings a
    // new total.
    const struct {
        const char* name;
        QByteArray package;
        int bar;
        std::vector<int> afterNoDevice; // the bar after a press whose probe runs out of ports
    } cases[] = {
        {"a larger package", MakePackage(1000, 0), 14, {0, 14}},                  // 12544 / 1000 + 2
        {"a package the acknowledged bytes cover", MakePackage(100, 0), 99, {0}}, // at the top the timer stops
        {"nothing to send", HeaderBytes({"V3", 0xFFFFFFFF, 0xFFFFFFFF, 0, 0}), 0, {}},
        {"nothing to send, lengths counted", HeaderBytes({"V3", 0xFFFFFFFF, 0xFFFFFFFF, 500, 0}), 27, {}},
        {"a file too small to be chosen", QByteArray(19, 'x'), 18, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        rig.AddDevice(1, "V1").script = Misbehave(1, 2, {"\xEE", "\xEE", "\xEE", "\xEE"});
        rig.Select(rig.Write(MakePackage(64 * 4, 256 * 2)));
        rig.UpgradeAndPump();
        ASSERT_EQ(rig.view.boxes, QStringList{U(texts::kFailedBox)});
        ASSERT_EQ(rig.view.progress, 18);

        rig.Select(rig.Write(c.package, "new.dat"));
        EXPECT_EQ(rig.view.progress, c.bar);
        EXPECT_EQ(rig.State().sentBytes, 128);
        EXPECT_FALSE(rig.ticks.AnyRunning()) << "no timer runs while idle";
        if (c.afterNoDevice.empty())
            continue;
        ASSERT_TRUE(rig.view.upgradeEnabled);
        rig.comm.SetPort(1, Kind::Present); // nobody answers any more
        rig.engine.OnUpgrade();
        rig.view.progressHistory.clear();
        rig.Tick(kProbeTimer, 121);
        EXPECT_EQ(rig.view.LastBox(), U(texts::kNoFurtherPort));
        EXPECT_EQ(rig.view.progressHistory, c.afterNoDevice);
    }
    // A run that failed while the first GPS block was awaited left the bar standing still; so it
    // stays through a new choice.
    Rig rig;
    rig.AddDevice(1, "V1").script = Misbehave(2, 0, {"", "", "", ""});
    rig.Select(rig.Write(MakePackage(64 * 4, 256 * 2)));
    rig.UpgradeAndPump();
    rig.Tick(kWatchdogTimer, 4 * 3601);
    ASSERT_EQ(rig.view.boxes, QStringList{U(texts::kNoResponseBox)});
    const std::vector<int> shown = rig.view.progressHistory;
    rig.Select(rig.Write(MakePackage(1000, 0), "new.dat"));
    EXPECT_EQ(rig.view.progressHistory, shown);
    EXPECT_FALSE(rig.ticks.AnyRunning());
}

TEST(Progress, EndsWhereTheHeaderPutsItWhenASectionIsAbsent) {
    // A length marked absent with all ones is no length; any other stays in the total.
    const struct {
        const char* name;
        HeaderFields fields; // the present section lies at offset 20
        qsizetype length;    // of the present section
        std::int64_t total;
        int bar; // at the end of the run
    } cases[] = {
        {"GPS data absent, all ones", {"V2", 20, 0xFFFFFFFF, 100, 0xFFFFFFFF}, 100, 100, 99},
        {"program data absent, all ones", {"V2", 0xFFFFFFFF, 20, 0xFFFFFFFF, 300}, 300, 300, 99},
        {"GPS data absent with 5000 bytes", {"V2", 20, 0xFFFFFFFF, 100, 5000}, 100, 5100, 4}, // 12544 / 5100 + 2
        {"GPS data absent with 2^31 bytes", {"V2", 20, 0xFFFFFFFF, 100, 0x80000000u}, 100, 0x80000064, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        FakeDevice& device = rig.AddDevice(1, "V1");
        const QByteArray section = Pattern(c.length, 5);
        ASSERT_EQ(rig.Select(rig.Write(HeaderBytes(c.fields) + section)), SelectionOutcome::Ready);
        EXPECT_EQ(rig.State().totalBytes, c.total);
        rig.engine.OnUpgrade();
        RunPolling(rig);
        EXPECT_EQ(rig.view.boxes, QStringList{U(texts::kSuccessBox)});
        const bool program = c.fields.programOffset == 20;
        EXPECT_EQ(program ? device.Program() : device.Gps(), Padded(section, program ? 64 : 256));
        EXPECT_TRUE((program ? device.Gps() : device.Program()).isEmpty());
        EXPECT_EQ(rig.view.progress, c.bar);
        EXPECT_FALSE(rig.ticks.AnyRunning());
    }
}
