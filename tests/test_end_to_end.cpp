// SPDX-License-Identifier: Apache-2.0
// Whole runs over pseudo-terminals against waypatch-devsim: the engine in this process with the
// real serial port and the real tick timers (10 ms). The headless command is tested in test_cli.
// Waits are the real ones: about 1.9 s per silent port, about 5.6 s per unanswered packet.

#include "DevSim.h"
#include "LiveRig.h"
#include "PackageFile.h"
#include "Pty.h"
#include "Text.h"
#include "link/SerialComm.h"
#include "upgrade/Texts.h"
#include "upgrade/TickTimers.h"
#include "upgrade/UpgradeEngine.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <optional>

using namespace waypatch;

namespace {

const QString kMissingPort = QStringLiteral("/nonexistent/ttyWAYPATCH");

class EndToEnd : public ::testing::Test {
protected:
    QString Package(qsizetype programLength, qsizetype gpsLength, const QByteArray& version = "V200") {
        const QString path = packages.Write(programLength, gpsLength, version);
        EXPECT_FALSE(path.isEmpty());
        return path;
    }
    PackageFolder packages;
};

} // namespace

TEST_F(EndToEnd, WholeUpgradeDeliversBothSectionsPadded) {
    DevSim device({"--exit-after-finish"});
    ASSERT_FALSE(device.Path().isEmpty());
    PortsVariable ports({device.Path()});
    Live live;
    ASSERT_TRUE(live.Select(Package(1000, 5000)));

    EXPECT_EQ(live.Upgrade(30000), RunOutcome::Upgraded);
    EXPECT_EQ(live.view.boxes, QStringList{U(texts::kSuccessBox)});
    EXPECT_EQ(live.view.logAppends.mid(1),
              (QStringList{U(texts::kSecondPrompt), U(texts::kConnecting), U(texts::kUpdatingProgram),
                           U(texts::kUpdatingGps), U(texts::kSuccessLog)}));
    ASSERT_EQ(device.WaitForExit(5000), 0);
    EXPECT_EQ(device.ProgramImage(), Padded(Pattern(1000, 1), 64));
    EXPECT_EQ(device.GpsImage(), Padded(Pattern(5000, 2), 256));
    EXPECT_EQ(device.CountLog("version "), 2); // the probe's query and the one under the watchdog
    EXPECT_EQ(device.CountLog("program "), 16);
    EXPECT_EQ(device.CountLog("gps "), 20);
    EXPECT_EQ(device.CountLog("finish "), 1);
    EXPECT_EQ(device.CountLog("bad") + device.CountLog("incomplete"), 0);
}

TEST_F(EndToEnd, DeviceOnCom3BehindAMissingAndASilentPort) {
    DevSim silent({"--mute"});
    DevSim device({"--exit-after-finish"});
    ASSERT_FALSE(silent.Path().isEmpty());
    ASSERT_FALSE(device.Path().isEmpty());
    PortsVariable ports({kMissingPort, silent.Path(), device.Path()});
    Live live;
    ASSERT_TRUE(live.Select(Package(200, 0)));

    EXPECT_EQ(live.Upgrade(30000), RunOutcome::Upgraded);
    EXPECT_EQ(live.engine.State().port, 3);
    EXPECT_EQ(live.engine.State().portStatus, U("端口状态：COM3,115200,n,8,1"));
    EXPECT_EQ(silent.CountLog("version "), 1);
    // The silent port was given its whole probe time, about 1.9 s.
    EXPECT_GE(live.seconds, 1.8);
    EXPECT_LT(live.seconds, 10.0);
    ASSERT_EQ(device.WaitForExit(5000), 0);
    EXPECT_EQ(device.ProgramImage(), Padded(Pattern(200, 1), 64));
}

TEST_F(EndToEnd, AWrongProbeReplyMovesOnAtOnce) {
    DevSim wrong({"--wrong-version-reply"});
    DevSim device({"--exit-after-finish"});
    PortsVariable ports({wrong.Path(), device.Path()});
    Live live;
    ASSERT_TRUE(live.Select(Package(0, 300)));

    EXPECT_EQ(live.Upgrade(30000), RunOutcome::Upgraded);
    EXPECT_EQ(live.engine.State().port, 2);
    EXPECT_EQ(wrong.CountLog("version "), 1);
    EXPECT_EQ(wrong.CountLog("gps "), 0);
    EXPECT_LT(live.seconds, 1.5) << "left the port on its timeout instead of on the reply";
}

