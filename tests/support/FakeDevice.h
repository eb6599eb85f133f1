#pragma once
// The device end of the protocol, for engine tests: answers version queries, acknowledges blocks,
// and keeps what it was sent. `script` may answer a frame differently (refusals, silence, …).

#include <QByteArray>
#include <QList>

#include <functional>
#include <optional>

class FakeDevice {
public:
    // The version is sent as 4 bytes, shorter texts padded with zero bytes.
    explicit FakeDevice(QByteArray v) : version(v.leftJustified(4, '\0', true)) {}

    // The reply chunks to a frame from the host (empty: silence).
    QList<QByteArray> OnFrame(const QByteArray& frame);

    // Replaces the normal answer when it returns a value.
    std::function<std::optional<QList<QByteArray>>(const QByteArray& frame)> script;

    QByteArray version; // 4 bytes
    QByteArray program; // written at block index × 64
    QByteArray gps;     // written at block index × 256
    QList<QByteArray> frames;
    int versionQueries = 0;
    int finishes = 0;
    int badFrames = 0; // wrong length, start byte or checksum
};

// Frame checks shared with the tests: kind (header byte 1), block index, payload.
int FrameKind(const QByteArray& frame);
int FrameBlock(const QByteArray& frame);
bool FrameIsValid(const QByteArray& frame);
