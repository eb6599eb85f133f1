// SPDX-License-Identifier: Apache-2.0
// Start-up and package selection through the Open dialog.

#include "Rig.h"
#include "upgrade/Texts.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

using namespace waypatch;

TEST(StartUp, ShowsTheFirstPromptWithUpgradeDisabled) {
    Rig rig;
    EXPECT_EQ(rig.State().log, U(texts::kFirstPrompt));
    EXPECT_EQ(rig.view.shownLog, U(texts::kFirstPrompt));
    EXPECT_FALSE(rig.view.upgradeEnabled);
    EXPECT_EQ(rig.view.progress, 0);
    EXPECT_TRUE(rig.view.fields.empty());
    EXPECT_TRUE(rig.view.versionFields.empty());
    EXPECT_TRUE(!rig.ticks.AnyRunning());
    EXPECT_EQ(rig.State().port, 1);
    EXPECT_EQ(rig.Inner().BaudListSelection(), 1);
    EXPECT_EQ(rig.Inner().PortListSelection(), 0);
    EXPECT_EQ(rig.Inner().UpgradeClicks(), 1);
    EXPECT_EQ(rig.Inner().ReplyTimeout(), 360);
    EXPECT_TRUE(rig.Inner().Reply().complete);
    EXPECT_EQ(rig.Inner().Title(), U(texts::kTitle));
}

TEST(Selection, CancelledFirstAndLaterSelections) {
    Rig rig;
    rig.engine.OnSelectPackage(); // cancel
    ASSERT_EQ(rig.view.requests.size(), 1u);
    const QString exeDir = QCoreApplication::applicationDirPath() + "/";
    EXPECT_EQ(rig.view.requests[0].initialFolder, exeDir);
    EXPECT_EQ(rig.view.requests[0].filter, U(texts::kFileFilter));
    EXPECT_EQ(rig.State().log, U(texts::kFirstPrompt));
    EXPECT_TRUE(rig.view.fields.empty());

    rig.Select(rig.Write(MakePackage(100, 0)));
    EXPECT_NE(rig.State().log, U(texts::kFirstPrompt));
    rig.engine.OnSelectPackage(); // cancel after a selection: the log is back to the first prompt
    EXPECT_EQ(rig.view.requests.back().initialFolder, rig.dir.path() + "/");
    EXPECT_EQ(rig.State().log, U(texts::kFirstPrompt));
    EXPECT_TRUE(rig.view.upgradeEnabled);
}

TEST(Selection, PreparesTheFirstSection) {
    const struct {
        const char* name;
        QByteArray bytes;
        Phase phase;
        int lastProgram, lastGps; // -1: not touched by the selection
        QByteArray firstBlock;
    } cases[] = {
        {"program only", MakePackage(100, 0), Phase::Program, 1, -1, Pattern(64, 1)},
        {"GPS only", MakePackage(0, 300), Phase::Gps, -1, 1, Pattern(256, 2)},
        {"program and GPS: only program blocks now", MakePackage(130, 600), Phase::Program, 2, -1, Pattern(64, 1)},
        {"exactly 20 bytes", HeaderBytes({"V1", 20, 0xFFFFFFFF, 64, 0}), Phase::Program, 0, -1,
         QByteArray(64, char(0xFF))},
    };
    constexpr int kEarlierLastBlock = 9;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        // Earlier selections leave both last-block indices at 9; the case's selection sets one.
        rig.Select(rig.Write(MakePackage(64 * 10, 0), "earlier-program.dat"));
        rig.Select(rig.Write(MakePackage(0, 256 * 10), "earlier-gps.dat"));
        ASSERT_EQ(rig.Inner().LastProgramBlock(), kEarlierLastBlock);
        ASSERT_EQ(rig.Inner().LastGpsBlock(), kEarlierLastBlock);
        const QString path = rig.Write(c.bytes);
        rig.Select(path);
        EXPECT_TRUE(rig.view.boxes.isEmpty()) << rig.view.boxes.join("|").toStdString();
        EXPECT_EQ(rig.State().phase, c.phase);
        EXPECT_EQ(rig.State().block, 0);
        EXPECT_EQ(rig.Inner().LastProgramBlock(), c.lastProgram < 0 ? kEarlierLastBlock : c.lastProgram);
        EXPECT_EQ(rig.Inner().LastGpsBlock(), c.lastGps < 0 ? kEarlierLastBlock : c.lastGps);
        ASSERT_TRUE(rig.Inner().BlockData());
        EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(rig.Inner().BlockData()), c.firstBlock.size()),
                  c.firstBlock);
        EXPECT_TRUE(rig.view.upgradeEnabled);
        EXPECT_EQ(rig.view.fields[kPackagePathField], path);
        EXPECT_EQ(rig.Inner().LastDir(), rig.dir.path() + "/");
        EXPECT_EQ(rig.view.versionFields[kPackageVersionField], c.bytes.left(4).replace('\0', ""));
        EXPECT_EQ(rig.State().log, U(texts::kFirstPrompt) + U(texts::kSecondPrompt));
        EXPECT_FALSE(FileHeldOpen(path)) << "read once when chosen, not held open";
    }
}