TEST_F(EndToEnd, ALineThatHangsUpDuringTheProbeIsPassedOver) {
    PtyPair other; // a device of another kind: it takes the query, then hangs up
    ASSERT_TRUE(other.IsOpen());
    DevSim device({"--exit-after-finish"});
    PortsVariable ports({other.SlavePath(), device.Path()});
    Live live;
    ASSERT_TRUE(live.Select(Package(200, 0)));

    QByteArray heard;
    QObject scope;
    QTimer::singleShot(300, &scope, [&] {
        heard = other.Read(100);
        other.HangUp();
    });
    EXPECT_EQ(live.Upgrade(30000), RunOutcome::Upgraded);
    EXPECT_EQ(heard, QByteArray::fromHex("6900000056323030AF")) << "the probe had asked it";
    EXPECT_EQ(live.engine.State().port, 2);
    EXPECT_LT(live.seconds, 1.5) << "left the port on its timeout instead of at the hang-up";
    ASSERT_EQ(device.WaitForExit(5000), 0);
    EXPECT_EQ(device.ProgramImage(), Padded(Pattern(200, 1), 64));
}

TEST_F(EndToEnd, ThreeRefusalsThenTheBlockIsTaken) {
    DevSim device({"--refuse", "program:1:3", "--exit-after-finish"});
    PortsVariable ports({device.Path()});
    Live live;
    ASSERT_TRUE(live.Select(Package(64 * 3, 0)));

    EXPECT_EQ(live.Upgrade(30000), RunOutcome::Upgraded);
    ASSERT_EQ(device.WaitForExit(5000), 0);
    EXPECT_EQ(device.CountLog("program index=1 "), 4);
    EXPECT_EQ(device.CountLog("program index=2 "), 1);
    EXPECT_EQ(device.ProgramImage(), Pattern(64 * 3, 1));
}

TEST_F(EndToEnd, AFourthRefusalFailsTheRun) {
    DevSim device({"--refuse", "gps:1:4"});
    PortsVariable ports({device.Path()});
    Live live;
    ASSERT_TRUE(live.Select(Package(100, 1000)));

    EXPECT_EQ(live.Upgrade(30000), RunOutcome::Refused);
    EXPECT_EQ(live.view.boxes, QStringList{U(texts::kFailedBox)});
    EXPECT_EQ(live.view.logAppends.last(), U(texts::kFailedLog));
    EXPECT_TRUE(live.view.upgradeEnabled);
    device.Stop();
    EXPECT_EQ(device.CountLog("gps index=1 "), 4);
    EXPECT_EQ(device.CountLog("gps index=2 "), 0);
    EXPECT_EQ(device.CountLog("finish "), 0);
}

TEST_F(EndToEnd, SilenceAfterABlockEndsInNoResponse) {
    DevSim device({"--silent-from", "program:2"});
    PortsVariable ports({device.Path()});
    Live live;
    ASSERT_TRUE(live.Select(Package(64 * 5, 0)));

    EXPECT_EQ(live.Upgrade(60000), RunOutcome::NoResponse);
    EXPECT_EQ(live.view.boxes, QStringList{U(texts::kNoResponseBox)});
    EXPECT_EQ(live.view.logAppends.last(), U(texts::kNoResponseLog));
    device.Stop();
    EXPECT_EQ(device.CountLog("program index=2 "), 4);
    EXPECT_EQ(device.CountLog("program index=3 "), 0);
    // Four waits of 360 ticks of 15.625 ms (5.6 s each).
    EXPECT_GE(live.seconds, 4 * 5.5);
    EXPECT_LT(live.seconds, 4 * 5.625 * 1.5);
}

TEST_F(EndToEnd, AVersionReplyInTwoPiecesIsReadWhole) {
    DevSim device({"--split-version", "--version", "V1.9", "--exit-after-finish"});
    PortsVariable ports({device.Path()});
    Live live;
    ASSERT_TRUE(live.Select(Package(64, 0)));

    EXPECT_EQ(live.Upgrade(30000), RunOutcome::Upgraded);
    EXPECT_EQ(live.engine.State().deviceVersion, QByteArray("V1.9"));
    EXPECT_EQ(device.WaitForExit(5000), 0);
    EXPECT_EQ(device.CountLog("version "), 2);
}

TEST_F(EndToEnd, ADeviceWithThisVersionGetsNoBlocks) {
    DevSim device({"--version", "V200"});
    PortsVariable ports({device.Path()});
    Live live;
    ASSERT_TRUE(live.Select(Package(100, 100, "V200")));

    EXPECT_EQ(live.Upgrade(30000), RunOutcome::UpToDate);
    EXPECT_EQ(live.view.boxes, QStringList{U(texts::kUpToDateBox)});
    EXPECT_EQ(live.view.logAppends.last(), U(texts::kUpToDateLogLine));
    device.Stop();
    EXPECT_EQ(device.CountLog("program ") + device.CountLog("gps ") + device.CountLog("finish "), 0);
}

