// SPDX-License-Identifier: Apache-2.0
#pragma once
// The communications control over a real serial port (QSerialPort).
//
// Port numbers: COM1 is the first path of the port list it is given, COM2 the second, and so on;
// an empty entry, and every number past the end, is a port that does not exist. On Windows the
// list holds the names COM1 … COM20 themselves, and the port is read and written by WinSerialLine
// (QSerialPort's line-event wait costs a millisecond per reply under wine).

#include "link/CMSComm.h"
#ifdef Q_OS_WIN
#include "link/WinSerialLine.h"
#endif

#include <QByteArray>
#include <QDeadlineTimer>
#include <QSerialPort>
#include <QString>
#include <QStringList>
#include <QTimer>

namespace waypatch {

// access(read and write)'s errno for the device file: 0 when this user may open it.
int DeviceAccessErrno(const QString& path);
// Whether an access errno means that this user lacks the right (not that the file is missing).
bool IsPermissionErrno(int accessErrno);

// What a failed open means. `exists` and `accessErrno` describe the device file. A permission
// error on a device the user may read and write is a port held by another program.
CommError::Kind OpenFailureKind(QSerialPort::SerialPortError error, bool exists, int accessErrno);

class CSerialComm : public CMSComm {
public:
    explicit CSerialComm(PortListSource ports);
    ~CSerialComm() override;
    CSerialComm(const CSerialComm&) = delete;
    CSerialComm& operator=(const CSerialComm&) = delete;

    void SetCommPort(short port) override;
    bool GetPortOpen() const override;
    void SetPortOpen(bool open) override;
    short GetInBufferCount() const override;
    void SetInputLen(short length) override { m_nInputLen = length; }
    void SetRThreshold(short threshold) override { m_nRThreshold = threshold; }
    void SetSettings(const QString& settings) override;
    void SetInputMode(long mode) override { m_nInputMode = mode; }
    void SetOutput(const QByteArray& bytes) override;
    QByteArray GetInput() override;
    short GetCommEvent() const override { return m_nCommEvent; }
    // The device path of the open port, or of the last one tried.
    QString PortName() const override { return m_strDevice; }
    QString LastLineError() const override { return m_strLastLineError; }

    void WhenSent(int ms, std::function<void(bool sent)> done) override;
    void ReadArrived() override;

    // Tells received bytes from inside QSerialPort's read notification, so the reply is acted on
    // (and the next frame written) in the turn of the event loop that read it, rather than in the
    // next turn. Only for a handler that never waits in an event loop of its own (a modal box):
    // QSerialPort announces no more bytes until the handler of the last ones has returned. Not on
    // Windows.
    void SetReceiveInline(bool inlineReceive) { m_bReceiveInline = inlineReceive; }

    // Gives the closed port's objects to `thread`, called in the thread they live in; an open port
    // never changes threads (on Windows its reads complete in the thread that started them).
    void MoveToThread(QThread* thread);

    // How long the port's end waits for what was written to leave before it closes anyway.
    static constexpr int kCloseWaitMs = 5000;

private:
    QString PathOf(short port);
    void CloseOpenPort();
    void ApplySettings();
    void OnReadyRead();
    void RaiseReceiveEvent();
    void RaisePortLost(int opening);
    void OnError(QSerialPort::SerialPortError error);
    void CheckSent();
    void DropSentWait();
    bool LineOpen() const;
    bool SentOut();
#ifdef Q_OS_WIN
    void OnLineFailed(int opening, unsigned long error);
    void LoseLine(const QString& why);
#endif

    QSerialPort m_port; // on Windows only the context of the port's events
#ifdef Q_OS_WIN
    WinSerialLine m_line; // after m_port: its reader ends before the events' context goes
#endif
    QMetaObject::Connection m_errorConnection;
    PortListSource m_portSource;
    QStringList m_ports; // asked for at the start of each scan
    short m_nCommPort = 1;
    short m_nLastAsked = 0;
    short m_nCommEvent = 0;
    short m_nInputLen = 0;
    short m_nRThreshold = 0;
    long m_nInputMode = 0;
    QString m_strSettings = QStringLiteral("115200,n,8,1");
    QString m_strDevice;
    bool m_bEventQueued = false;
    bool m_bReceiveInline = false;
    int m_opening = 0;          // counts successful opens
    bool m_configuring = false; // setting up a port just opened
    QString m_strLastLineError;
    bool m_bLowLatencySet = false; // by this opening: cleared again on close
    QTimer m_sentPoll;             // while a WhenSent call waits
    QDeadlineTimer m_sentDeadline;
    int m_sentWaitMs = 0;
    std::function<void(bool)> m_whenSent;
};

} // namespace waypatch
