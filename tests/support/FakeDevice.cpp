#include "FakeDevice.h"

#include "link/Frames.h"

#include <map>

int FrameKind(const QByteArray& frame) {
    return frame.size() >= 2 ? quint8(frame[1]) : -1;
}

int FrameBlock(const QByteArray& frame) {
    return frame.size() >= 4 ? quint8(frame[2]) | (quint8(frame[3]) << 8) : -1;
}

bool FrameIsValid(const QByteArray& frame) {
    if (frame.size() < 5 || quint8(frame[0]) != waypatch::kFrameStart)
        return false;
    static const std::map<int, int> kLengths{{0, 9}, {1, 69}, {2, 261}, {4, 5}};
    const auto expected = kLengths.find(FrameKind(frame));
    if (expected == kLengths.end() || frame.size() != expected->second)
        return false;
    unsigned sum = 0;
    for (char c : frame)
        sum += quint8(c);
    return (sum & 0xFF) == 0;
}

namespace {
void Place(QByteArray& image, qsizetype at, const QByteArray& bytes) {
    if (image.size() < at + bytes.size())
        image.resize(at + bytes.size(), char(0xFF));
    image.replace(at, bytes.size(), bytes);
}
} // namespace

QList<QByteArray> FakeDevice::OnFrame(const QByteArray& frame) {
    frames.append(frame);
    if (script) {
        if (auto answer = script(frame))
            return *answer;
    }
    if (!FrameIsValid(frame)) {
        ++badFrames;
        return {QByteArray(1, char(0xEE))};
    }
    const QByteArray payload = frame.mid(4, frame.size() - 5);
    switch (FrameKind(frame)) {
    case 0:
        ++versionQueries;
        return {QByteArray(1, '\0') + version};
    case 1:
        Place(program, qsizetype(FrameBlock(frame)) * 64, payload);
        return {QByteArray(1, '\x01')};
    case 2:
        Place(gps, qsizetype(FrameBlock(frame)) * 256, payload);
        return {QByteArray(1, '\x02')};
    case 4:
        ++finishes;
        return {};
    }
    return {};
}
