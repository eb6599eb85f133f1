// SPDX-License-Identifier: Apache-2.0
// The Upgrade press, the port scan and the probe for the device.

#include "Rig.h"
#include "upgrade/Texts.h"

#include <gtest/gtest.h>

using namespace waypatch;
using Kind = FakeComm::PortKind;

namespace {
// Polling: replies are only looked at on ticks.
struct PollingRig : Rig {
    PollingRig() : Rig(CUpgradeEngine::kBaseTickMs, false) {}
};

const QByteArray kVersionQueryV200 = QByteArray::fromHex("6900000056323030AF");
} // namespace

TEST(Probe, DeviceBehindSilentPortsIsFoundAfterOneWaitPerPort) {
    PollingRig rig;
    for (short p = 1; p <= 3; ++p)
        rig.comm.SetPort(p, Kind::Present); // open, but nobody answers
    rig.AddDevice(4, "V100");
    rig.Select(rig.Write(MakePackage(64, 0, "V200")));
    rig.engine.OnUpgrade();
    ASSERT_EQ(rig.comm.writes.size(), 1u);
    EXPECT_EQ(rig.comm.writes[0].bytes, kVersionQueryV200);
    EXPECT_TRUE(rig.Running(kProbeTimer));
    EXPECT_FALSE(rig.Running(kWatchdogTimer));

    for (short port = 1; port <= 3; ++port) {
        EXPECT_EQ(rig.State().port, port);
        EXPECT_EQ(rig.Tick(kProbeTimer, 120), 120);
        EXPECT_EQ(rig.State().port, port); // 120 ticks are not yet a timeout
        rig.Tick(kProbeTimer);             // the 121st is
        EXPECT_FALSE(rig.Running(kWatchdogTimer)) << "the watchdog never runs during the probe";
    }
    EXPECT_EQ(rig.State().port, 4);
    EXPECT_EQ(rig.comm.opened, (std::vector<short>{1, 2, 3, 4}));
    for (short port = 1; port <= 4; ++port)
        EXPECT_EQ(rig.comm.writes[std::size_t(port - 1)].port, port);
    EXPECT_EQ(rig.State().portStatus, U("端口状态：COM4,115200,n,8,1"));
    EXPECT_EQ(rig.comm.settings, QString("115200,n,8,1"));
    EXPECT_EQ(rig.comm.inputMode, 1);
    EXPECT_EQ(rig.comm.rThreshold, 1);
    EXPECT_EQ(rig.comm.inputLen, 0);

    rig.comm.Pump();       // the device's version reply
    rig.Tick(kProbeTimer); // seen: the version is asked again under the watchdog
    EXPECT_FALSE(rig.Running(kProbeTimer));
    EXPECT_TRUE(rig.Running(kWatchdogTimer));
    EXPECT_EQ(rig.Inner().ProgressMode(), 2);
    EXPECT_EQ(rig.State().retry, 1);
    EXPECT_EQ(rig.Sent(0).size(), 5);
}

TEST(Probe, ScanSkipsPortsThatCannotBeOpened) {
    Rig rig;
    rig.comm.SetPort(2, Kind::InUse);
    rig.AddDevice(3, "V100");
    rig.Select(rig.Write(MakePackage(64, 0, "V200")));
    rig.engine.OnUpgrade();
    EXPECT_EQ(rig.State().port, 3);
    EXPECT_EQ(rig.Inner().PortListSelection(), 2);
    EXPECT_EQ(rig.view.fields[kPortStatusField], U("端口状态：COM3,115200,n,8,1"));
    EXPECT_EQ(rig.comm.opened, std::vector<short>{3});
}

TEST(Probe, PortsAboveTenLeaveThePortListEmpty) {
    Rig rig;
    rig.AddDevice(12, "V100");
    rig.Select(rig.Write(MakePackage(64, 0, "V200")));
    rig.engine.OnUpgrade();
    EXPECT_EQ(rig.State().port, 12);
    EXPECT_EQ(rig.Inner().PortListSelection(), -1);
    EXPECT_EQ(rig.State().portStatus, U("端口状态：,115200,n,8,1"));
}

