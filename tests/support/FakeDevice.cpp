// SPDX-License-Identifier: Apache-2.0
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
devsim::Options ModelOptions(const QByteArray& version) {
    devsim::Options options;
    const QByteArray v = version.leftJustified(4, '\0', true);
    options.version.assign(v.begin(), v.end());
    options.keepVersion = true;
    return options;
}

QByteArray Bytes(const std::vector<std::uint8_t>& bytes) {
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
}
} // namespace

FakeDevice::FakeDevice(const QByteArray& version) : m_device(ModelOptions(version)) {}

QByteArray FakeDevice::Program() const {
    return Bytes(m_device.ProgramImage());
}

QByteArray FakeDevice::Gps() const {
    return Bytes(m_device.GpsImage());
}

QList<QByteArray> FakeDevice::OnFrame(const QByteArray& frame) {
    frames.append(frame);
    if (script) {
        if (auto answer = script(frame))
            return *answer;
    }
    if (!FrameIsValid(frame)) {
        // Refused as the model would, without leaving part of it waiting for the rest.
        ++badFrames;
        return {QByteArray(1, char(devsim::kRefusal))};
    }
    QList<QByteArray> replies;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(frame.constData());
    for (const devsim::Event& event : m_device.Receive(bytes, std::size_t(frame.size()), devsim::Clock::now())) {
        if (event.kind == devsim::Event::Kind::Finish)
            ++finishes;
        if (event.kind != devsim::Event::Kind::Reply)
            continue;
        if (FrameKind(frame) == 0)
            ++versionQueries;
        replies << Bytes(event.reply);
        if (!event.secondPiece.empty())
            replies << Bytes(event.secondPiece);
    }
    return replies;
}
