#pragma once
// A pseudo-terminal pair for tests of the serial port: the test plays the device on the master
// end; the host opens SlavePath(). A slave descriptor is held open so the master never reads EIO
// while the host has the port closed.

#include <QByteArray>
#include <QString>

class PtyPair {
public:
    PtyPair();
    ~PtyPair();
    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;

    bool IsOpen() const { return m_master >= 0; }
    QString SlavePath() const { return m_strSlave; }
    int SlaveFd() const { return m_slave; }

    // Device to host.
    void Write(const QByteArray& bytes);
    // Host to device: what arrives within waitMs of the first byte's wait (no event loop runs).
    QByteArray Read(int waitMs);
    // Closes the device's end: the host sees the line hang up.
    void HangUp();

private:
    int m_master = -1;
    int m_slave = -1;
    QString m_strSlave;
};
