// SPDX-License-Identifier: Apache-2.0
// A fault soak against waypatch-devsim over pseudo-terminals: runs drawn from a seeded random plan.
// Recoverable faults (up to three refusals or unanswered transmissions per block, split version
// replies, replies held back below the timeout) must all end in success with the device holding
// exactly the package's sections; fatal faults (a fourth refusal, silence, a hang-up, no device)
// must all fail with their own texts and never report success.
//
// The engine counts its usual ticks, but the timers tick every millisecond of real time, so every
// wait is 15.6 times shorter than in use (an unanswered packet costs 0.36 s, not 5.6 s).
//
// WAYPATCH_SOAK_RUNS (default 240) and WAYPATCH_SOAK_SEED (default 20261215) choose the plan.

#include "DevSim.h"
#include "LiveRig.h"
#include "PackageFile.h"
#include "Text.h"
#include "upgrade/Texts.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>
#include <random>

using namespace waypatch;

namespace {

constexpr double kTimerPeriodMs = 1.0;
constexpr int kLongestHoldMs = 200; // below the shortened timeout of 360 ms

int EnvInt(const char* name, int fallback) {
    bool ok = false;
    const int v = qEnvironmentVariableIntValue(name, &ok);
    return ok ? v : fallback;
}

struct Plan {
    qsizetype programLength = 0, gpsLength = 0;
    QStringList options; // for waypatch-devsim
    int faults = 0;      // recoverable faults in the plan
    bool noDevice = false;
    RunOutcome expected = RunOutcome::Upgraded;
    const char* box = texts::kSuccessBox;
    QString label;
};

QString Point(bool gps, qsizetype block) {
    return QStringLiteral("%1:%2").arg(gps ? "gps" : "program").arg(block);
}

Plan Recoverable(std::mt19937& rng) {
    auto pick = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    Plan p;
    p.programLength = pick(0, 1) ? pick(1, 6 * 64) : 0;
    p.gpsLength = (p.programLength == 0 || pick(0, 1)) ? pick(1, 4 * 256) : 0;
    const qsizetype programBlocks = (p.programLength + 63) / 64, gpsBlocks = (p.gpsLength + 255) / 256;
    auto faultBlocks = [&](bool gps, qsizetype blocks) {
        for (qsizetype b = 0; b < blocks; ++b) {
            if (pick(0, 3) != 0)
                continue;
            // The first GPS block after program data waits ten times longer: no silence there.
            const bool mayIgnore = !(gps && b == 0 && programBlocks > 0);
            const int n = pick(1, 3);
            const int ignores = mayIgnore ? pick(0, n) : 0;
            if (ignores)
                p.options << "--ignore" << Point(gps, b) + QStringLiteral(":%1").arg(ignores);
            if (n - ignores)
                p.options << "--refuse" << Point(gps, b) + QStringLiteral(":%1").arg(n - ignores);
            p.faults += n;
            if (pick(0, 4) == 0) {
                p.options << "--delay" << Point(gps, b) + QStringLiteral(":%1").arg(pick(10, kLongestHoldMs));
                p.faults += 1;
            }
        }
    };
    faultBlocks(false, programBlocks);
    faultBlocks(true, gpsBlocks);
    if (pick(0, 2) == 0) {
        p.options << "--split-version";
        p.faults += 1;
    }
    if (pick(0, 4) == 0)
        p.options << "--paced";
    p.label = QStringLiteral("recoverable %1").arg(p.options.join(' '));
    return p;
}

Plan Fatal(std::mt19937& rng, int kind) {
    auto pick = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    Plan p;
    p.programLength = pick(1, 4 * 64);
    p.gpsLength = pick(0, 1) ? pick(1, 3 * 256) : 0;
    const bool gps = p.gpsLength > 0 && pick(0, 1);
    const qsizetype block = pick(0, int(((gps ? p.gpsLength : p.programLength) - 1) / (gps ? 256 : 64)));
    p.expected = RunOutcome::NoResponse;
    p.box = texts::kNoResponseBox;
    switch (kind % 6) {
    case 0:
        p.options << "--refuse" << Point(gps, block) + ":4";
        p.expected = RunOutcome::Refused;
        p.box = texts::kFailedBox;
        break;
    case 1: // three silences, then the fourth transmission refused
        p.options << "--ignore" << Point(gps && block > 0, block) + ":3"
                  << "--refuse" << Point(gps && block > 0, block) + ":1";
        p.expected = RunOutcome::Refused;
        p.box = texts::kFailedBox;
        break;
    case 2:
        p.options << "--silent-from" << Point(gps && block > 0, block);
        break;
    case 3: // the line goes: the run ends at once, as an unanswered one does
        p.options << "--hangup-at" << Point(gps, block);
        p.expected = RunOutcome::PortLost;
        break;
    case 4:
        p.noDevice = true;
        p.expected = RunOutcome::NoDevice;
        p.box = texts::kNoPortAtPress;
        break;
    case 5: // a port that never answers
        p.options << "--mute";
        p.expected = RunOutcome::NoDevice;
        p.box = texts::kNoFurtherPort;
        break;
    }
    p.label = QStringLiteral("fatal %1").arg(p.noDevice ? QStringLiteral("no device") : p.options.join(' '));
    return p;
}

} // namespace

