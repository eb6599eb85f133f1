// SPDX-License-Identifier: Apache-2.0
#include "PackageFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {
void Put32(QByteArray& out, std::uint32_t v) {
    out.append(char(v >> 24)).append(char(v >> 16)).append(char(v >> 8)).append(char(v));
}
} // namespace

QByteArray HeaderBytes(const HeaderFields& fields) {
    QByteArray out = fields.version.left(4);
    out.resize(4, '\0');
    Put32(out, fields.programOffset);
    Put32(out, fields.gpsOffset);
    Put32(out, fields.programLength);
    Put32(out, fields.gpsLength);
    return out;
}

QByteArray Pattern(qsizetype length, int seed) {
    QByteArray out(length, Qt::Uninitialized);
    std::uint32_t x = 2654435761u * std::uint32_t(seed + 1);
    for (qsizetype i = 0; i < length; ++i) {
        x = x * 1664525u + 1013904223u;
        out[i] = char(x >> 24);
    }
    return out;
}

QByteArray MakePackage(qsizetype programLength, qsizetype gpsLength, const QByteArray& version) {
    HeaderFields fields;
    fields.version = version;
    if (programLength > 0) {
        fields.programOffset = 20;
        fields.programLength = std::uint32_t(programLength);
    }
    if (gpsLength > 0) {
        fields.gpsOffset = std::uint32_t(20 + programLength);
        fields.gpsLength = std::uint32_t(gpsLength);
    }
    return HeaderBytes(fields) + Pattern(programLength, 1) + Pattern(gpsLength, 2);
}

QByteArray Padded(const QByteArray& section, int blockSize) {
    QByteArray out = section;
    const qsizetype rem = out.size() % blockSize;
    if (rem)
        out.append(QByteArray(blockSize - rem, char(0xFF)));
    return out;
}

bool FileHeldOpen(const QString& path) {
#ifdef Q_OS_LINUX
    const QString target = QFileInfo(path).canonicalFilePath();
    for (const QFileInfo& fd : QDir(QStringLiteral("/proc/self/fd")).entryInfoList(QDir::System | QDir::NoDotAndDotDot))
        if (fd.symLinkTarget() == target)
            return true;
#else
    (void)path;
#endif
    return false;
}

bool WriteFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

QString PackageFolder::Write(qsizetype programLength, qsizetype gpsLength, const QByteArray& version) {
    const QString path = m_dir.filePath(QStringLiteral("p%1.dat").arg(++m_count));
    return WriteFile(path, MakePackage(programLength, gpsLength, version)) ? path : QString();
}
