#include "package/Package.h"

#include <QStringDecoder>

#include <algorithm>
#include <cstring>

namespace waypatch {

namespace {
constexpr std::int64_t kSignedMax = 0x7FFFFFFF;

const std::uint8_t* AllOnesBlock() {
    static const auto block = [] {
        std::array<std::uint8_t, kGpsBlockSize> b;
        b.fill(0xFF);
        return b;
    }();
    return block.data();
}
} // namespace

std::uint32_t ReadBigEndian32(const std::uint8_t* b) {
    return (std::uint32_t(b[0]) << 24) | (std::uint32_t(b[1]) << 16) | (std::uint32_t(b[2]) << 8) | std::uint32_t(b[3]);
}

PackageHeader ParseHeader(const std::uint8_t* bytes) {
    PackageHeader h;
    std::copy(bytes, bytes + 4, h.version.begin());
    h.programOffset = ReadBigEndian32(bytes + 4);
    h.gpsOffset = ReadBigEndian32(bytes + 8);
    h.programLength = ReadBigEndian32(bytes + 12);
    h.gpsLength = ReadBigEndian32(bytes + 16);
    h.total = std::int64_t(h.programLength) + std::int64_t(h.gpsLength);
    return h;
}

bool HeaderIsSound(const PackageHeader& h) {
    if (h.programLength > kSignedMax || h.gpsLength > kSignedMax)
        return false;
    for (auto [offset, length] : {std::pair{h.programOffset, h.programLength}, std::pair{h.gpsOffset, h.gpsLength}}) {
        if (offset == kAbsentOffset)
            continue;
        if (offset > kSignedMax || std::int64_t(offset) + std::int64_t(length) > kSignedMax)
            return false;
    }
    return true;
}

bool SectionPresent(std::uint32_t offset, std::uint32_t length) {
    return offset != kAbsentOffset && length != 0;
}

QByteArray VersionText(const std::uint8_t* bytes, int count) {
    QByteArray text;
    for (int i = 0; i < count; ++i)
        if (bytes[i] != 0)
            text.append(char(bytes[i]));
    return text;
}

QString DecodeGbk(const QByteArray& text) {
    QStringDecoder decoder("GBK");
    return decoder.isValid() ? decoder.decode(text) : QString::fromLatin1(text);
}

bool ReadRegion(std::uint8_t* buffer, QFile& file, std::int64_t position, std::int64_t length) {
    if (!file.isOpen() || position < 0 || length < 0)
        return false;
    if (length == 0)
        return true;
    const std::int64_t size = file.size();
    const std::int64_t inside = std::clamp<std::int64_t>(size - position, 0, length);
    std::int64_t got = 0;
    if (inside > 0) {
        if (!file.seek(position))
            return false;
        while (got < inside) {
            const qint64 n = file.read(reinterpret_cast<char*>(buffer) + got, inside - got);
            if (n < 0)
                return false;
            if (n == 0)
                break; // the file shrank since its size was read: the rest counts as past its end
            got += n;
        }
    }
    std::memset(buffer + got, 0xFF, std::size_t(length - got));
    return true;
}

PackageError OpenPackage(QFile& file, const QString& path, PackageHeader& header) {
    if (file.isOpen())
        file.close();
    file.setFileName(path);
    if (!file.open(QIODevice::ReadOnly))
        return PackageError::CannotOpen;
    if (file.size() < kHeaderSize)
        return PackageError::TooSmall;
    std::uint8_t bytes[kHeaderSize];
    if (!ReadRegion(bytes, file, 0, kHeaderSize)) {
        file.close();
        return PackageError::CannotOpen;
    }
    header = ParseHeader(bytes);
    if (!HeaderIsSound(header)) {
        file.close();
        return PackageError::Damaged;
    }
    return PackageError::None;
}

PackageInfo ReadPackageInfo(const QString& path) {
    PackageInfo info;
    QFile file;
    info.error = OpenPackage(file, path, info.header);
    if (info.error == PackageError::CannotOpen)
        info.reason = file.errorString();
    info.fileSize = file.size();
    return info;
}

BlockBuffer::BlockBuffer(int blockSize, std::int64_t blockCount, std::vector<std::uint8_t> stored)
    : m_nBlockSize(blockSize), m_nBlockCount(blockCount), m_abStored(std::move(stored)) {}

const std::uint8_t* BlockBuffer::Block(std::int64_t index) const {
    const std::size_t start = std::size_t(index) * std::size_t(m_nBlockSize);
    if (index < 0 || start + std::size_t(m_nBlockSize) > m_abStored.size())
        return AllOnesBlock();
    return m_abStored.data() + start;
}

std::unique_ptr<BlockBuffer> PrepareBlocks(QFile& file, std::uint32_t offset, std::uint32_t length, int blockSize) {
    if (!file.isOpen())
        return nullptr;
    const std::int64_t L = length;
    std::int64_t n = L / blockSize;
    if (L - n * blockSize != 0)
        ++n;
    // Only the blocks that hold bytes of the file are kept in memory.
    const std::int64_t inside = std::clamp<std::int64_t>(file.size() - std::int64_t(offset), 0, L);
    const std::int64_t storedBlocks = (inside + blockSize - 1) / blockSize;
    std::vector<std::uint8_t> stored(std::size_t(storedBlocks * blockSize), 0xFF);
    const std::int64_t readLength = std::min<std::int64_t>(L, storedBlocks * blockSize);
    if (!ReadRegion(stored.data(), file, offset, readLength))
        return nullptr;
    return std::make_unique<BlockBuffer>(blockSize, n, std::move(stored));
}

} // namespace waypatch