TEST(Selection, TotalCountsBothLengthsAsRead) {
    Rig rig;
    // A GPS length whose offset says absent still counts in the total.
    rig.Select(rig.Write(HeaderBytes({"V2", 20, 0xFFFFFFFF, 100, 50}) + Pattern(100, 1)));
    EXPECT_EQ(rig.State().totalBytes, 150);
    EXPECT_EQ(rig.State().phase, Phase::Program);
}

TEST(Selection, RefusedFilesDisableUpgradeAndKeepNothingOfThem) {
    const struct {
        const char* name;
        std::optional<QByteArray> bytes; // nullopt: the file does not exist
        const char* box;
    } cases[] = {
        {"missing", std::nullopt, texts::kOpenFailed},
        {"empty", QByteArray(), texts::kFileTooSmall},
        {"19 bytes", QByteArray(19, 'x'), texts::kFileTooSmall},
        {"length of 2^31", HeaderBytes({"V9", 20, 0xFFFFFFFF, 0x80000000u, 0}), texts::kFileDamaged},
        {"offset of 2^31", HeaderBytes({"V9", 0x80000000u, 0xFFFFFFFF, 64, 0}), texts::kFileDamaged},
        {"offset + length past 2^31 - 1", HeaderBytes({"V9", 0xFFFFFFFF, 0x7FFFFF00, 0, 0x200}), texts::kFileDamaged},
        {"a present section's length of all ones", HeaderBytes({"V9", 20, 0xFFFFFFFF, 0xFFFFFFFF, 0}),
         texts::kFileDamaged},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        const QString good = rig.Write(MakePackage(100, 0, "V100"), "good.dat");
        rig.Select(good);
        ASSERT_TRUE(rig.view.upgradeEnabled);
        const QString bad = rig.dir.filePath("bad.dat");
        if (c.bytes)
            WriteFile(bad, *c.bytes);
        rig.Select(bad);
        EXPECT_EQ(rig.view.boxes, QStringList{U(c.box)});
        EXPECT_FALSE(rig.view.upgradeEnabled);
        EXPECT_FALSE(rig.State().upgradeEnabled);
        EXPECT_EQ(rig.view.fields[kPackagePathField], bad);
        EXPECT_EQ(rig.State().packageVersion, QByteArray("V100")); // the refused header is not taken
        // A press of the disabled button sends nothing.
        rig.engine.OnUpgrade();
        EXPECT_TRUE(rig.comm.writes.empty());
    }
}

