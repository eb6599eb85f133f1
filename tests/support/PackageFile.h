// SPDX-License-Identifier: Apache-2.0
#pragma once
// Builds upgrade packages for tests.

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <cstdint>

struct HeaderFields {
    QByteArray version = "V200";
    std::uint32_t programOffset = 0xFFFFFFFF;
    std::uint32_t gpsOffset = 0xFFFFFFFF;
    std::uint32_t programLength = 0;
    std::uint32_t gpsLength = 0;
};

QByteArray HeaderBytes(const HeaderFields& fields);
// Bytes of a deterministic pattern, different for each seed.
QByteArray Pattern(qsizetype length, int seed);
// A package whose program and GPS sections (patterns 1 and 2) follow the header, in that order.
QByteArray MakePackage(qsizetype programLength, qsizetype gpsLength, const QByteArray& version = "V200");
// The section as the device must receive it: padded with 0xFF to whole blocks.
QByteArray Padded(const QByteArray& section, int blockSize);
bool WriteFile(const QString& path, const QByteArray& bytes);
// Whether this process holds the file open (read from /proc/self/fd; Linux only, false elsewhere).
bool FileHeldOpen(const QString& path);

// Packages written into a temporary folder of their own, each under a new name.
class PackageFolder {
public:
    // MakePackage's package as a file; its path.
    QString Write(qsizetype programLength, qsizetype gpsLength, const QByteArray& version = "V200");
    QString FilePath(const QString& name) const { return m_dir.filePath(name); }

private:
    QTemporaryDir m_dir;
    int m_count = 0;
};