TEST_F(EndToEnd, AfterAnUpgradeASecondPressFindsTheDeviceUpToDate) {
    for (const bool keep : {false, true}) {
        SCOPED_TRACE(keep ? "--keep-version" : "default");
        DevSim device(keep ? QStringList{"--keep-version"} : QStringList{});
        PortsVariable ports({device.Path()});
        Live live;
        ASSERT_TRUE(live.Select(Package(100, 300)));
        ASSERT_EQ(live.Upgrade(30000), RunOutcome::Upgraded);
        EXPECT_EQ(live.Upgrade(30000), keep ? RunOutcome::Upgraded : RunOutcome::UpToDate);
        EXPECT_EQ(live.view.LastBox(), U(keep ? texts::kSuccessBox : texts::kUpToDateBox));
        EXPECT_EQ(live.engine.State().deviceVersion, QByteArray(keep ? "V100" : "V200"));
    }
}

TEST_F(EndToEnd, AHangUpMidTransferEndsTheRunAtOnce) {
    DevSim device({"--hangup-at", "gps:1", "--paced"});
    PortsVariable ports({device.Path()});
    Live live;
    ASSERT_TRUE(live.Select(Package(64, 256 * 3)));

    int events = 0; // OnComm calls: a flood of them would show here
    live.comm.OnComm = [&events, engine = live.comm.OnComm] {
        ++events;
        engine();
    };
    EXPECT_EQ(live.Upgrade(60000), RunOutcome::PortLost);
    EXPECT_EQ(device.WaitForExit(1000), 0);
    // From the press to the box, hang-up included: within a second, not the watchdog's 22 s.
    EXPECT_LT(live.seconds, 1.0) << "the box came only after the watchdog";
    EXPECT_EQ(live.view.boxes, QStringList{U(texts::kNoResponseBox)});
    const QStringList& log = live.view.logAppends;
    ASSERT_GE(log.size(), 2);
    EXPECT_EQ(log.last(), U(texts::kNoResponseLog));
    const QString lost = log[log.size() - 2];
    EXPECT_TRUE(lost.contains(QStringLiteral("COM1")) && lost.contains(device.Path())) << lost.toStdString();
    EXPECT_TRUE(lost.contains(U("GPS数据第 2/3 块"))) << lost.toStdString();
    EXPECT_FALSE(log.contains(U(texts::kSuccessLog)));
    EXPECT_FALSE(live.comm.GetPortOpen());
    // One receive event per reply at most (2 version replies, 1 program and 1 GPS
    // acknowledgement), and the loss of the port once.
    EXPECT_LE(events, 5);
}

// A busy PC may hold this thread up for longer than a wait. The ticks it missed then come all at
// once, ahead of the receive event of a reply that reached the port in time: that reply is still
// the device's answer, whether it came whole or in two pieces, whether the run asks its ports one
// after another or all at once, and whether it answers the probe or a block. The waits are 15.6
// times shorter than in use, as in the soak (a probe wait of 0.12 s, a block's of 0.36 s), and the
// thread is held up for longer than each.
TEST_F(EndToEnd, AReplyThatCameWhileThisThreadWasHeldUpIsStillTheAnswer) {
    const auto holdUp = [](int ms) { QTimer::singleShot(0, [ms] { QThread::msleep(ulong(ms)); }); };
    for (const bool allPorts : {false, true}) {
        for (const bool split : {false, true}) {
            SCOPED_TRACE(QStringLiteral("%1, %2")
                             .arg(allPorts ? "every port at once" : "one port after another",
                                  split ? "the version in two pieces" : "the version whole")
                             .toStdString());
            QStringList options{"--exit-after-finish"};
            if (split)
                options << "--split-version";
            DevSim device(options);
            ASSERT_FALSE(device.Path().isEmpty());
            PortsVariable ports({device.Path()});
            Live live(CUpgradeEngine::kBaseTickMs, 1.0, allPorts);
            ASSERT_TRUE(live.Select(Package(64 * 2, 0)));
            // Held up once after the probe's query went out ("设备连线中..."), and once after the
            // first block did.
            live.view.onSectionStarted = [&](Phase) { holdUp(700); };
            QTimer watch;
            QObject::connect(&watch, &QTimer::timeout, [&] {
                if (live.view.logAppends.contains(U(texts::kConnecting))) {
                    watch.stop();
                    QThread::msleep(400);
                }
            });
            watch.start(1);
            EXPECT_EQ(live.Upgrade(30000), RunOutcome::Upgraded);
            EXPECT_EQ(live.engine.State().resends, 0) << "a reply that came in time was taken for silence:\n"
                                                      << device.Log().join('\n').toStdString();
            EXPECT_EQ(device.WaitForExit(5000), 0);
            EXPECT_EQ(device.CountLog("version "), 2);
            EXPECT_EQ(device.CountLog("program "), 2);
        }
    }
}
