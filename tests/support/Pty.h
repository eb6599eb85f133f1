// SPDX-License-Identifier: Apache-2.0
#pragma once
// A pseudo-terminal pair for tests of the serial port: the test plays the device on the master
// end; the host opens SlavePath().

#include "devsim/Pty.h"

#include <QByteArray>
#include <QString>

class PtyPair {
public:
    bool IsOpen() const { return m_pty.IsOpen(); }
    QString SlavePath() const { return QString::fromStdString(m_pty.SlavePath()); }
    int SlaveFd() const { return m_pty.Slave(); }

    // Device to host.
    void Write(const QByteArray& bytes);
    // Host to device: what arrives within waitMs of the first byte's wait (no event loop runs).
    QByteArray Read(int waitMs);
    // Closes the device's end: the host sees the line hang up.
    void HangUp() { m_pty.Close(); }

private:
    devsim::Pty m_pty;
};
