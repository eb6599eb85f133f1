// SPDX-License-Identifier: Apache-2.0
// Any file through package selection, then, when the package is usable and small enough, a whole
// run against a device that acknowledges everything: what the device receives must be exactly the
// sections of the file, padded with 0xFF.

#include "EngineInspector.h"
#include "FakeComm.h"
#include "FakeDevice.h"
#include "FakeTicks.h"
#include "FakeView.h"
#include "FuzzSupport.h"
#include "package/Package.h"
#include "upgrade/DeviceRun.h"

#include <QDir>
#include <QFile>

#include <unistd.h>

using namespace waypatch;

namespace {

QString ScratchPath() {
    static const QString path = QDir::tempPath() + QStringLiteral("/waypatch-fuzz-package-%1.dat").arg(getpid());
    return path;
}

// The section as the device must get it, computed here independently of the engine.
QByteArray Expected(const QByteArray& file, std::uint32_t offset, std::uint32_t length, int blockSize) {
    QByteArray out(qsizetype(length), char(0xFF));
    if (offset < std::uint32_t(file.size())) {
        const qsizetype n = std::min<qsizetype>(file.size() - offset, length);
        out.replace(0, n, file.mid(offset, n));
    }
    const qsizetype rem = out.size() % blockSize;
    if (rem)
        out.append(QByteArray(blockSize - rem, char(0xFF)));
    return out;
}

constexpr std::int64_t kMaxBlocksToRun = 2048;

// Where the bar must end after a whole run: the acknowledged bytes (whole blocks) against the
// total of both lengths as read, leaving out a length that marks an absent section with all ones.
int FinalBar(const PackageHeader& h, std::int64_t sentBytes) {
    std::int64_t total = 0;
    for (auto [offset, length] : {std::pair{h.programOffset, h.programLength}, std::pair{h.gpsOffset, h.gpsLength}})
        if (!(offset == 0xFFFFFFFFu && length == 0xFFFFFFFFu))
            total += length;
    return int(std::min<std::int64_t>(99, sentBytes * 98 / total + 2));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray file(reinterpret_cast<const char*>(data), qsizetype(size));
    {
        QFile f(ScratchPath());
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(file) != file.size())
            return 0;
    }
    FakeView view;
    FakeDevice device("DEV!");
    auto fakeComm = std::make_unique<FakeComm>();
    FakeComm& comm = *fakeComm;
    comm.SetPort(1, FakeComm::PortKind::Present, &device);
    auto fakeTicks = std::make_unique<FakeTicks>();
    const FakeTicks& ticks = *fakeTicks;
    RunListener listener;
    DeviceRun run(listener, {std::move(fakeComm), std::move(fakeTicks)}, {}, &view);
    const CUpgradeEngine& engine = run.Engine();
    view.choices.push_back(ScratchPath());
    run.SelectPackage();

    for (const QString& box : view.boxes)
        FUZZ_CHECK(IsKnownBoxText(box));
    if (!view.upgradeEnabled) {
        FUZZ_CHECK(view.boxes.size() == 1);
        return 0;
    }
    FUZZ_CHECK(view.boxes.isEmpty());
    FUZZ_CHECK(size >= 20);
    const PackageHeader h = ParseHeader(data);
    FUZZ_CHECK(HeaderIsSound(h));
    // Memory held for the first section: the bytes of it inside the file, plus one block.
    FUZZ_CHECK(EngineInspector(engine).Blocks());
    FUZZ_CHECK(EngineInspector(engine).Blocks()->StoredBytes() <= size + 256);

    const bool program = SectionPresent(h.programOffset, h.programLength);
    const bool gps = SectionPresent(h.gpsOffset, h.gpsLength);
    const std::int64_t blocks =
        (program ? (std::int64_t(h.programLength) + 63) / 64 : 0) + (gps ? (std::int64_t(h.gpsLength) + 255) / 256 : 0);
    if (blocks > kMaxBlocksToRun || h.version == std::array<std::uint8_t, 4>{'D', 'E', 'V', '!'})
        return 0;

    run.Upgrade();
    comm.Pump();
    FUZZ_CHECK(view.boxes.size() == 1);
    FUZZ_CHECK(view.boxes[0] == QString::fromUtf8(texts::kSuccessBox));
    FUZZ_CHECK(device.finishes == 1);
    FUZZ_CHECK(device.badFrames == 0);
    FUZZ_CHECK(device.Program() == (program ? Expected(file, h.programOffset, h.programLength, 64) : QByteArray()));
    FUZZ_CHECK(device.Gps() == (gps ? Expected(file, h.gpsOffset, h.gpsLength, 256) : QByteArray()));
    FUZZ_CHECK(view.progress == FinalBar(h, device.Program().size() + device.Gps().size()));
    FUZZ_CHECK(!ticks.AnyRunning());
    return 0;
}
