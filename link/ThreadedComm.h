// SPDX-License-Identifier: Apache-2.0
#pragma once
// An open port that stays in the thread it was opened in, used from another thread.
//
// A search opens each port in a thread of its own. The port the device answered on is used by the
// run, in the caller's thread, but the port itself never changes threads: on Windows a serial port's
// reads complete in the thread that started them, and a port moved to another thread while open
// crashed under load. So the port stays where it is and this control forwards to it: what is written
// goes to the port's thread, what is received comes back here and is told through OnComm as the
// port would tell it. Closing (or destroying) this control closes the port in its thread and ends
// that thread.

#include "link/SerialComm.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>

class QThread;

namespace waypatch {

class ThreadedComm : public CMSComm {
public:
    // `comm` is open and lives in `thread` (not null), which runs an event loop and ends when told
    // to quit; nothing else may use `comm` from now on. Called in the thread that will use this
    // control.
    ThreadedComm(std::unique_ptr<CSerialComm> comm, QThread* thread);
    ~ThreadedComm() override;
    ThreadedComm(const ThreadedComm&) = delete;
    ThreadedComm& operator=(const ThreadedComm&) = delete;

    // The port came open; it has no number to choose and cannot be opened again once closed.
    void SetCommPort(short) override {}
    bool GetPortOpen() const override { return m_open; }
    void SetPortOpen(bool open) override;
    short GetInBufferCount() const override;
    void SetInputLen(short length) override { m_inputLen = length; }
    void SetRThreshold(short threshold) override { m_threshold = threshold; }
    void SetSettings(const QString& settings) override;
    void SetInputMode(long) override {} // always binary
    void SetOutput(const QByteArray& bytes) override;
    QByteArray GetInput() override;
    short GetCommEvent() const override { return m_event; }
    QString PortName() const override { return m_name; }
    QString LastLineError() const override { return m_lineError; }
    void WhenSent(int ms, std::function<void(bool sent)> done) override;
    void ReadArrived() override;

private:
    class Host;
    void Received(const QByteArray& bytes);
    void Lost(const QString& lineError);
    void Sent(int call, bool sent, const QString& lineError);
    // Closes the port in its thread and ends the thread; `drain` as Host::Close.
    void Shut(bool drain);

    QObject m_here;             // this thread's end: what the port's thread tells arrives here
    Host* m_host = nullptr;     // in the port's thread
    QPointer<QThread> m_thread; // ends itself, and is deleted, once told to quit
    QString m_name;
    QString m_lineError;
    QByteArray m_in;
    short m_inputLen = 0;
    short m_threshold = 1;
    short m_event = 0;
    bool m_open = true;
    int m_sentCall = 0;
    std::function<void(bool)> m_whenSent;
};

} // namespace waypatch