TEST(Selection, NoSectionAtAllIsUpToDate) {
    const struct {
        const char* name;
        HeaderFields fields;
    } cases[] = {
        {"both absent", {"V3", 0xFFFFFFFF, 0xFFFFFFFF, 0, 0}},
        {"both present with length 0", {"V3", 20, 20, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        rig.Select(rig.Write(MakePackage(64, 0, "V1")));
        const Phase phase = rig.State().phase;
        rig.Select(rig.Write(HeaderBytes(c.fields) + QByteArray(40, 'z'), "none.dat"));
        EXPECT_EQ(rig.view.boxes, QStringList{U(texts::kUpToDateBox)});
        EXPECT_TRUE(rig.State().log.endsWith(U(texts::kUpToDateLog)));
        EXPECT_FALSE(rig.view.upgradeEnabled);
        EXPECT_EQ(rig.view.versionFields[kPackageVersionField], QByteArray("V3"));
        EXPECT_EQ(rig.State().phase, phase);
    }
}

TEST(Selection, EmptyPresentSectionCountsAsAbsent) {
    Rig rig;
    rig.Select(rig.Write(HeaderBytes({"V4", 20, 20, 0, 256}) + Pattern(256, 2)));
    EXPECT_EQ(rig.State().phase, Phase::Gps);
    EXPECT_EQ(rig.Inner().LastGpsBlock(), 0);
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(rig.Inner().BlockData()), 256), Pattern(256, 2));
}

TEST(Selection, HugeSectionInATinyFileIsSelectedWithoutMemory) {
    Rig rig;
    rig.Select(rig.Write(HeaderBytes({"V5", 0xFFFFFFFF, 20, 0, 0x7FFFFF00}) + Pattern(80, 2)));
    ASSERT_TRUE(rig.view.boxes.isEmpty());
    EXPECT_EQ(rig.Inner().LastGpsBlock(), 0x7FFFFF00 / 256 - 1);
    EXPECT_LE(rig.Inner().Blocks()->StoredBytes(), 80u + 256u) << "the file's bytes and one padded block";
}

TEST(Selection, SameFileTwicePreparesItAnew) {
    Rig rig;
    FakeDevice& device = rig.AddDevice(1, "V1");
    const QString path = rig.Write(MakePackage(64 * 5, 0));
    rig.Select(path);
    // The device falls silent at block 2; the run ends with block 2 in flight.
    device.script = [](const QByteArray& f) -> std::optional<QList<QByteArray>> {
        if (FrameKind(f) == 1 && FrameBlock(f) == 2)
            return QList<QByteArray>{};
        return std::nullopt;
    };
    rig.UpgradeAndPump();
    ASSERT_EQ(rig.State().block, 2);
    rig.Tick(kWatchdogTimer, 4 * 361);
    ASSERT_FALSE(rig.engine.IsRunning());
    rig.Select(path);
    EXPECT_EQ(rig.State().block, 0);
    EXPECT_EQ(rig.State().phase, Phase::Program);
    EXPECT_EQ(rig.Inner().BlockData(), rig.Inner().Blocks()->Block(0));
}

TEST(Selection, RefusedWhileARunIsUnderWay) {
    Rig rig;
    FakeDevice& device = rig.AddDevice(1, "V1");
    rig.Select(rig.Write(MakePackage(64 * 4, 0, "V2"), "a.dat"));
    const QString other = rig.Write(MakePackage(0, 512, "V3"), "b.dat");
    device.script = [](const QByteArray& f) -> std::optional<QList<QByteArray>> {
        if (FrameKind(f) == 1 && FrameBlock(f) == 1)
            return QList<QByteArray>{}; // hold the run at block 1
        return std::nullopt;
    };
    rig.UpgradeAndPump();
    ASSERT_TRUE(rig.engine.IsRunning());
    rig.view.choices.push_back(other);
    rig.engine.OnSelectPackage();
    EXPECT_EQ(rig.view.boxes, QStringList{U(texts::kBusySelecting)});
    EXPECT_EQ(rig.view.requests.size(), 1u); // the Open dialog did not open again
    EXPECT_EQ(rig.State().phase, Phase::Program);
    EXPECT_EQ(rig.State().block, 1);
    EXPECT_EQ(rig.State().packageVersion, QByteArray("V2"));
    // The transfer goes on untouched.
    device.script = nullptr;
    rig.Tick(kWatchdogTimer, 361);
    rig.comm.Pump();
    EXPECT_EQ(device.finishes, 1);
    EXPECT_EQ(device.Program(), Pattern(256, 1));
}
