// SPDX-License-Identifier: Apache-2.0
#include "package/Package.h"

#include <QCryptographicHash>

#include <algorithm>
#include <cstring>

#ifdef Q_OS_WIN
#include <qt_windows.h>
#else
#include <iconv.h>

#include <cerrno>
#endif

namespace waypatch {

namespace {
constexpr std::int64_t kSignedMax = 0x7FFFFFFF;

// Packages mark an absent section either by its offset alone or with all ones in its length too;
// the latter is no length at all.
std::int64_t CountedLength(std::uint32_t offset, std::uint32_t length) {
    return offset == kAbsentOffset && length == 0xFFFFFFFFu ? 0 : std::int64_t(length);
}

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
    h.total = CountedLength(h.programOffset, h.programLength) + CountedLength(h.gpsOffset, h.gpsLength);
    return h;
}

bool SectionIsSound(std::uint32_t offset, std::uint32_t length) {
    return offset == kAbsentOffset || std::int64_t(offset) + std::int64_t(length) <= kSignedMax;
}

bool HeaderIsSound(const PackageHeader& h) {
    return SectionIsSound(h.programOffset, h.programLength) && SectionIsSound(h.gpsOffset, h.gpsLength);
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

// Qt converts GBK only through ICU, which a Qt for Windows often lacks; the system's own converter
// is always there: code page 936 on Windows, iconv elsewhere.
QString DecodeGbk(const QByteArray& text) {
    if (text.isEmpty())
        return {};
#ifdef Q_OS_WIN
    constexpr UINT kGbkCodePage = 936;
    const int length = MultiByteToWideChar(kGbkCodePage, 0, text.constData(), int(text.size()), nullptr, 0);
    QString decoded(length, Qt::Uninitialized);
    MultiByteToWideChar(kGbkCodePage, 0, text.constData(), int(text.size()), reinterpret_cast<wchar_t*>(decoded.data()),
                        length);
    return decoded;
#else
    const iconv_t converter = iconv_open("UTF-8", "GBK");
    if (converter == iconv_t(-1))
        return QString::fromLatin1(text);
    QByteArray input = text;
    char* in = input.data();
    std::size_t inLeft = std::size_t(input.size());
    QByteArray output(input.size() * 2 + 4, Qt::Uninitialized); // GBK's two bytes become at most three
    char* out = output.data();
    std::size_t outLeft = std::size_t(output.size());
    QString decoded;
    while (inLeft > 0) {
        if (iconv(converter, &in, &inLeft, &out, &outLeft) != std::size_t(-1))
            break;
        // A byte that starts no GBK character (or a lead byte cut off at the end) shows as U+FFFD.
        decoded += QString::fromUtf8(output.constData(), out - output.constData());
        decoded += QChar::ReplacementCharacter;
        out = output.data();
        outLeft = std::size_t(output.size());
        ++in;
        --inLeft;
    }
    decoded += QString::fromUtf8(output.constData(), out - output.constData());
    iconv_close(converter);
    return decoded;
#endif
}

bool ReadRegion(std::uint8_t* buffer, QIODevice& file, std::int64_t position, std::int64_t length) {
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

namespace {
PackageError ReadHeader(QIODevice& file, PackageHeader& header) {
    if (file.size() < kHeaderSize)
        return PackageError::TooSmall;
    std::uint8_t bytes[kHeaderSize];
    if (!ReadRegion(bytes, file, 0, kHeaderSize))
        return PackageError::CannotOpen;
    header = ParseHeader(bytes);
    return HeaderIsSound(header) ? PackageError::None : PackageError::Damaged;
}
} // namespace

PackageError OpenPackage(QFile& file, const QString& path, PackageHeader& header) {
    if (file.isOpen())
        file.close();
    file.setFileName(path);
    if (!file.open(QIODevice::ReadOnly))
        return PackageError::CannotOpen;
    const PackageError error = ReadHeader(file, header);
    if (error == PackageError::CannotOpen || error == PackageError::Damaged)
        file.close();
    return error;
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

namespace {

constexpr qint64 kReadChunk = 64 * 1024;

// What one pass over a file gives: the snapshot, and for the signature check its BLAKE2b-512 and,
// when asked, its bytes.
struct Reading {
    PackageSnapshot snapshot;
    QByteArray blake2b512;
    QByteArray whole;
};

// Appends the part of [offset, offset + length) that lies in the bytes read at `position`. The
// reads come in order from the start, so the appended parts join up.
void Collect(QByteArray& section, std::uint32_t offset, std::uint32_t length, std::int64_t position,
             QByteArrayView bytes) {
    const std::int64_t from = std::max<std::int64_t>(position, offset);
    const std::int64_t to = std::min<std::int64_t>(position + bytes.size(), std::int64_t(offset) + length);
    if (to > from)
        section.append(bytes.sliced(qsizetype(from - position), qsizetype(to - from)));
}

// Reads the file once, front to back. The hashes and the sections come from the same reads, so
// the bytes whose signature is checked and whose hash is recorded are the bytes that are sent,
// even when the file changes while it is read.
PackageError ReadOnce(QIODevice& file, bool keepWhole, Reading& out) {
    QCryptographicHash sha256(QCryptographicHash::Sha256);
    QCryptographicHash blake2b(QCryptographicHash::Blake2b_512);
    PackageSnapshot& s = out.snapshot;
    const PackageHeader& h = s.header;
    bool program = false, gps = false, haveHeader = false;
    QByteArray head; // the first bytes, until the header is complete
    std::int64_t position = 0;
    const auto take = [&](QByteArrayView bytes, std::int64_t at) {
        if (program)
            Collect(s.program, h.programOffset, h.programLength, at, bytes);
        if (gps)
            Collect(s.gps, h.gpsOffset, h.gpsLength, at, bytes);
    };
    QByteArray chunk(kReadChunk, Qt::Uninitialized);
    for (;;) {
        const qint64 n = file.read(chunk.data(), kReadChunk);
        if (n < 0)
            return PackageError::CannotOpen;
        if (n == 0)
            break;
        const QByteArrayView bytes(chunk.constData(), n);
        sha256.addData(bytes);
        blake2b.addData(bytes);
        if (keepWhole)
            out.whole.append(bytes);
        if (haveHeader) {
            take(bytes, position);
        } else {
            head.append(bytes);
            if (head.size() >= kHeaderSize) {
                s.header = ParseHeader(reinterpret_cast<const std::uint8_t*>(head.constData()));
                if (!HeaderIsSound(s.header))
                    return PackageError::Damaged;
                haveHeader = true;
                program = SectionPresent(h.programOffset, h.programLength);
                gps = SectionPresent(h.gpsOffset, h.gpsLength);
                take(head, 0);
                head.clear();
            }
        }
        position += n;
    }
    if (!haveHeader)
        return PackageError::TooSmall;
    s.fileSize = position;
    s.sha256 = sha256.result();
    out.blake2b512 = blake2b.result();
    return PackageError::None;
}

} // namespace

std::int64_t PackageSnapshot::MissingBytes() const {
    std::int64_t missing = 0;
    for (auto [offset, length] :
         {std::pair{header.programOffset, header.programLength}, std::pair{header.gpsOffset, header.gpsLength}}) {
        const std::int64_t end = std::int64_t(offset) + length;
        if (SectionPresent(offset, length) && end > fileSize)
            missing += end - std::max<std::int64_t>(fileSize, offset);
    }
    return missing;
}

PackageError ReadSnapshot(QIODevice& file, PackageSnapshot& snapshot) {
    if (!file.isOpen() || (!file.isSequential() && !file.seek(0)))
        return PackageError::CannotOpen;
    Reading reading;
    if (const PackageError error = ReadOnce(file, false, reading); error != PackageError::None)
        return error;
    snapshot = std::move(reading.snapshot);
    return PackageError::None;
}

PackageError TakeSnapshot(const QString& path, const TrustedKeys& keys, PackageSnapshot& snapshot, QString* reason) {
    // The signature file first: a legacy signature needs the whole file kept while it is read.
    const TrustCheck check(path, keys);
    QFile file(path);
    Reading reading;
    PackageError error = PackageError::CannotOpen;
    if (file.open(QIODevice::ReadOnly))
        error = ReadOnce(file, check.NeedsWholeFile(), reading);
    if (error != PackageError::None) {
        if (reason && error == PackageError::CannotOpen)
            *reason = file.errorString();
        return error;
    }
    reading.snapshot.trust = check.Finish(reading.blake2b512, reading.whole);
    if (!reading.snapshot.trust.Allows()) {
        // Its name, version and hash, to say which file was refused; nothing that could be sent.
        reading.snapshot.program.clear();
        reading.snapshot.gps.clear();
        snapshot = std::move(reading.snapshot);
        return PackageError::Untrusted;
    }
    snapshot = std::move(reading.snapshot);
    return PackageError::None;
}

PackageError TakeSnapshot(const QString& path, PackageSnapshot& snapshot, QString* reason) {
    return TakeSnapshot(path, TrustedKeys::Installed(), snapshot, reason);
}

BlockBuffer::BlockBuffer(int blockSize, std::int64_t blockCount, QByteArray bytes)
    : m_blockSize(blockSize), m_blockCount(blockCount), m_bytes(std::move(bytes)) {
    const std::int64_t whole = m_bytes.size() / blockSize;
    const std::int64_t rest = m_bytes.size() - whole * blockSize;
    if (rest > 0) {
        m_tail.assign(std::size_t(blockSize), 0xFF);
        std::memcpy(m_tail.data(), m_bytes.constData() + whole * blockSize, std::size_t(rest));
    }
}

const std::uint8_t* BlockBuffer::Block(std::int64_t index) const {
    const std::int64_t start = index * m_blockSize;
    if (index < 0 || start >= m_bytes.size())
        return AllOnesBlock();
    if (start + m_blockSize > m_bytes.size())
        return m_tail.data();
    return reinterpret_cast<const std::uint8_t*>(m_bytes.constData()) + start;
}

std::unique_ptr<BlockBuffer> PrepareBlocks(const QByteArray& bytes, std::uint32_t length, int blockSize) {
    const std::int64_t L = length;
    std::int64_t n = L / blockSize;
    if (L - n * blockSize != 0)
        ++n;
    return std::make_unique<BlockBuffer>(blockSize, n, bytes.left(qsizetype(std::min<std::int64_t>(L, bytes.size()))));
}

} // namespace waypatch