TEST(Probe, NoPortAtThePress) {
    Rig rig;
    rig.Select(rig.Write(MakePackage(64, 0)));
    rig.engine.OnUpgrade();
    EXPECT_EQ(rig.State().port, 21);
    EXPECT_EQ(rig.State().portStatus, U("端口状态：,115200,n,8,1"));
    EXPECT_EQ(rig.view.boxes, QStringList{U(texts::kNoPortAtPress)});
    EXPECT_EQ(rig.view.trace.mid(rig.view.trace.size() - 2),
              QStringList(
                  {QStringLiteral("box:") + U(texts::kNoPortAtPress), QStringLiteral("log:") + U(texts::kNoPortLog)}));
    EXPECT_TRUE(rig.view.upgradeEnabled);
    EXPECT_FALSE(rig.engine.IsRunning());
    EXPECT_TRUE(rig.comm.writes.empty());
    EXPECT_EQ(rig.view.outcomes, std::vector<RunOutcome>{RunOutcome::NoDevice});
}

TEST(Probe, PortsWithoutPermissionAreToldAsTheyAreMet) {
    // The engine tells front ends of each refused port as the scan meets it; they name the fix
    // (the window's line and the command's are tested with them). The log keeps its own texts.
    {
        Rig rig;
        rig.comm.SetPort(1, Kind::PermissionDenied);
        rig.comm.SetPort(2, Kind::PermissionDenied);
        rig.Select(rig.Write(MakePackage(64, 0)));
        rig.engine.OnUpgrade();
        EXPECT_EQ(rig.view.boxes, QStringList{U(texts::kNoPortAtPress)}); // the box stays as it is
        EXPECT_EQ(rig.view.steps.mid(0, 2), (QStringList{"tried 1 /dev/fake1 denied", "tried 2 /dev/fake2 denied"}));
        EXPECT_EQ(rig.view.logAppends.last(), U(texts::kNoPortLog));
        EXPECT_EQ(rig.view.outcomes, std::vector<RunOutcome>{RunOutcome::NoDevice});
    }
    // A refused port before the device's: told too, though the run goes on and succeeds.
    {
        Rig rig;
        rig.comm.SetPort(1, Kind::PermissionDenied);
        FakeDevice& device = rig.AddDevice(2, "V1");
        rig.Select(rig.Write(MakePackage(64, 0)));
        rig.UpgradeAndPump();
        EXPECT_EQ(device.finishes, 1);
        EXPECT_EQ(rig.view.steps.first(), "tried 1 /dev/fake1 denied");
        EXPECT_EQ(rig.view.outcomes, std::vector<RunOutcome>{RunOutcome::Upgraded});
    }
}

TEST(Probe, StepsOfARunAreTold) {
    Rig rig;
    rig.comm.SetPort(2, Kind::InUse);
    rig.comm.SetPort(3, Kind::Present); // silent
    rig.AddDevice(4, "V1");
    rig.Select(rig.Write(MakePackage(64, 256)));
    rig.engine.OnUpgrade();
    rig.Tick(kProbeTimer, 121);
    rig.comm.Pump();
    EXPECT_EQ(rig.view.steps,
              (QStringList{"tried 1  missing", "tried 2 /dev/fake2 in-use", "tried 3 /dev/fake3 opened",
                           "tried 4 /dev/fake4 opened", "found 4 /dev/fake4", "section 1", "section 2"}));
    EXPECT_EQ(rig.view.outcomes, std::vector<RunOutcome>{RunOutcome::Upgraded});
}

TEST(Probe, NoFurtherPortAfterATimeout) {
    PollingRig rig;
    rig.comm.SetPort(1, Kind::Present);
    rig.Select(rig.Write(MakePackage(64, 0)));
    rig.engine.OnUpgrade();
    rig.view.progress = 37;
    rig.Tick(kProbeTimer, 121);
    EXPECT_EQ(rig.State().port, 21);
    EXPECT_EQ(rig.view.boxes, QStringList{U(texts::kNoFurtherPort)});
    EXPECT_EQ(rig.view.progress, 0);
    EXPECT_TRUE(rig.State().log.endsWith(U(texts::kNoPortLog)));
    EXPECT_TRUE(rig.view.upgradeEnabled);
    EXPECT_FALSE(rig.engine.IsRunning());
}

