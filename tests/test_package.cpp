// SPDX-License-Identifier: Apache-2.0
// Header parsing, region reading and block preparation.

#include "PackageFile.h"
#include "package/Package.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <optional>

using namespace waypatch;

namespace {

struct TempFile {
    QTemporaryDir dir;
    QFile file;
    explicit TempFile(const QByteArray& bytes) : file(dir.filePath("p.dat")) {
        EXPECT_TRUE(WriteFile(file.fileName(), bytes));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    }
};

QByteArray BlocksOf(const BlockBuffer& b, int blockSize) {
    QByteArray out;
    for (std::int64_t i = 0; i <= b.LastBlock(); ++i)
        out.append(reinterpret_cast<const char*>(b.Block(i)), blockSize);
    return out;
}

// A package file whose program (64-byte blocks) or GPS (256-byte blocks) section is [offset,
// offset + length), with `body` after the header; its snapshot's blocks of that section.
std::unique_ptr<BlockBuffer> SectionBlocks(const QByteArray& body, std::uint32_t offset, std::uint32_t length,
                                           int blockSize) {
    HeaderFields fields;
    (blockSize == 64 ? fields.programOffset : fields.gpsOffset) = offset;
    (blockSize == 64 ? fields.programLength : fields.gpsLength) = length;
    TempFile t(HeaderBytes(fields) + body);
    PackageSnapshot snapshot;
    EXPECT_EQ(TakeSnapshot(t.file.fileName(), snapshot), PackageError::None);
    return PrepareBlocks(blockSize == 64 ? snapshot.program : snapshot.gps, length, blockSize);
}

} // namespace

TEST(Header, ReadsBigEndianFieldsOfTheWorkedExample) {
    const std::uint8_t bytes[20] = {0x56, 0x31, 0x30, 0x30, 0, 0,    0, 0x14, 0xFF, 0xFF,
                                    0xFF, 0xFF, 0,    0,    0, 0x64, 0, 0,    0,    0};
    const PackageHeader h = ParseHeader(bytes);
    EXPECT_EQ(VersionText(h.version.data(), 4), QByteArray("V100"));
    EXPECT_EQ(h.programOffset, 20u);
    EXPECT_EQ(h.gpsOffset, kAbsentOffset);
    EXPECT_EQ(h.programLength, 100u);
    EXPECT_EQ(h.gpsLength, 0u);
    EXPECT_EQ(h.total, 100);
    const std::uint8_t be[4] = {0x00, 0x00, 0x01, 0x00};
    EXPECT_EQ(ReadBigEndian32(be), 256u);
    const std::uint8_t high[4] = {0x80, 0x00, 0x00, 0x01};
    EXPECT_EQ(ReadBigEndian32(high), 0x80000001u);
}

TEST(Header, VersionTextDropsZeroBytesButKeepsWhatFollows) {
    const struct {
        std::array<std::uint8_t, 4> bytes;
        QByteArray text;
    } cases[] = {
        {{0x56, 0x31, 0x00, 0x32}, "V12"},
        {{0, 0, 0, 0}, ""},
        {{0xB0, 0xE6, 0x31, 0x00}, "\xB0\xE6\x31"}, // GBK bytes kept raw
    };
    for (const auto& c : cases)
        EXPECT_EQ(VersionText(c.bytes.data(), 4), c.text);
}

TEST(Header, SoundnessRefusesOnlyWhatCannotBeDescribed) {
    // Bounds hold for present sections; an absent one (offset all ones) may carry any length, and
    // counts in the total unless its length is all ones too.
    const struct {
        std::uint32_t progOff, gpsOff, progLen, gpsLen;
        bool sound;
        std::int64_t total;
    } cases[] = {
        {20, kAbsentOffset, 100, 0, true, 100},
        {kAbsentOffset, kAbsentOffset, 0, 0, true, 0},
        {0x7FFFFFFF, kAbsentOffset, 0, 0, true, 0},            // offset at the limit, empty section
        {0x7FFFFF00, kAbsentOffset, 0xFF, 0, true, 0xFF},      // ends exactly at 2^31 - 1
        {0x7FFFFF00, kAbsentOffset, 0x100, 0, false, 0x100},   // one past
        {0x80000000, kAbsentOffset, 1, 0, false, 1},           // offset of 2^31
        {0x80000000, kAbsentOffset, 0, 0, false, 0},           // offset of 2^31, empty section
        {20, kAbsentOffset, 0x80000000, 0, false, 0x80000000}, // length of 2^31
        {20, kAbsentOffset, 0xFFFFFFFF, 0, false, 0xFFFFFFFF}, // a present section's length of all ones
        {kAbsentOffset, 0xFFFFFFFE, 0, 1, false, 1},
        {kAbsentOffset, 100, 0, 0x7FFFFFA0, false, 0x7FFFFFA0}, // offset + length past 2^31 - 1
        {20, kAbsentOffset, 100, 0xFFFFFFFF, true, 100},        // absent, marked with all ones
        {kAbsentOffset, 20, 0xFFFFFFFF, 300, true, 300},        // likewise for the program data
        {kAbsentOffset, kAbsentOffset, 0, 0xFFFFFFFF, true, 0}, // nothing at all
        {kAbsentOffset, kAbsentOffset, 0xFFFFFFFF, 0xFFFFFFFF, true, 0},
        {20, kAbsentOffset, 100, 5000, true, 5100},             // absent with another length
        {20, kAbsentOffset, 100, 0x80000000, true, 0x80000064}, // absent with a length of 2^31
        {kAbsentOffset, kAbsentOffset, 0, 0xFFFFFFFE, true, 0xFFFFFFFE},
    };
    for (const auto& c : cases) {
        const QByteArray bytes = HeaderBytes({"V1", c.progOff, c.gpsOff, c.progLen, c.gpsLen});
        const PackageHeader h = ParseHeader(reinterpret_cast<const std::uint8_t*>(bytes.constData()));
        EXPECT_EQ(HeaderIsSound(h), c.sound)
            << std::hex << c.progOff << " " << c.gpsOff << " " << c.progLen << " " << c.gpsLen;
        EXPECT_EQ(h.total, c.total) << std::hex << c.progOff << " " << c.gpsOff << " " << c.progLen << " " << c.gpsLen;
    }
}

