// SPDX-License-Identifier: Apache-2.0
#pragma once
// The communications control: the serial port as the upgrade logic sees it. A property-style
// interface so the logic can run against a real port or against a fake in tests.
//
//   CommPort       write   port number (1 = COM1) opened by the next PortOpen = true
//   PortOpen       r/w     true opens the port, throwing CommError when it is missing or in use
//   InBufferCount  read    received bytes waiting
//   InputLen       write   0: a read of Input returns every waiting byte
//   RThreshold     write   1: OnComm fires as soon as one byte has arrived
//   Settings       write   "115200,n,8,1"
//   InputMode      write   1: binary
//   Output         write   sends the bytes
//   Input          read    takes the waiting bytes out of the receive buffer
//   CommEvent      read    cause of the current OnComm call: kCommEventReceive when bytes came in,
//                          kCommEventPortLost when the open port went away
//   OnComm         event   raised on communication events
//   PortName       read    the system's name of the open port (or of the last one tried)
//   LastLineError  read    why the open port went away, in the system's words
//   WhenSent       call    tells once whether everything written so far has left the computer
//   ReadArrived    call    reads at once what has reached the port and not been told yet

#include <QByteArray>
#include <QString>

#include <QStringList>

#include <functional>
#include <stdexcept>

namespace waypatch {

// The device paths the numbers COM1, COM2, … stand for (index 0 is COM1); a port asks again at the
// start of every scan, so an adapter plugged in meanwhile is found.
using PortListSource = std::function<QStringList()>;

class CommError : public std::runtime_error {
public:
    enum class Kind { NoSuchPort, InUse, PermissionDenied, Other };

    CommError(Kind kind, const QString& device, const QString& what)
        : std::runtime_error(what.toStdString()), m_kind(kind), m_strDevice(device) {}

    Kind kind() const { return m_kind; }
    // The system's name of the port, for instance /dev/ttyUSB0; empty when there is none.
    const QString& device() const { return m_strDevice; }

private:
    Kind m_kind;
    QString m_strDevice;
};

class CMSComm {
public:
    static constexpr short kCommEventReceive = 2;
    // The open port is gone (adapter unplugged, line hung up) and has been closed. Raised once.
    static constexpr short kCommEventPortLost = 1101;

    virtual ~CMSComm() = default;

    virtual void SetCommPort(short port) = 0;
    virtual bool GetPortOpen() const = 0;
    virtual void SetPortOpen(bool open) = 0;
    virtual short GetInBufferCount() const = 0;
    virtual void SetInputLen(short length) = 0;
    virtual void SetRThreshold(short threshold) = 0;
    virtual void SetSettings(const QString& settings) = 0;
    virtual void SetInputMode(long mode) = 0;
    virtual void SetOutput(const QByteArray& bytes) = 0;
    virtual QByteArray GetInput() = 0;
    virtual short GetCommEvent() const = 0;
    virtual QString PortName() const = 0;
    // The port's own words for why the line went away; empty when it did not.
    virtual QString LastLineError() const { return {}; }
    // Calls `done(true)` once every byte written so far has left the computer (the program's own
    // buffer and the driver's queue are empty), or `done(false)` when that has not happened within
    // `ms`; LastLineError then says so. A port closed meanwhile drops the call: its loss is told as
    // any other. The call may come at once, from inside this one.
    virtual void WhenSent(int ms, std::function<void(bool sent)> done) {
        (void)ms;
        done(true);
    }

    // Reads what has reached the port but has not been told yet, and tells it through OnComm before
    // returning. A thread held up for a while (a busy PC) is given its timer ticks before the
    // receive event of bytes that came in meanwhile: a wait that ends calls this first, so that a
    // reply which came in time is not taken for silence.
    virtual void ReadArrived() {}

    // The event sink: whoever owns the logic connects its handler here.
    std::function<void()> OnComm;
};

} // namespace waypatch
