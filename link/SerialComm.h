#pragma once
// The communications control over a real serial port (QSerialPort).
//
// Port numbers: on Windows, COMn is the port named COMn. Elsewhere COM1, COM2, … are the serial
// devices the system lists (USB adapters ttyUSB*/ttyACM* first, then the others, each group in
// name order), at most 20. WAYPATCH_PORTS, a colon-separated list of device paths, replaces that
// list: COM1 is its first path, COM2 its second; an empty entry, and every number past the end,
// is a port that does not exist. An empty WAYPATCH_PORTS counts as not set. A list given to
// CSerialComm::SetPortList replaces both.

#include "link/CMSComm.h"

#include <QByteArray>
#include <QSerialPort>
#include <QString>
#include <QStringList>

#include <optional>

namespace waypatch {

inline constexpr int kMaxSerialPorts = 20;
inline constexpr char kPortsVariable[] = "WAYPATCH_PORTS";

// The device paths behind COM1, COM2, … in order (index 0 is COM1).
QStringList SerialPortList();
// USB adapters first, then the others, each group in name order (ttyS2 before ttyS10); at most
// `limit`.
QStringList OrderedPortPaths(QStringList paths, int limit = kMaxSerialPorts);

// What a failed open means. `exists` and `accessErrno` describe the device file: the errno of
// access(R_OK | W_OK), 0 when access is granted. A permission error on a device the user may
// read and write is a port held by another program.
CommError::Kind OpenFailureKind(QSerialPort::SerialPortError error, bool exists, int accessErrno);

class CSerialComm : public CMSComm {
public:
    CSerialComm();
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
    // The ports COM1, COM2, … stand for from now on, instead of SerialPortList(); nullopt goes
    // back to that list. An empty entry is a port that does not exist.
    void SetPortList(std::optional<QStringList> paths) { m_givenPorts = std::move(paths); }

    // The text of the last line error; empty when there was none.
    QString LastLineError() const { return m_strLastLineError; }

private:
    QString PathOf(short port);
    void ApplySettings();
    void OnReadyRead();
    void RaiseReceiveEvent();
    void RaisePortLost(int opening);
    void OnError(QSerialPort::SerialPortError error);

    QSerialPort m_port;
    QMetaObject::Connection m_errorConnection;
    QStringList m_ports; // read from the system at the start of each scan
    std::optional<QStringList> m_givenPorts;
    short m_nCommPort = 1;
    short m_nLastAsked = 0;
    short m_nCommEvent = 0;
    short m_nInputLen = 0;
    short m_nRThreshold = 0;
    long m_nInputMode = 0;
    QString m_strSettings = QStringLiteral("115200,n,8,1");
    QString m_strDevice;
    bool m_bEventQueued = false;
    int m_opening = 0;          // counts successful opens
    bool m_configuring = false; // setting up a port just opened
    QString m_strLastLineError;
};

} // namespace waypatch
