// SPDX-License-Identifier: Apache-2.0
// The sleep inhibitor against a logind of the test's own on a private system bus: a run asks for
// it once, holds it while it runs, and closes it when the last run ends, however it ends.

#include "FakeComm.h"
#include "FakeDevice.h"
#include "FakeLogind.h"
#include "FakeTicks.h"
#include "FakeView.h"
#include "PackageFile.h"
#include "Text.h"
#include "upgrade/DeviceRun.h"
#include "upgrade/KeepAwake.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace waypatch;

namespace {

const QString kInhibit = U("sleep|Waypatch|正在升级设备，请等待完成|block");

// Qt asks the system bus once per process: the fake logind is there before the first run.
class KeepAwakeTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        logind = new FakeLogind;
        started = logind->Start();
    }
    static void TearDownTestSuite() {
        delete logind;
        logind = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(started) << logind->Error().toStdString(); }

    static FakeLogind* logind;
    static bool started;
};
FakeLogind* KeepAwakeTest::logind = nullptr;
bool KeepAwakeTest::started = false;

// One run over a fake port, its device holding its last frame until told.
struct RunRig {
    RunRig() : run(listener, {std::make_unique<FakeComm>(), std::make_unique<FakeTicks>()}, {}, &view) {
        Comm().SetPort(1, FakeComm::PortKind::Present, &device);
        Comm().holdOutput = true;
        const QString path = dir.filePath(QStringLiteral("pkg.dat"));
        WriteFile(path, MakePackage(64, 0));
        view.choices.push_back(path);
        EXPECT_EQ(run.SelectPackage(), SelectionOutcome::Ready);
    }
    FakeComm& Comm() { return static_cast<FakeComm&>(run.Comm()); }

    QTemporaryDir dir;
    FakeView view;
    RunListener listener;
    FakeDevice device{"V1"};
    DeviceRun run;
};

} // namespace

TEST_F(KeepAwakeTest, TheFirstHolderAsksTheLastLetsGo) {
    const int before = logind->Inhibits().size();
    {
        KeepAwake first;
        EXPECT_TRUE(KeepAwake::Held());
        {
            KeepAwake second;
            EXPECT_EQ(KeepAwake::Holders(), 2);
        }
        EXPECT_TRUE(KeepAwake::Held()) << "let go while the first still holds it";
        ASSERT_EQ(logind->Inhibits().mid(before), QStringList{kInhibit});
        EXPECT_FALSE(logind->WaitFor(QStringLiteral("released %1").arg(before + 1), 200));
    }
    EXPECT_FALSE(KeepAwake::Held());
    EXPECT_TRUE(logind->WaitFor(QStringLiteral("released %1").arg(before + 1), 5000))
        << "the inhibitor's descriptor is still open: " << logind->Lines().join('\n').toStdString();
}

TEST_F(KeepAwakeTest, ARunHoldsItUntilItEndsHoweverItEnds) {
    const struct {
        const char* name;
        std::function<void(std::unique_ptr<RunRig>&)> end;
    } cases[] = {
        {"the run ends by itself", [](std::unique_ptr<RunRig>& rig) { rig->Comm().ReleaseOutput(true); }},
        {"the run is stopped", [](std::unique_ptr<RunRig>& rig) { rig->run.Abort(); }},
        {"the port goes away", [](std::unique_ptr<RunRig>& rig) { rig->Comm().LosePort(); }},
        {"the run is destroyed while it runs", [](std::unique_ptr<RunRig>& rig) { rig.reset(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int number = logind->Inhibits().size() + 1;
        auto rig = std::make_unique<RunRig>();
        EXPECT_EQ(logind->Inhibits().size(), number - 1) << "a chosen package alone holds nothing";
        rig->run.Upgrade();
        rig->Comm().Pump();
        ASSERT_TRUE(rig->run.IsRunning());
        EXPECT_TRUE(KeepAwake::Held());
        ASSERT_EQ(logind->Inhibits().size(), number);
        EXPECT_EQ(logind->Inhibits().last(), kInhibit);
        c.end(rig);
        EXPECT_FALSE(rig && rig->run.IsRunning());
        EXPECT_FALSE(KeepAwake::Held());
        EXPECT_TRUE(logind->WaitFor(QStringLiteral("released %1").arg(number), 5000))
            << "the inhibitor's descriptor is still open: " << logind->Lines().join('\n').toStdString();
    }
}
