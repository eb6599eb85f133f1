// SPDX-License-Identifier: Apache-2.0
// Any byte stream from the device, cut at arbitrary points and interleaved with ticks, fed to a
// run in progress. Checked while it runs:
//  - success only after every block of every section was acknowledged with its own code, in order;
//  - the finish frame goes out at most once, and nothing after it;
//  - no packet is transmitted more than four times in a row (the retry count never passes 4);
//  - reply bytes never land outside the reply buffer (the sanitizers watch that).

#include "FakeComm.h"
#include "FakeTicks.h"
#include "FakeView.h"
#include "FuzzSupport.h"
#include "PackageFile.h"
#include "upgrade/DeviceRun.h"

#include <QDir>
#include <QFile>

#include <unistd.h>

using namespace waypatch;

namespace {

constexpr int kProgramBlocks = 3;
constexpr int kGpsBlocks = 2;

const QString& PackagePath() {
    static const QString path = [] {
        const QString p = QDir::tempPath() + QStringLiteral("/waypatch-fuzz-replies-%1.dat").arg(getpid());
        WriteFile(p, MakePackage(kProgramBlocks * 64 - 10, kGpsBlocks * 256 - 100, "V200"));
        return p;
    }();
    return path;
}

// Watches the frames the engine writes and the replies it is given.
struct Referee {
    QByteArray lastFrame;
    int sameInARow = 0;
    int finishes = 0;
    bool writtenAfterFinish = false;
    // The next block the device has not yet acknowledged: (kind, index), kind 1 then 2.
    int ackedProgram = 0; // blocks 0..ackedProgram-1 acknowledged with 01
    int ackedGps = 0;
    // The chunk most recently delivered since lastFrame went out: the reply the engine acts on,
    // whether it decides on arrival or on the next tick.
    QByteArray pendingReply;

    void OnWrite(const QByteArray& frame) {
        if (finishes > 0)
            writtenAfterFinish = true;
        if (frame == QByteArray::fromHex("6904000093")) {
            ++finishes;
            return;
        }
        sameInARow = frame == lastFrame ? sameInARow + 1 : 1;
        const int kind = quint8(frame[1]);
        const int index = quint8(frame[2]) | (quint8(frame[3]) << 8);
        if (!lastFrame.isEmpty() && frame != lastFrame && quint8(lastFrame[1]) != 0) {
            // Moving on from a block: it must have been acknowledged with its own code.
            FUZZ_CHECK(!pendingReply.isEmpty() && quint8(pendingReply[0]) == quint8(lastFrame[1]));
            if (quint8(lastFrame[1]) == 1)
                FUZZ_CHECK(ackedProgram++ == (quint8(lastFrame[2]) | (quint8(lastFrame[3]) << 8)));
            else
                FUZZ_CHECK(ackedGps++ == (quint8(lastFrame[2]) | (quint8(lastFrame[3]) << 8)));
        }
        if (kind != 0)
            FUZZ_CHECK(sameInARow <= 4);
        if (kind == 1)
            FUZZ_CHECK(index == ackedProgram && ackedGps == 0);
        if (kind == 2)
            FUZZ_CHECK(index == ackedGps && ackedProgram == kProgramBlocks);
        lastFrame = frame;
        pendingReply.clear();
    }
};

class RefereedComm : public FakeComm {
public:
    Referee referee;
    void SetOutput(const QByteArray& bytes) override {
        referee.OnWrite(bytes);
        FakeComm::SetOutput(bytes);
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FakeView view;
    auto refereedComm = std::make_unique<RefereedComm>();
    RefereedComm& comm = *refereedComm;
    comm.SetPort(1, FakeComm::PortKind::Present);
    comm.SetPort(2, FakeComm::PortKind::Present);
    auto fakeTicks = std::make_unique<FakeTicks>();
    FakeTicks& ticks = *fakeTicks;
    // Even inputs decide on arrival, odd ones only on ticks.
    DeviceRun::Options options;
    options.engine = {0, size % 2 == 0};
    RunListener listener;
    DeviceRun run(listener, {std::move(refereedComm), std::move(fakeTicks)}, options, &view);
    const CUpgradeEngine& engine = run.Engine();
    view.choices.push_back(PackagePath());
    run.SelectPackage();
    FUZZ_CHECK(view.upgradeEnabled);
    run.Upgrade();

    // Each op: one byte of kind, then its argument.
    std::size_t i = 0;
    while (i < size && engine.IsRunning()) {
        const std::uint8_t op = data[i++];
        if (op < 0xC0) {
            // Bytes from the device: a chunk of (op % 8) + 1 bytes.
            const std::size_t n = std::min<std::size_t>(op % 8 + 1, size - i);
            if (n == 0)
                break;
            const QByteArray chunk(reinterpret_cast<const char*>(data + i), qsizetype(n));
            i += n;
            comm.referee.pendingReply = chunk;
            comm.Deliver(chunk);
        } else {
            // Ticks of one timer: small counts, or enough to run into a timeout.
            const int id = 1 + (op % 3);
            const int count = (op & 0x08) ? 4000 : (op & 0x07) + 1;
            ticks.Advance(id, count);
        }
        FUZZ_CHECK(engine.State().retry <= 4);
    }

    FUZZ_CHECK(comm.referee.finishes <= 1);
    FUZZ_CHECK(!comm.referee.writtenAfterFinish);
    for (const QString& box : view.boxes)
        FUZZ_CHECK(IsKnownBoxText(box));
    const bool success = view.boxes.contains(QString::fromUtf8(texts::kSuccessBox));
    FUZZ_CHECK(success == (comm.referee.finishes == 1));
    if (success) {
        FUZZ_CHECK(comm.referee.ackedProgram == kProgramBlocks);
        FUZZ_CHECK(comm.referee.ackedGps == kGpsBlocks - 1); // the last one is counted below
        FUZZ_CHECK(!comm.referee.pendingReply.isEmpty() && quint8(comm.referee.pendingReply[0]) == 2);
        FUZZ_CHECK(!view.outcomes.empty() && view.outcomes.back() == RunOutcome::Upgraded);
    }
    return 0;
}
