// SPDX-License-Identifier: Apache-2.0
#pragma once
// The engine's port when a search finds the device: its own port for the numbered scan, or the
// open port a search handed over, used until it is closed. Closing the handed port gives the
// engine back its own, so the next run starts from nothing open.

#include "link/CMSComm.h"

#include <memory>

namespace waypatch {

class HandoverComm : public CMSComm {
public:
    explicit HandoverComm(std::unique_ptr<CMSComm> own) : m_own(std::move(own)) { Route(*m_own); }
    ~HandoverComm() override {
        m_handed.reset();
        m_own->OnComm = nullptr;
    }
    HandoverComm(const HandoverComm&) = delete;
    HandoverComm& operator=(const HandoverComm&) = delete;

    // `open` becomes the port in use; the engine's own port is closed first.
    void Adopt(std::unique_ptr<CMSComm> open) {
        if (m_own->GetPortOpen())
            m_own->SetPortOpen(false);
        m_handed = std::move(open);
        if (m_handed)
            Route(*m_handed);
    }
    bool HoldsHandedPort() const { return m_handed != nullptr; }

    void SetCommPort(short port) override { m_own->SetCommPort(port); }
    bool GetPortOpen() const override { return Current().GetPortOpen(); }
    void SetPortOpen(bool open) override {
        if (m_handed && !open) {
            m_handed->SetPortOpen(false);
            m_lastName = m_handed->PortName();
            m_lastLineError = m_handed->LastLineError();
            m_handed.reset();
            return;
        }
        m_own->SetPortOpen(open);
    }
    short GetInBufferCount() const override { return Current().GetInBufferCount(); }
    void SetInputLen(short length) override { Current().SetInputLen(length); }
    void SetRThreshold(short threshold) override { Current().SetRThreshold(threshold); }
    void SetSettings(const QString& settings) override { Current().SetSettings(settings); }
    void SetInputMode(long mode) override { Current().SetInputMode(mode); }
    void SetOutput(const QByteArray& bytes) override { Current().SetOutput(bytes); }
    QByteArray GetInput() override { return Current().GetInput(); }
    short GetCommEvent() const override { return Current().GetCommEvent(); }
    void ReadArrived() override { Current().ReadArrived(); }
    // Passed on, not answered here: CMSComm's own answer is "sent" at once, which would tell
    // success while the finish frame is still in the driver's queue.
    void WhenSent(int ms, std::function<void(bool sent)> done) override { Current().WhenSent(ms, std::move(done)); }
    QString PortName() const override {
        if (!m_handed && !m_lastName.isEmpty() && !m_own->GetPortOpen())
            return m_lastName;
        return Current().PortName();
    }
    QString LastLineError() const override {
        if (!m_handed && !m_lastLineError.isEmpty() && !m_own->GetPortOpen())
            return m_lastLineError;
        return Current().LastLineError();
    }

private:
    CMSComm& Current() const { return m_handed ? *m_handed : *m_own; }
    void Route(CMSComm& comm) {
        comm.OnComm = [this, &comm] {
            if (&comm == &Current() && OnComm)
                OnComm();
        };
    }

    std::unique_ptr<CMSComm> m_own;
    std::unique_ptr<CMSComm> m_handed;
    // Of the handed port once closed: the facts of a run that ended on it still name it.
    QString m_lastName;
    QString m_lastLineError;
};

} // namespace waypatch