TEST(Probe, RepliesThatAreNoVersionReply) {
    const struct {
        const char* name;
        QByteArray reply;
        int ticksToLeave; // probe ticks until port 2 is opened
    } cases[] = {
        {"five bytes beginning with 01", QByteArray::fromHex("0156313030"), 1},
        {"too short to be read", QByteArray::fromHex("00563130"), 121},
        {"one refusal byte", QByteArray::fromHex("EE"), 121},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PollingRig rig;
        rig.comm.SetPort(1, Kind::Present);
        rig.comm.SetPort(2, Kind::Present);
        rig.Select(rig.Write(MakePackage(64, 0)));
        rig.engine.OnUpgrade();
        rig.comm.Deliver(c.reply);
        EXPECT_EQ(rig.Tick(kProbeTimer, c.ticksToLeave - 1), c.ticksToLeave - 1);
        EXPECT_EQ(rig.State().port, 1);
        rig.Tick(kProbeTimer);
        EXPECT_EQ(rig.State().port, 2);
        EXPECT_EQ(rig.comm.writes.back().port, 2);
        EXPECT_EQ(rig.comm.writes.back().bytes, rig.comm.writes.front().bytes);
    }
}

TEST(Probe, APortLostBeforeTheDeviceAnsweredMovesOnToTheNextPort) {
    // A stale adapter, or another device that hangs up while the probe talks to it: the port is
    // passed over as a silent one is, and the device on the next port is found.
    const struct {
        const char* name;
        int ticks;           // probe ticks before the loss
        QByteArray answered; // bytes of a reply that came before the loss
    } cases[] = {
        {"a stale adapter, lost at once", 0, {}},
        {"lost after a while of silence", 100, {}},
        {"hung up in the middle of its reply", 5, QByteArray::fromHex("005631")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        rig.comm.SetPort(1, Kind::Present); // nobody answers here
        FakeDevice& device = rig.AddDevice(2, "V100");
        rig.Select(rig.Write(MakePackage(64 * 2, 0, "V200")));
        rig.engine.OnUpgrade();
        ASSERT_EQ(rig.Tick(kProbeTimer, c.ticks), c.ticks);
        if (!c.answered.isEmpty())
            rig.comm.Deliver(c.answered);
        ASSERT_EQ(rig.State().port, 1);

        rig.comm.LosePort();
        EXPECT_TRUE(rig.engine.IsProbing());
        EXPECT_FALSE(rig.Running(kWatchdogTimer));
        EXPECT_EQ(rig.State().port, 2);
        EXPECT_EQ(rig.Inner().ProbeTicks(), 0u) << "the next port gets a whole wait";
        ASSERT_FALSE(rig.comm.writes.empty());
        EXPECT_EQ(rig.comm.writes.back().port, 2);
        EXPECT_EQ(rig.comm.writes.back().bytes, kVersionQueryV200);
        EXPECT_TRUE(rig.view.boxes.isEmpty());

        rig.comm.Pump();
        EXPECT_EQ(device.finishes, 1);
        EXPECT_EQ(device.Program(), Padded(Pattern(128, 1), 64));
        EXPECT_EQ(rig.view.boxes, QStringList{U(texts::kSuccessBox)});
        EXPECT_EQ(rig.view.outcomes, std::vector<RunOutcome>{RunOutcome::Upgraded});
        EXPECT_FALSE(rig.State().log.contains(U(texts::kNoResponseLog)));
    }
    // Lost on the last port there is: the scan ends as after a silent last port.
    PollingRig rig;
    rig.comm.SetPort(1, Kind::Present);
    rig.Select(rig.Write(MakePackage(64, 0)));
    rig.engine.OnUpgrade();
    rig.view.progress = 37;
    rig.comm.LosePort();
    EXPECT_EQ(rig.State().port, 21);
    EXPECT_EQ(rig.view.boxes, QStringList{U(texts::kNoFurtherPort)});
    EXPECT_EQ(rig.view.progress, 0);
    EXPECT_TRUE(rig.State().log.endsWith(U(texts::kNoPortLog)));
    EXPECT_EQ(rig.view.outcomes, std::vector<RunOutcome>{RunOutcome::NoDevice});
    EXPECT_TRUE(rig.view.upgradeEnabled);
    EXPECT_FALSE(rig.ticks.AnyRunning());
}

TEST(Probe, TimeoutIsJudgedBeforeTheReply) {
    PollingRig rig;
    rig.comm.SetPort(1, Kind::Present);
    rig.comm.SetPort(2, Kind::Present);
    rig.Select(rig.Write(MakePackage(64, 0)));
    rig.engine.OnUpgrade();
    rig.Tick(kProbeTimer, 120);
    rig.comm.Deliver(QByteArray::fromHex("0056313030")); // seen first on the 121st tick
    rig.Tick(kProbeTimer);
    EXPECT_EQ(rig.State().port, 2);
    EXPECT_FALSE(rig.Running(kWatchdogTimer));
}

TEST(Probe, SplitVersionReplyIsReadOnceWhenComplete) {
    Rig rig;
    rig.comm.SetPort(1, Kind::Present);
    rig.Select(rig.Write(MakePackage(64, 0)));
    rig.engine.OnUpgrade();
    rig.comm.Deliver(QByteArray::fromHex("005631"));
    EXPECT_FALSE(rig.Inner().Reply().answersProbe);
    EXPECT_EQ(rig.comm.GetInBufferCount(), 3); // the bytes wait in the port
    rig.comm.Deliver(QByteArray::fromHex("3030"));
    EXPECT_EQ(rig.comm.GetInBufferCount(), 0);
    // Found at once: the version is asked again under the watchdog.
    EXPECT_TRUE(rig.Running(kWatchdogTimer));
    EXPECT_EQ(rig.Sent(0).size(), 2);
}

TEST(Probe, BytesWaitingBeforeTheScanAreNoReply) {
    PollingRig rig;
    rig.comm.SetPort(1, Kind::Present);
    rig.comm.SetPort(2, Kind::Present);
    rig.Select(rig.Write(MakePackage(64, 0)));
    rig.engine.OnUpgrade();
    rig.comm.Stage(QByteArray::fromHex("0056313030")); // left in the port of COM1
    rig.Tick(kProbeTimer, 121);                        // COM2 is opened, stale input dropped
    EXPECT_EQ(rig.State().port, 2);
    EXPECT_EQ(rig.comm.GetInBufferCount(), 0);
    EXPECT_FALSE(rig.Inner().Reply().answersProbe);
    EXPECT_EQ(rig.Inner().Reply().bytes, std::vector<std::uint8_t>(5, 0));
}

TEST(Probe, SecondPressStartsTheLogAfresh) {
    Rig rig;
    rig.Select(rig.Write(MakePackage(64, 0)));
    const QString afterSelection = rig.State().log;
    rig.comm.SetPort(1, Kind::Present);
    rig.engine.OnUpgrade(); // first press keeps the log
    EXPECT_EQ(rig.State().log, afterSelection + U(texts::kConnecting));
    rig.Tick(kProbeTimer, 121); // no further port
    rig.engine.OnUpgrade();
    EXPECT_EQ(rig.State().log, U(texts::kFirstPrompt) + U(texts::kSecondPrompt) + U(texts::kConnecting));
    EXPECT_EQ(rig.Inner().UpgradeClicks(), 3);
}

TEST(Probe, FinishedRunThenNoPortLeavesUpgradeDisabled) {
    Rig rig;
    FakeDevice& device = rig.AddDevice(1, "V100");
    rig.Select(rig.Write(MakePackage(64, 0, "V200")));
    rig.UpgradeAndPump();
    ASSERT_EQ(device.finishes, 1);
    ASSERT_EQ(rig.State().phase, Phase::Finished);
    ASSERT_TRUE(rig.view.upgradeEnabled);
    rig.comm.SetPort(1, Kind::Missing);
    rig.engine.OnUpgrade();
    EXPECT_EQ(rig.view.LastBox(), U(texts::kNoPortAtPress));
    EXPECT_FALSE(rig.view.upgradeEnabled);
}

TEST(Probe, ShorterTickPeriodKeepsTheWaitLength) {
    // At 5 ms a tick, the wait of 120 ticks of 15.625 ms is 375 ticks.
    Rig rig(5.0, false);
    rig.comm.SetPort(1, Kind::Present);
    rig.comm.SetPort(2, Kind::Present);
    rig.Select(rig.Write(MakePackage(64, 0)));
    rig.engine.OnUpgrade();
    EXPECT_EQ(rig.Tick(kProbeTimer, 375), 375);
    EXPECT_EQ(rig.State().port, 1);
    rig.Tick(kProbeTimer);
    EXPECT_EQ(rig.State().port, 2);
    EXPECT_EQ(rig.engine.Ticks(360), 1125);
    EXPECT_EQ(rig.engine.Ticks(3600), 11250);
}
