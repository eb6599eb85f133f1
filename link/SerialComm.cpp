// SPDX-License-Identifier: Apache-2.0
#include "link/SerialComm.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <optional>

#ifdef Q_OS_UNIX
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>
#endif
#ifdef Q_OS_WIN
#include <qt_windows.h>
#endif
#ifdef Q_OS_LINUX
#include <linux/serial.h>
#endif
#include <cstdio>

namespace waypatch {

namespace {

// Asks the driver to hand received bytes on at once instead of holding them (USB adapters wait up
// to 16 ms by default). Drivers without the setting (a pseudo-terminal) are left as they are.
// True when it set the flag (it was not set before), so that closing can give it back.
bool RequestLowLatency(QSerialPort& port, bool on = true) {
#ifdef Q_OS_LINUX
    const int fd = int(port.handle());
    serial_struct serial{};
    if (fd < 0 || ::ioctl(fd, TIOCGSERIAL, &serial) != 0)
        return false;
    if (bool(serial.flags & ASYNC_LOW_LATENCY) == on)
        return false;
    serial.flags = on ? serial.flags | ASYNC_LOW_LATENCY : serial.flags & ~ASYNC_LOW_LATENCY;
    return ::ioctl(fd, TIOCSSERIAL, &serial) == 0;
#else
    (void)port, (void)on;
    return false;
#endif
}

// Whether everything written has left the computer: Qt's own buffer is empty (on Windows: Qt has
// also seen its last write complete) and so is the driver's output queue. On POSIX what the queue
// no longer holds may still be in the transmitter: tcdrain waits for that, which takes at most the
// time of a few characters once the queue is empty.
bool OutputEmpty(QSerialPort& port) {
#ifdef Q_OS_WIN
    // Bytes Qt has not yet handed to the driver wait in its buffer, behind a write whose completion
    // the event loop has not yet handled; what it has handed over (QSerialPort::bytesToWrite counts
    // that too, until the loop hears of its completion) is in the driver's queue until it is sent.
    if (port.QIODevice::bytesToWrite() > 0)
        return false;
    DWORD errors = 0;
    COMSTAT status{};
    return !ClearCommError(port.handle(), &errors, &status) || status.cbOutQue == 0;
#elif defined(Q_OS_UNIX)
    if (port.bytesToWrite() > 0)
        return false;
    const int fd = int(port.handle());
    int queued = 0;
    if (fd >= 0 && ::ioctl(fd, TIOCOUTQ, &queued) == 0 && queued > 0)
        return false;
    if (fd >= 0)
        ::tcdrain(fd);
    return true;
#else
    return port.bytesToWrite() == 0;
#endif
}

// Waits until what was written has left the computer, at most `ms`; false when it has not.
bool WaitUntilSent(QSerialPort& port, int ms) {
    QDeadlineTimer deadline(ms);
#ifdef Q_OS_WIN
    // Qt's own wait (waitForBytesWritten) cannot be used on Windows: its notifier counts each batch
    // of completions the event loop handled as one, and a later wait takes the surplus for a
    // completion that is not there, reading an empty queue (a crash at exit after an upgrade).
    // A run does not end before its last frame has left (WhenSent), so only the driver's queue is
    // left to watch here.
    DWORD errors = 0;
    COMSTAT status{};
    while (ClearCommError(port.handle(), &errors, &status) && status.cbOutQue > 0) {
        if (deadline.hasExpired())
            return false;
        Sleep(1);
    }
    return true;
#else
    if (port.bytesToWrite() > 0 && !port.waitForBytesWritten(int(deadline.remainingTime())))
        return false;
    while (!OutputEmpty(port)) {
        if (deadline.hasExpired())
            return false;
        ::usleep(1000);
    }
    return true;
#endif
}

struct LineSettings {
    qint32 baud = 115200;
    QSerialPort::Parity parity = QSerialPort::NoParity;
    QSerialPort::DataBits dataBits = QSerialPort::Data8;
    QSerialPort::StopBits stopBits = QSerialPort::OneStop;
};

// "115200,n,8,1": baud rate, parity (n e o m s), data bits, stop bits (1, 1.5, 2). Nullopt when
// the text is not of that form.
std::optional<LineSettings> ParseSettings(const QString& text) {
    const QStringList parts = text.split(QLatin1Char(','));
    if (parts.size() != 4)
        return std::nullopt;
    LineSettings s;
    bool ok = false;
    s.baud = parts[0].trimmed().toInt(&ok);
    if (!ok || s.baud <= 0)
        return std::nullopt;
    const QString parity = parts[1].trimmed().toLower();
    if (parity == QLatin1String("n"))
        s.parity = QSerialPort::NoParity;
    else if (parity == QLatin1String("e"))
        s.parity = QSerialPort::EvenParity;
    else if (parity == QLatin1String("o"))
        s.parity = QSerialPort::OddParity;
    else if (parity == QLatin1String("m"))
        s.parity = QSerialPort::MarkParity;
    else if (parity == QLatin1String("s"))
        s.parity = QSerialPort::SpaceParity;
    else
        return std::nullopt;
    const int bits = parts[2].trimmed().toInt(&ok);
    if (!ok || bits < 5 || bits > 8)
        return std::nullopt;
    s.dataBits = QSerialPort::DataBits(bits);
    const QString stop = parts[3].trimmed();
    if (stop == QLatin1String("1"))
        s.stopBits = QSerialPort::OneStop;
    else if (stop == QLatin1String("1.5"))
        s.stopBits = QSerialPort::OneAndHalfStop;
    else if (stop == QLatin1String("2"))
        s.stopBits = QSerialPort::TwoStop;
    else
        return std::nullopt;
    return s;
}

} // namespace

int DeviceAccessErrno(const QString& path) {
#ifdef Q_OS_UNIX
    return ::access(QFile::encodeName(path).constData(), R_OK | W_OK) == 0 ? 0 : errno;
#else
    (void)path; // Windows: a COM port that refuses access is held by another program
    return 0;
#endif
}

bool IsPermissionErrno(int accessErrno) {
    return accessErrno == EACCES || accessErrno == EPERM;
}

CommError::Kind OpenFailureKind(QSerialPort::SerialPortError error, bool exists, int accessErrno) {
    if (!exists || error == QSerialPort::DeviceNotFoundError)
        return CommError::Kind::NoSuchPort;
    if (error == QSerialPort::PermissionError)
        return IsPermissionErrno(accessErrno) ? CommError::Kind::PermissionDenied : CommError::Kind::InUse;
    if (error == QSerialPort::OpenError)
        return CommError::Kind::InUse;
    return CommError::Kind::Other;
}

CSerialComm::CSerialComm(PortListSource ports)
    :
#ifdef Q_OS_WIN
      // Called in the line's reader thread: told from the port's own thread's event loop. The
      // opening does not change while the reader runs (closing ends the reader first).
      m_line(
          [this] {
              QMetaObject::invokeMethod(
                  &m_port, [this] { RaiseReceiveEvent(); }, Qt::QueuedConnection);
          },
          [this](unsigned long error) {
              const int opening = m_opening;
              QMetaObject::invokeMethod(
                  &m_port, [this, opening, error] { OnLineFailed(opening, error); }, Qt::QueuedConnection);
          }),
#endif
      m_portSource(std::move(ports)) {
    m_sentPoll.setTimerType(Qt::PreciseTimer);
    m_sentPoll.setInterval(2);
    QObject::connect(&m_sentPoll, &QTimer::timeout, &m_port, [this] { CheckSent(); });
    QObject::connect(&m_port, &QSerialPort::readyRead, &m_port, [this] { OnReadyRead(); });
    m_errorConnection = QObject::connect(&m_port, &QSerialPort::errorOccurred, &m_port,
                                         [this](QSerialPort::SerialPortError error) { OnError(error); });
}

CSerialComm::~CSerialComm() {
    DropSentWait();
#ifdef Q_OS_WIN
    if (!m_line.IsOpen())
        return;
    if (!m_line.WaitUntilSent(kCloseWaitMs))
        std::fprintf(stderr, "%s: closed before all that was written had left it\n", qPrintable(m_strDevice));
    CloseOpenPort();
    return;
#endif
    if (!m_port.isOpen())
        return;
    // Nothing is reported any more: an error met while the last frame leaves must not close the
    // port inside the wait below (on Windows the close deleted the notifier the wait went on
    // using). The port is closed after the wait.
    QObject::disconnect(m_errorConnection);
    // The last frame must leave before the program ends. A run waits for it before it reports its
    // end (WhenSent), so this wait is normally over at once; when it is not, the frame may be lost
    // and the one reading the program's errors is told.
    if (!WaitUntilSent(m_port, kCloseWaitMs))
        std::fprintf(stderr, "%s: closed before all that was written had left it\n", qPrintable(m_strDevice));
    CloseOpenPort();
}

void CSerialComm::MoveToThread(QThread* thread) {
    Q_ASSERT(!LineOpen());
    m_port.moveToThread(thread);
    m_sentPoll.moveToThread(thread);
}

// The port is left as it was found: a port asked once by a search and not used (a motherboard's
// port) keeps the driver's own setting.
void CSerialComm::CloseOpenPort() {
#ifdef Q_OS_WIN
    m_line.Close();
    return;
#endif
    if (m_bLowLatencySet)
        RequestLowLatency(m_port, false);
    m_bLowLatencySet = false;
    m_port.close();
}

void CSerialComm::SetCommPort(short port) {
    m_nCommPort = port;
}

bool CSerialComm::GetPortOpen() const {
    return LineOpen();
}

bool CSerialComm::LineOpen() const {
#ifdef Q_OS_WIN
    return m_line.IsOpen();
#else
    return m_port.isOpen();
#endif
}

QString CSerialComm::PathOf(short port) {
    // A scan walks upwards from its first number; a lower number begins a new scan, which reads
    // the system's list again (an adapter may have been plugged in meanwhile).
    if (m_nLastAsked == 0 || port <= m_nLastAsked)
        m_ports = m_portSource ? m_portSource() : QStringList();
    m_nLastAsked = port;
    if (port < 1 || port > m_ports.size())
        return {};
    return m_ports[port - 1];
}

void CSerialComm::SetPortOpen(bool open) {
    if (!open) {
        DropSentWait();
        if (LineOpen())
            CloseOpenPort();
        return;
    }
    if (LineOpen())
        return;

    const QString path = PathOf(m_nCommPort);
    m_strDevice = path;
    if (path.isEmpty())
        throw CommError(CommError::Kind::NoSuchPort, QString(),
                        QStringLiteral("COM%1 does not exist").arg(m_nCommPort));
#ifndef Q_OS_WIN
    if (!QFileInfo::exists(path))
        throw CommError(CommError::Kind::NoSuchPort, path, QStringLiteral("%1 does not exist").arg(path));
#endif

#ifdef Q_OS_WIN
    if (const unsigned long error = m_line.Open(path)) {
        const QSerialPort::SerialPortError kind = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND
                                                      ? QSerialPort::DeviceNotFoundError
                                                  : error == ERROR_ACCESS_DENIED ? QSerialPort::PermissionError
                                                                                 : QSerialPort::UnknownError;
        throw CommError(OpenFailureKind(kind, kind != QSerialPort::DeviceNotFoundError, 0), path,
                        QStringLiteral("%1: %2").arg(path, qt_error_string(int(error))));
    }
    ++m_opening;
    // A setting the driver does not take, or modem lines it cannot set (wine on a pseudo-terminal),
    // is no lost line: the device needs none of them.
    ApplySettings();
    m_line.RaiseModemLines();
    m_line.DropInput(); // bytes that came in before this open are nobody's reply
    m_line.StartReading();
    return;
#endif
    m_port.setPortName(path);
    if (!m_port.open(QIODevice::ReadWrite)) {
        const QSerialPort::SerialPortError error = m_port.error();
        const QString what = QStringLiteral("%1: %2").arg(path, m_port.errorString());
        m_port.clearError();
#ifdef Q_OS_WIN
        const bool exists = error != QSerialPort::DeviceNotFoundError;
        const int accessErrno = 0;
#else
        const bool exists = QFileInfo::exists(path);
        const int accessErrno = DeviceAccessErrno(path);
#endif
        throw CommError(OpenFailureKind(error, exists, accessErrno), path, what);
    }

    ++m_opening;
    // A setting the port does not support (modem lines on a pseudo-terminal or on some Windows
    // drivers, which report it as an unknown error) is no lost line: the device needs none of them.
    m_configuring = true;
    ApplySettings();
    m_port.setFlowControl(QSerialPort::NoFlowControl);
    m_port.setDataTerminalReady(true);
    m_port.setRequestToSend(true);
    m_bLowLatencySet = RequestLowLatency(m_port);
    m_configuring = false;
    // Bytes that came in before this open are nobody's reply; Qt does not drop them itself.
    m_port.clear(QSerialPort::Input);
    m_port.readAll();
    m_port.clearError();
}

void CSerialComm::SetSettings(const QString& settings) {
    m_strSettings = settings;
    if (LineOpen())
        ApplySettings();
}

void CSerialComm::ApplySettings() {
    const auto s = ParseSettings(m_strSettings);
    if (!s)
        return; // keeps the line as it is, as the control keeps its last valid settings
#ifdef Q_OS_WIN
    const char parity = "n?eosm"[std::clamp(int(s->parity), 0, 5)];
    const int stopTenths = s->stopBits == QSerialPort::OneAndHalfStop ? 15
                           : s->stopBits == QSerialPort::TwoStop      ? 20
                                                                      : 10;
    m_line.Configure(s->baud, parity, int(s->dataBits), stopTenths);
    return;
#endif
    m_port.setBaudRate(s->baud);
    m_port.setParity(s->parity);
    m_port.setDataBits(s->dataBits);
    m_port.setStopBits(s->stopBits);
}

short CSerialComm::GetInBufferCount() const {
    if (!LineOpen())
        return 0;
#ifdef Q_OS_WIN
    return short(std::min<qint64>(m_line.Available(), 32767));
#else
    return short(std::min<qint64>(m_port.bytesAvailable(), 32767));
#endif
}

QByteArray CSerialComm::GetInput() {
    if (!LineOpen())
        return {};
#ifdef Q_OS_WIN
    return m_line.Take(m_nInputLen);
#else
    // Copied out of QSerialPort's read buffer: readAll() (and a read of all that waits) hands the
    // buffer itself over, 32 KiB that QSerialPort then allocates anew for the next reply.
    const qint64 waiting = m_port.bytesAvailable();
    QByteArray bytes(qsizetype(m_nInputLen > 0 ? std::min<qint64>(m_nInputLen, waiting) : waiting), Qt::Uninitialized);
    const qint64 n = m_port.read(bytes.data(), bytes.size());
    bytes.truncate(qsizetype(std::max<qint64>(n, 0)));
    return bytes;
#endif
}

void CSerialComm::SetOutput(const QByteArray& bytes) {
    if (!LineOpen() || bytes.isEmpty())
        return; // a port closed by a hang-up takes nothing; the watchdog ends the run
#ifdef Q_OS_WIN
    if (const unsigned long error = m_line.Write(bytes))
        LoseLine(qt_error_string(int(error)));
    return;
#else
    // Behind bytes QSerialPort still holds (a driver's queue that was full): they leave first, when
    // its write notifier finds room. Writing now could only meet the full queue again: QSerialPort
    // reports that as an error, and the port is closed as lost.
    if (m_port.bytesToWrite() > 0) {
        m_port.write(bytes);
        return;
    }
    // Otherwise straight to the driver, now. QSerialPort's own write would switch its write
    // notifier on and off again around every frame, two more turns of the event loop per block.
    const ssize_t n = ::write(int(m_port.handle()), bytes.constData(), std::size_t(bytes.size()));
    if (n == ssize_t(bytes.size()))
        return;
    if (n >= 0 || errno == EAGAIN || errno == EINTR) {
        // What the driver did not take leaves when it has room.
        m_port.write(bytes.mid(qsizetype(std::max<ssize_t>(n, 0))));
        return;
    }
    // A real error: QSerialPort's write meets it too and reports it as the line's loss.
#endif
    m_port.write(bytes);
    // QSerialPort writes from the event loop's write notifier; flush() hands the bytes to the
    // driver now, without waiting (measured on a pseudo-terminal: about 10 us less per frame on an
    // idle loop, more when the loop is busy).
    m_port.flush();
}

void CSerialComm::OnReadyRead() {
    if (m_bEventQueued || m_nRThreshold <= 0)
        return;
#ifndef Q_OS_WIN
    if (m_bReceiveInline) {
        RaiseReceiveEvent();
        return;
    }
#endif
    // Otherwise the event is raised from the event loop, not from inside QSerialPort's read
    // notification: a handler that opens a modal box would keep QSerialPort from announcing more
    // bytes until the box closes.
    m_bEventQueued = true;
    QMetaObject::invokeMethod(
        &m_port, [this] { RaiseReceiveEvent(); }, Qt::QueuedConnection);
}

void CSerialComm::RaiseReceiveEvent() {
    m_bEventQueued = false;
#ifdef Q_OS_WIN
    m_line.Heard(); // bytes from now on are told again
    if (!m_line.IsOpen() || m_line.Available() == 0 || m_nRThreshold <= 0)
        return;
#else
    if (!m_port.isOpen() || m_port.bytesAvailable() == 0)
        return;
#endif
    m_nCommEvent = kCommEventReceive;
    if (OnComm)
        OnComm();
}

void CSerialComm::ReadArrived() {
    if (!LineOpen() || m_nRThreshold <= 0)
        return;
#ifdef Q_OS_WIN
    // The reader hands bytes on as soon as the driver has them: what has reached the port is here,
    // but for what the driver holds this very moment, which the reader takes at once.
    m_line.AwaitDriverInput(5);
    RaiseReceiveEvent();
    return;
#endif
    // A wait of no time reads what the driver holds into the port's buffer; when it holds nothing,
    // the wait's timeout is no fault of the port's.
    if (!m_port.waitForReadyRead(0) && m_port.error() == QSerialPort::TimeoutError)
        m_port.clearError();
    RaiseReceiveEvent();
}

void CSerialComm::OnError(QSerialPort::SerialPortError error) {
    switch (error) {
    case QSerialPort::ReadError:
    case QSerialPort::WriteError:
    case QSerialPort::ResourceError:
    case QSerialPort::UnknownError:
        break;
    default:
        return; // open failures are thrown by SetPortOpen; modem-line and timeout errors are harmless
    }
    if (!m_port.isOpen() || m_configuring)
        return;
    // The line is gone (hang-up, unplugged adapter). Qt 6.4 repeats ReadError for as long as the
    // port stays open, so close it at the first one.
    m_strLastLineError = m_port.errorString();
    // A device may hang up as soon as it has its last frame (it starts its new program): what had
    // left before the line went is told as sent, before the loss.
    if (m_whenSent && OutputEmpty(m_port)) {
        auto done = std::move(m_whenSent);
        DropSentWait();
        done(true);
        if (!m_port.isOpen())
            return;
    }
    DropSentWait();
    m_port.close();
    // Told from the event loop, not from inside QSerialPort's own notification; dropped when the
    // port was opened again meanwhile, since the loss was of an earlier opening.
    const int opening = m_opening;
    QMetaObject::invokeMethod(
        &m_port, [this, opening] { RaisePortLost(opening); }, Qt::QueuedConnection);
}

#ifdef Q_OS_WIN
void CSerialComm::OnLineFailed(int opening, unsigned long error) {
    if (opening != m_opening || !m_line.IsOpen())
        return; // a loss of an earlier opening, or of one already closed
    LoseLine(qt_error_string(int(error)));
}

// As OnError: the line is gone; what had left before it went is told as sent, then the loss.
void CSerialComm::LoseLine(const QString& why) {
    m_strLastLineError = why;
    if (m_whenSent && m_line.OutputEmpty()) {
        auto done = std::move(m_whenSent);
        DropSentWait();
        done(true);
        if (!m_line.IsOpen())
            return;
    }
    DropSentWait();
    m_line.Close();
    const int opening = m_opening;
    QMetaObject::invokeMethod(
        &m_port, [this, opening] { RaisePortLost(opening); }, Qt::QueuedConnection);
}
#endif

// Whether everything written has left the computer.
bool CSerialComm::SentOut() {
#ifdef Q_OS_WIN
    return m_line.OutputEmpty();
#else
    return OutputEmpty(m_port);
#endif
}

void CSerialComm::RaisePortLost(int opening) {
    if (opening != m_opening || LineOpen())
        return;
    m_nCommEvent = kCommEventPortLost;
    if (OnComm)
        OnComm();
}

void CSerialComm::WhenSent(int ms, std::function<void(bool sent)> done) {
    DropSentWait();
    if (!LineOpen())
        return;
    m_whenSent = std::move(done);
    m_sentDeadline = QDeadlineTimer(ms);
    m_sentWaitMs = ms;
    // Checked from the event loop, which is where Qt writes its buffer out and hears of its writes'
    // completion: the loop goes on meanwhile, and other ports' runs with it.
    CheckSent();
    if (m_whenSent)
        m_sentPoll.start();
}

void CSerialComm::CheckSent() {
    if (!m_whenSent)
        return;
    if (!LineOpen()) {
        DropSentWait(); // closed by a loss, which is told as such
        return;
    }
#ifdef Q_OS_WIN
    if (const unsigned long error = m_line.WriteFailure()) {
        LoseLine(qt_error_string(int(error)));
        return;
    }
#endif
    const bool sent = SentOut();
    if (!sent && !m_sentDeadline.hasExpired())
        return;
    if (!sent)
        m_strLastLineError = QStringLiteral("what was written did not leave the port within %1 ms").arg(m_sentWaitMs);
    auto done = std::move(m_whenSent);
    DropSentWait();
    done(sent);
}

void CSerialComm::DropSentWait() {
    m_sentPoll.stop();
    m_whenSent = nullptr;
}

} // namespace waypatch