TEST(Soak, RecoverableFaultsSucceedAndFatalOnesFail) {
    const int runs = EnvInt("WAYPATCH_SOAK_RUNS", 240);
    const int seed = EnvInt("WAYPATCH_SOAK_SEED", 20261215);
    std::mt19937 rng{std::uint32_t(seed)};
    QTemporaryDir dir;
    int recoverableRuns = 0, faultsSurvived = 0, fatalRuns = 0, fatalFailedRightly = 0, upgraded = 0;
    int falseSuccesses = 0;

    for (int run = 0; run < runs; ++run) {
        // One run in six carries a fatal fault.
        const bool fatal = run % 6 == 5;
        const Plan plan = fatal ? Fatal(rng, fatalRuns) : Recoverable(rng);
        SCOPED_TRACE(QStringLiteral("run %1: %2").arg(run).arg(plan.label).toStdString());
        const QByteArray package = MakePackage(plan.programLength, plan.gpsLength, "V200");
        const QString path = dir.filePath(QStringLiteral("soak%1.dat").arg(run));
        ASSERT_TRUE(WriteFile(path, package));

        DevSim device(plan.options);
        ASSERT_FALSE(device.Path().isEmpty());
        PortsVariable ports({plan.noDevice ? QStringLiteral("/nonexistent/ttyWAYPATCH") : device.Path()});
        Live live(CUpgradeEngine::kBaseTickMs, kTimerPeriodMs);
        ASSERT_TRUE(live.Select(path));
        const std::optional<RunOutcome> outcome = live.Upgrade(60000);
        device.Stop();
        ASSERT_TRUE(outcome.has_value()) << "the run did not end";
        if (*outcome == RunOutcome::Upgraded)
            ++upgraded;
        EXPECT_EQ(live.view.boxes, QStringList{U(plan.box)});

        if (fatal) {
            ++fatalRuns;
            const bool right = *outcome == plan.expected && live.view.boxes == QStringList{U(plan.box)};
            fatalFailedRightly += right ? 1 : 0;
            falseSuccesses += *outcome == RunOutcome::Upgraded ? 1 : 0;
            EXPECT_EQ(*outcome, plan.expected);
            EXPECT_EQ(device.CountLog("finish"), 0) << "no finish frame after a fatal fault";
            EXPECT_FALSE(live.view.logAppends.contains(U(texts::kSuccessLog)));
            continue;
        }
        ++recoverableRuns;
        const QByteArray program = Padded(package.mid(20, plan.programLength), 64);
        const QByteArray gps = Padded(package.mid(20 + plan.programLength, plan.gpsLength), 256);
        EXPECT_EQ(*outcome, RunOutcome::Upgraded);
        EXPECT_EQ(device.ProgramImage(), program);
        EXPECT_EQ(device.GpsImage(), gps);
        EXPECT_EQ(device.CountLog("finish"), 1);
        if (*outcome == RunOutcome::Upgraded && device.ProgramImage() == program && device.GpsImage() == gps)
            faultsSurvived += plan.faults;
    }
    std::printf("soak: seed %d, %d runs: %d with recoverable faults (%d faults survived, %d upgraded), "
                "%d with fatal faults (%d failed with their own texts, %d reported success)\n",
                seed, runs, recoverableRuns, faultsSurvived, upgraded, fatalRuns, fatalFailedRightly, falseSuccesses);
    EXPECT_EQ(falseSuccesses, 0);
    EXPECT_EQ(fatalFailedRightly, fatalRuns);
}
