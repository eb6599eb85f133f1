// SPDX-License-Identifier: Apache-2.0
#pragma once
// The device end of the protocol for engine tests: the simulator's device model (devsim::SimDevice)
// behind FakeComm, with what the tests look at. `script` may answer a frame differently
// (refusals, silence, odd replies); a frame it answers never reaches the model.

#include "devsim/SimDevice.h"

#include <QByteArray>
#include <QList>

#include <functional>
#include <optional>

class FakeDevice {
public:
    // The version is sent as 4 bytes, shorter texts padded with zero bytes. The device keeps it
    // after a finish, so a test may run the same device twice.
    explicit FakeDevice(const QByteArray& version);

    // The reply chunks to a frame from the host (empty: silence).
    QList<QByteArray> OnFrame(const QByteArray& frame);

    // Replaces the normal answer when it returns a value.
    std::function<std::optional<QList<QByteArray>>(const QByteArray& frame)> script;

    QByteArray Program() const; // block n at n × 64
    QByteArray Gps() const;     // block n at n × 256
    // Forgets what the sections received, so a later run's images stand alone.
    void ClearImages() { m_device.ClearImages(); }

    QList<QByteArray> frames;
    int versionQueries = 0;
    int finishes = 0;
    int badFrames = 0; // wrong length, start byte or checksum

private:
    devsim::SimDevice m_device;
};

// Frame checks shared with the tests: kind (header byte 1), block index, payload.
int FrameKind(const QByteArray& frame);
int FrameBlock(const QByteArray& frame);
bool FrameIsValid(const QByteArray& frame);
