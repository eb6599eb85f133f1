// Header parsing, region reading and block preparation.

#include "PackageFile.h"
#include "package/Package.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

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

QByteArray BlocksOf(const BlockBuffer& b) {
    QByteArray out;
    for (std::int64_t i = 0; i < b.BlockCount(); ++i)
        out.append(reinterpret_cast<const char*>(b.Block(i)), b.BlockSize());
    return out;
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
    const struct {
        std::uint32_t progOff, gpsOff, progLen, gpsLen;
        bool sound;
    } cases[] = {
        {20, kAbsentOffset, 100, 0, true},
        {kAbsentOffset, kAbsentOffset, 0, 0, true},
        {0x7FFFFFFF, kAbsentOffset, 0, 0, true},              // offset at the limit, empty section
        {0x7FFFFF00, kAbsentOffset, 0xFF, 0, true},           // ends exactly at 2^31 - 1
        {0x7FFFFF00, kAbsentOffset, 0x100, 0, false},         // one past
        {0x80000000, kAbsentOffset, 1, 0, false},             // offset of 2^31
        {20, kAbsentOffset, 0x80000000, 0, false},            // length of 2^31
        {kAbsentOffset, kAbsentOffset, 0, 0xFFFFFFFF, false}, // huge length of an absent section
        {kAbsentOffset, 0xFFFFFFFE, 0, 1, false},
        {kAbsentOffset, 100, 0, 0x7FFFFFA0, false}, // offset + length past 2^31 - 1
    };
    for (const auto& c : cases) {
        PackageHeader h;
        h.programOffset = c.progOff;
        h.gpsOffset = c.gpsOff;
        h.programLength = c.progLen;
        h.gpsLength = c.gpsLen;
        EXPECT_EQ(HeaderIsSound(h), c.sound)
            << std::hex << c.progOff << " " << c.gpsOff << " " << c.progLen << " " << c.gpsLen;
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
    TempFile t(QByteArray(20, 'h') + body);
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
    };
    for (const auto& c : cases) {
        auto b = PrepareBlocks(t.file, c.offset, c.length, c.blockSize);
        ASSERT_TRUE(b);
        EXPECT_EQ(b->BlockCount(), c.count) << c.offset << "+" << c.length;
        EXPECT_EQ(b->LastBlock(), c.count - 1);
        EXPECT_EQ(BlocksOf(*b), c.expected) << c.offset << "+" << c.length;
    }
}

TEST(PrepareBlocks, HugeSectionInATinyFileHoldsAlmostNoMemory) {
    TempFile t(Pattern(100, 3));
    auto b = PrepareBlocks(t.file, 20, 0x7FFFFF00, 256);
    ASSERT_TRUE(b);
    EXPECT_EQ(b->BlockCount(), 0x7FFFFF00 / 256);
    EXPECT_LE(b->StoredBytes(), 80u + 256u);
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(b->Block(0)), 80), Pattern(100, 3).mid(20));
    EXPECT_EQ(b->Block(0)[80], 0xFF);
    const std::uint8_t* last = b->Block(b->LastBlock());
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(last), 256), QByteArray(256, char(0xFF)));
}

TEST(PrepareBlocks, NeedsAnOpenFile) {
    QFile closed;
    EXPECT_EQ(PrepareBlocks(closed, 0, 64, 64), nullptr);
}
