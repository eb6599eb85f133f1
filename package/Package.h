// SPDX-License-Identifier: Apache-2.0
#pragma once
// The upgrade package: a 20-byte header followed by up to two sections, program data sent in
// 64-byte blocks and GPS data sent in 256-byte blocks. The file is untrusted input.

#include "package/Trust.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace waypatch {

inline constexpr int kHeaderSize = 20;
inline constexpr std::uint32_t kAbsentOffset = 0xFFFFFFFFu;
inline constexpr int kProgramBlockSize = 64;
inline constexpr int kGpsBlockSize = 256;

struct PackageHeader {
    std::array<std::uint8_t, 4> version{};
    std::uint32_t programOffset = kAbsentOffset;
    std::uint32_t gpsOffset = kAbsentOffset;
    std::uint32_t programLength = 0; // as read; a present section's of 2^31 or more is refused by HeaderIsSound
    std::uint32_t gpsLength = 0;
    // Program length + GPS length, both as read, present or not; but a section marked absent with
    // all ones in its length too adds nothing, so that the bar still reaches its end.
    std::int64_t total = 0;
};

// Most significant byte first, every byte taken unsigned.
std::uint32_t ReadBigEndian32(const std::uint8_t* bytes);
PackageHeader ParseHeader(const std::uint8_t* bytes20);

// False for a present section (offset not all ones) whose offset or length is 2^31 or more, or
// that would reach past 2^31 - 1: the device would get blocks the file cannot describe. An absent
// section's length is never sent, whatever it is.
bool SectionIsSound(std::uint32_t offset, std::uint32_t length);
// Both sections sound.
bool HeaderIsSound(const PackageHeader& header);

// A section counts as present when its offset is not all ones and it has at least one byte.
bool SectionPresent(std::uint32_t offset, std::uint32_t length);

// The version bytes as text: zero bytes add nothing, later bytes are still kept.
QByteArray VersionText(const std::uint8_t* bytes, int count);
// How a version text is shown: decoded as GBK (code page 936).
QString DecodeGbk(const QByteArray& text);

// Why a file cannot be used as a package.
enum class PackageError {
    None,
    CannotOpen, // missing, a folder, no permission, or unreadable
    TooSmall,   // shorter than the header
    Damaged,    // a header that fails HeaderIsSound
    Untrusted,  // a trusted key is installed and the signature does not let it be used
};

// Opens `path` read-only into `file` and reads and checks its header. On CannotOpen and Damaged
// the file is closed again; a file too small for a header stays open, as it was chosen.
PackageError OpenPackage(QFile& file, const QString& path, PackageHeader& header);

// What `waypatch-cli info` shows: the header and the file's size, or why there is none.
struct PackageInfo {
    PackageError error = PackageError::None;
    QString reason; // the system's words when the file cannot be opened
    PackageHeader header;
    std::int64_t fileSize = 0;
};
PackageInfo ReadPackageInfo(const QString& path);

// Reads [position, position + length) of the file into buffer; every byte at or past the end of
// the file reads as 0xFF. False, with nothing read, when the file is not open, when position or
// length is negative, or on a read error.
bool ReadRegion(std::uint8_t* buffer, QIODevice& file, std::int64_t position, std::int64_t length);

// A package as it was when it was chosen: its header and the bytes of its sections that lie inside
// the file. Runs send this, whatever happens to the file afterwards; bytes a section declares past
// the end of the file are sent as 0xFF and never held.
struct PackageSnapshot {
    PackageHeader header;
    std::int64_t fileSize = 0;
    QByteArray sha256;  // of the whole file as it was read
    QByteArray program; // the program section's bytes inside the file (only a present section's)
    QByteArray gps;
    PackageTrust trust; // what its signature allows; unchecked (refused) unless TakeSnapshot checked it
    // Bytes the present sections declare past the end of the file, sent as 0xFF.
    std::int64_t MissingBytes() const;
};

// Reads `path` once, front to back: its SHA-256, header and present sections, and the check of
// its signature against `keys` (on the same bytes). On CannotOpen, `reason` (when given) gets the
// system's words. On Untrusted the snapshot holds the header, the hash and the verdict, and no
// section.
PackageError TakeSnapshot(const QString& path, const TrustedKeys& keys, PackageSnapshot& snapshot,
                          QString* reason = nullptr);
// Against the keys installed now (TrustedKeys::Installed()).
PackageError TakeSnapshot(const QString& path, PackageSnapshot& snapshot, QString* reason = nullptr);
// The same reading, from the start of a file already open or of bytes already read (a QBuffer),
// without a signature check: its trust stays unchecked.
PackageError ReadSnapshot(QIODevice& file, PackageSnapshot& snapshot);

// A section cut into whole blocks, the last one padded with 0xFF. It shares the section's bytes
// with the snapshot; blocks wholly past the end of the file read as 0xFF without memory.
class BlockBuffer {
public:
    BlockBuffer(int blockSize, std::int64_t blockCount, QByteArray bytes);

    std::int64_t LastBlock() const { return m_blockCount - 1; }
    // Bytes of the file held, and the padded copy of the last block that holds any of them.
    std::size_t StoredBytes() const { return std::size_t(m_bytes.size()) + m_tail.size(); }
    // Start of block `index`; a whole block of bytes is readable there.
    const std::uint8_t* Block(std::int64_t index) const;

private:
    int m_blockSize;
    std::int64_t m_blockCount;
    QByteArray m_bytes;               // the section's bytes inside the file
    std::vector<std::uint8_t> m_tail; // the block holding the last of them, padded with 0xFF
};

// Block count = length / block size rounded up; `bytes` are the section's bytes from the file.
std::unique_ptr<BlockBuffer> PrepareBlocks(const QByteArray& bytes, std::uint32_t length, int blockSize);

} // namespace waypatch
