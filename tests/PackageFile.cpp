#include "PackageFile.h"

#include <QFile>

namespace {
void Put32(QByteArray& out, std::uint32_t v) {
    out.append(char(v >> 24)).append(char(v >> 16)).append(char(v >> 8)).append(char(v));
}
} // namespace

QByteArray HeaderBytes(const PackageSpec& spec) {
    QByteArray out = spec.version.left(4);
    out.resize(4, '\0');
    Put32(out, spec.programOffset);
    Put32(out, spec.gpsOffset);
    Put32(out, spec.programLength);
    Put32(out, spec.gpsLength);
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
    PackageSpec spec;
    spec.version = version;
    if (programLength > 0) {
        spec.programOffset = 20;
        spec.programLength = std::uint32_t(programLength);
    }
    if (gpsLength > 0) {
        spec.gpsOffset = std::uint32_t(20 + programLength);
        spec.gpsLength = std::uint32_t(gpsLength);
    }
    return HeaderBytes(spec) + Pattern(programLength, 1) + Pattern(gpsLength, 2);
}

QByteArray Padded(const QByteArray& section, int blockSize) {
    QByteArray out = section;
    const qsizetype rem = out.size() % blockSize;
    if (rem)
        out.append(QByteArray(blockSize - rem, char(0xFF)));
    return out;
}

bool WriteFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}