TEST(ReadRegion, FillsBytesPastTheEndWithFF) {
    TempFile t(QByteArray("0123456789"));
    std::uint8_t buf[8];
    ASSERT_TRUE(ReadRegion(buf, t.file, 6, 8));
    EXPECT_EQ(QByteArray(reinterpret_cast<char*>(buf), 8), QByteArray("6789") + QByteArray(4, char(0xFF)));
    ASSERT_TRUE(ReadRegion(buf, t.file, 50, 3));
    EXPECT_EQ(QByteArray(reinterpret_cast<char*>(buf), 3), QByteArray(3, char(0xFF)));
    buf[0] = 'x';
    EXPECT_TRUE(ReadRegion(buf, t.file, 0, 0));
    EXPECT_EQ(buf[0], 'x');
    EXPECT_FALSE(ReadRegion(buf, t.file, -1, 2));
    EXPECT_FALSE(ReadRegion(buf, t.file, 0, -2));
    EXPECT_EQ(buf[0], 'x');
    QFile closed;
    EXPECT_FALSE(ReadRegion(buf, closed, 0, 2));
}

TEST(PrepareBlocks, CutsPadsAndCountsBlocks) {
    const QByteArray body = Pattern(300, 7);
    const struct {
        std::uint32_t offset, length;
        int blockSize;
        std::int64_t count;
        QByteArray expected;
    } cases[] = {
        {20, 100, 64, 2, body.left(100) + QByteArray(28, char(0xFF))},
        {20, 128, 64, 2, body.left(128)}, // whole blocks: no padding
        {20, 1, 256, 1, body.left(1) + QByteArray(255, char(0xFF))},
        {300, 64, 64, 1, body.mid(280, 20) + QByteArray(44, char(0xFF))}, // runs past the end
        {320, 130, 64, 3, QByteArray(192, char(0xFF))},                   // starts at the end
        {5000, 512, 256, 2, QByteArray(512, char(0xFF))},                 // starts past the end
        {20, 600, 256, 3, body + QByteArray(468, char(0xFF))},            // a padded block in the middle
    };
    for (const auto& c : cases) {
        auto b = SectionBlocks(body, c.offset, c.length, c.blockSize);
        ASSERT_TRUE(b);
        EXPECT_EQ(b->LastBlock(), c.count - 1) << c.offset << "+" << c.length;
        EXPECT_EQ(BlocksOf(*b, c.blockSize), c.expected) << c.offset << "+" << c.length;
    }
}

TEST(PrepareBlocks, HugeSectionInATinyFileHoldsAlmostNoMemory) {
    auto b = SectionBlocks(Pattern(80, 3), 20, 0x7FFFFF00, 256);
    ASSERT_TRUE(b);
    EXPECT_EQ(b->LastBlock(), 0x7FFFFF00 / 256 - 1);
    EXPECT_LE(b->StoredBytes(), 80u + 256u);
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(b->Block(0)), 80), Pattern(80, 3));
    EXPECT_EQ(b->Block(0)[80], 0xFF);
    const std::uint8_t* last = b->Block(b->LastBlock());
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(last), 256), QByteArray(256, char(0xFF)));
}

TEST(Snapshot, HoldsTheSectionsAsTheyWereRead) {
    const QByteArray package = MakePackage(100, 300, "V7");
    TempFile t(package);
    PackageSnapshot snapshot;
    ASSERT_EQ(TakeSnapshot(t.file.fileName(), snapshot), PackageError::None);
    EXPECT_EQ(snapshot.fileSize, package.size());
    EXPECT_EQ(snapshot.program, package.mid(20, 100));
    EXPECT_EQ(snapshot.gps, package.mid(120, 300));
    // The file changes afterwards; the snapshot does not.
    ASSERT_TRUE(WriteFile(t.file.fileName(), QByteArray(5, 'x')));
    EXPECT_EQ(snapshot.program, package.mid(20, 100));

    // An absent section holds nothing, though its length is counted in the total.
    TempFile absent(HeaderBytes({"V8", 20, 0xFFFFFFFF, 64, 5000}) + Pattern(64, 1));
    ASSERT_EQ(TakeSnapshot(absent.file.fileName(), snapshot), PackageError::None);
    EXPECT_TRUE(snapshot.gps.isEmpty());
    EXPECT_EQ(snapshot.header.total, 5064);

    const struct {
        const char* name;
        std::optional<QByteArray> bytes; // nullopt: no such file
        PackageError error;
    } refused[] = {
        {"missing", std::nullopt, PackageError::CannotOpen},
        {"19 bytes", QByteArray(19, 'x'), PackageError::TooSmall},
        {"length of 2^31", HeaderBytes({"V9", 20, 0xFFFFFFFF, 0x80000000u, 0}), PackageError::Damaged},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = dir.filePath("p.dat");
        if (c.bytes)
            WriteFile(path, *c.bytes);
        QString reason;
        PackageSnapshot kept = snapshot;
        EXPECT_EQ(TakeSnapshot(path, kept, &reason), c.error);
        EXPECT_EQ(kept.header.total, 5064) << "a refused file leaves the snapshot as it was";
        EXPECT_EQ(reason.isEmpty(), c.error != PackageError::CannotOpen) << reason.toStdString();
    }
}
