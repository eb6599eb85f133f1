// SPDX-License-Identifier: Apache-2.0
#include "FakeComm.h"

#include "FakeDevice.h"

using waypatch::CommError;

void FakeComm::SetPort(short number, PortKind kind, FakeDevice* device) {
    m_ports[number] = Port{kind, device};
}

void FakeComm::SetPortOpen(bool open) {
    if (!open) {
        m_open = false;
        m_heldSent = nullptr;
        return;
    }
    const auto it = m_ports.find(m_commPort);
    const PortKind kind = it == m_ports.end() ? PortKind::Missing : it->second.kind;
    const QString device = QStringLiteral("/dev/fake%1").arg(m_commPort);
    switch (kind) {
    case PortKind::Missing:
        throw CommError(CommError::Kind::NoSuchPort, QString(), QStringLiteral("no such port"));
    case PortKind::InUse:
        throw CommError(CommError::Kind::InUse, device, QStringLiteral("port in use"));
    case PortKind::PermissionDenied:
        throw CommError(CommError::Kind::PermissionDenied, device, QStringLiteral("permission denied"));
    case PortKind::Present:
        m_open = true;
        m_openPort = m_commPort;
        opened.push_back(m_commPort);
        m_pending.clear();
        return;
    }
}

void FakeComm::SetOutput(const QByteArray& bytes) {
    writes.push_back({OpenPort(), bytes});
    if (!m_open)
        return;
    const auto it = m_ports.find(m_openPort);
    if (it != m_ports.end() && it->second.device) {
        for (const QByteArray& chunk : it->second.device->OnFrame(bytes))
            Queue(chunk);
    }
}

QByteArray FakeComm::GetInput() {
    QByteArray bytes = m_input;
    m_input.clear();
    return bytes;
}

void FakeComm::Queue(const QByteArray& bytes) {
    m_pending.push_back(bytes);
}

void FakeComm::RaiseEvent(short event) {
    m_event = event;
    if (OnComm)
        OnComm();
}

void FakeComm::LosePort() {
    m_open = false;
    m_heldSent = nullptr;
    m_input.clear();
    m_pending.clear();
    RaiseEvent(kCommEventPortLost);
}

void FakeComm::WhenSent(int ms, std::function<void(bool)> done) {
    sentWaits.push_back(ms);
    if (!m_open)
        return;
    if (holdOutput)
        m_heldSent = std::move(done);
    else
        done(true);
}

void FakeComm::ReleaseOutput(bool sent) {
    auto done = std::move(m_heldSent);
    m_heldSent = nullptr;
    if (done)
        done(sent);
}

void FakeComm::Deliver(const QByteArray& bytes) {
    m_input += bytes;
    RaiseEvent(kCommEventReceive);
}

int FakeComm::Pump(int most) {
    int delivered = 0;
    while (!m_pending.empty() && m_open && delivered < most) {
        const QByteArray bytes = m_pending.front();
        m_pending.pop_front();
        Deliver(bytes);
        ++delivered;
    }
    return delivered;
}
