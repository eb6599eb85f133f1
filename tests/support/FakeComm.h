// SPDX-License-Identifier: Apache-2.0
#pragma once
// A scriptable communications control: ports that are missing, busy or present, each present
// port optionally with a FakeDevice behind it. Replies are queued and delivered by Pump(), never
// from inside a write, so the engine is not re-entered.

#include "link/CMSComm.h"

#include <QByteArray>
#include <QString>

#include <deque>
#include <functional>
#include <limits>
#include <map>
#include <vector>

class FakeDevice;

class FakeComm : public waypatch::CMSComm {
public:
    enum class PortKind { Missing, InUse, PermissionDenied, Present };

    struct Write {
        short port;
        QByteArray bytes;
    };

    void SetPort(short number, PortKind kind, FakeDevice* device = nullptr);

    // Bytes from the device side; delivered to the receive buffer by Pump().
    void Queue(const QByteArray& bytes);
    // Puts bytes into the receive buffer at once and raises OnComm.
    void Deliver(const QByteArray& bytes);
    // Delivers queued replies one by one until none is left (or `most` were); returns how many.
    int Pump(int most = std::numeric_limits<int>::max());
    // Puts bytes into the receive buffer without raising an event.
    void Stage(const QByteArray& bytes) { m_input += bytes; }

    // CMSComm
    void SetCommPort(short port) override { m_commPort = port; }
    bool GetPortOpen() const override { return m_open; }
    void SetPortOpen(bool open) override;
    short GetInBufferCount() const override { return short(std::min<qsizetype>(m_input.size(), 32767)); }
    void SetInputLen(short length) override { inputLen = length; }
    void SetRThreshold(short threshold) override { rThreshold = threshold; }
    void SetSettings(const QString& s) override { settings = s; }
    void SetInputMode(long mode) override { inputMode = mode; }
    void SetOutput(const QByteArray& bytes) override;
    QByteArray GetInput() override;
    short GetCommEvent() const override { return m_event; }
    QString PortName() const override {
        const short port = m_open ? m_openPort : m_commPort;
        const auto named = names.find(port);
        return named != names.end() ? named->second : QStringLiteral("/dev/fake%1").arg(port);
    }

    QString LastLineError() const override { return lineError; }
    // Tells at once that the output left, unless holdOutput is set: then the answer waits for
    // ReleaseOutput (a port whose driver holds bytes back).
    void WhenSent(int ms, std::function<void(bool sent)> done) override;
    void ReleaseOutput(bool sent);
    bool OutputHeld() const { return bool(m_heldSent); }

    short OpenPort() const { return m_open ? m_openPort : 0; }
    void RaiseEvent(short event);
    // The open port goes away (an unplugged adapter): closed, then told as the real port tells it.
    void LosePort();

    std::vector<Write> writes;
    std::vector<int> sentWaits; // the bound of every WhenSent call
    bool holdOutput = false;
    QString lineError;
    std::vector<short> opened;      // every successful open, in order
    std::map<short, QString> names; // the system's names of ports; /dev/fakeN when not given
    QString settings;
    long inputMode = 0;
    short rThreshold = 0;
    short inputLen = -1;

private:
    struct Port {
        PortKind kind = PortKind::Missing;
        FakeDevice* device = nullptr;
    };
    std::map<short, Port> m_ports;
    short m_commPort = 1;
    short m_openPort = 0;
    bool m_open = false;
    short m_event = 0;
    QByteArray m_input;
    std::deque<QByteArray> m_pending;
    std::function<void(bool)> m_heldSent;
};
