// SPDX-License-Identifier: Apache-2.0
#include "link/WinSerialLine.h"

#include <qt_windows.h>

#include <QDeadlineTimer>

#include <algorithm>
#include <cstring>

namespace waypatch {

// Runs a Windows serial port through one overlapped handle, used both by the owner's calls and by
// a reader thread. ReadLoop appends received bytes to m_in under m_inLock and calls m_arrived,
// then stays quiet until Heard; the owner fetches the bytes with Take. Writes that do not complete
// at once wait in m_writes until Reap finds them done, and the first failure is held for
// WriteFailure. StartReading needs an open line, and Close cancels what is pending and joins the
// reader before the writes are freed.
struct WinSerialLine::PendingWrite {
    OVERLAPPED over{};
    QByteArray bytes; // stays put until the write has completed
};

namespace {

// How long a read waits for its first byte before it starts again (real drivers; wine lets it wait).
constexpr DWORD kReadWaitMs = 500;
// How long closing waits for the reader to end after its read was cancelled.
constexpr int kReaderEndMs = 2000;

} // namespace

WinSerialLine::WinSerialLine(std::function<void()> arrived, std::function<void(unsigned long)> failed)
    : m_arrived(std::move(arrived)), m_failed(std::move(failed)) {}

// Closes with no wait, so writes still pending are cancelled. The reader must be joined here:
// destroying a joinable std::thread ends the process.
WinSerialLine::~WinSerialLine() {
    Close();
}

unsigned long WinSerialLine::Open(const QString& name) {
    Close();
    // The device prefix is needed for ports from COM10 up: "COM12" becomes \\.\COM12, while the
    // bare name would not be found.
    const std::wstring path = (QStringLiteral("\\\\.\\") + name).toStdWString();
    HANDLE handle = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                FILE_FLAG_OVERLAPPED, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return GetLastError();
    m_handle = handle;
    // One buffer holds both structures, the DCB first and COMMTIMEOUTS right behind it; Close
    // finds them by the same offsets. m_restore is set only if both were read, so zeros are never
    // written back to the port.
    m_savedState.assign(sizeof(DCB) + sizeof(COMMTIMEOUTS), 0);
    auto* dcb = reinterpret_cast<DCB*>(m_savedState.data());
    auto* timeouts = reinterpret_cast<COMMTIMEOUTS*>(m_savedState.data() + sizeof(DCB));
    dcb->DCBlength = sizeof(DCB);
    m_restore = GetCommState(handle, dcb) && GetCommTimeouts(handle, timeouts);
    m_writeFailure = 0;
    return 0;
}

// Starts from the driver's current DCB, so fields not set here keep their values. For example
// (115200, 'n', 8, 10) gives 8N1; an unlisted parity letter means none, and stop bits other than
// 15 or 20 mean one.
bool WinSerialLine::Configure(int baud, char parity, int dataBits, int stopTenths) {
    if (!m_handle)
        return false;
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    bool ok = GetCommState(m_handle, &dcb);
    if (ok) {
        dcb.BaudRate = DWORD(baud);
        dcb.ByteSize = BYTE(dataBits);
        switch (parity) {
        case 'e':
            dcb.Parity = EVENPARITY;
            break;
        case 'o':
            dcb.Parity = ODDPARITY;
            break;
        case 'm':
            dcb.Parity = MARKPARITY;
            break;
        case 's':
            dcb.Parity = SPACEPARITY;
            break;
        default:
            dcb.Parity = NOPARITY;
            break;
        }
        dcb.fParity = dcb.Parity != NOPARITY;
        dcb.StopBits = stopTenths == 15 ? ONE5STOPBITS : stopTenths == 20 ? TWOSTOPBITS : ONESTOPBIT;
        dcb.fBinary = TRUE;
        dcb.fAbortOnError = FALSE; // an overrun must not stall every later read
        dcb.fNull = FALSE;
        dcb.fErrorChar = FALSE;
        dcb.fOutxCtsFlow = dcb.fOutxDsrFlow = dcb.fDsrSensitivity = FALSE;
        dcb.fOutX = dcb.fInX = FALSE;
        // The modem lines are raised by hand (RaiseModemLines): a driver that cannot set them must
        // still take the rest.
        dcb.fDtrControl = DTR_CONTROL_DISABLE;
        dcb.fRtsControl = RTS_CONTROL_DISABLE;
        ok = SetCommState(m_handle, &dcb);
    }
    return ok;
}

void WinSerialLine::StartReading() {
    if (!m_handle || m_reader.joinable())
        return;
    // A read ends at once with what has come, or else on the first byte, or after kReadWaitMs.
    COMMTIMEOUTS timeouts{};
    timeouts.ReadIntervalTimeout = MAXDWORD;
    timeouts.ReadTotalTimeoutMultiplier = MAXDWORD;
    timeouts.ReadTotalTimeoutConstant = kReadWaitMs;
    SetCommTimeouts(m_handle, &timeouts);
    m_stopping = false;
    // Manual reset: once set, the event stays set for both waits in StopReader. With automatic
    // reset the first wait would use it up and the second would take the reader for stuck.
    m_readerDone = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    m_reader = std::thread([this] { ReadLoop(); });
}

void WinSerialLine::RaiseModemLines() {
    if (!m_handle)
        return;
    EscapeCommFunction(m_handle, SETDTR);
    EscapeCommFunction(m_handle, SETRTS);
}

// The driver's queue goes first, as the reader could otherwise move old bytes from it into the
// emptied m_in. m_told is left alone, so an arrival already told still needs Heard.
void WinSerialLine::DropInput() {
    if (m_handle)
        PurgeComm(m_handle, PURGE_RXCLEAR);
    std::lock_guard<std::mutex> lock(m_inLock);
    m_in.clear();
}

void WinSerialLine::ReadLoop() {
    OVERLAPPED over{};
    over.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    char buffer[4096];
    while (!m_stopping) {
        // Wine ends a read on its first byte only when one byte is asked for; what has come already
        // is asked for whole.
        DWORD errors = 0;
        COMSTAT status{};
        DWORD want = 1;
        // With 5 bytes queued it asks for 5, with 6000 for 4096 and the rest on the next round,
        // with none for 1.
        if (ClearCommError(m_handle, &errors, &status) && status.cbInQue > 0)
            want = std::min<DWORD>(status.cbInQue, sizeof buffer);
        ResetEvent(over.hEvent);
        DWORD got = 0;
        BOOL ok = ReadFile(m_handle, buffer, want, &got, &over);
        DWORD error = ok ? 0 : GetLastError();
        if (!ok && error == ERROR_IO_PENDING) {
            ok = GetOverlappedResult(m_handle, &over, &got, TRUE);
            error = ok ? 0 : GetLastError();
        }
        // Checked before the result, so that the read StopReader cancelled is not told as a line
        // failure.
        if (m_stopping)
            break;
        if (!ok) {
            // A pulled-out adapter (ERROR_ACCESS_DENIED, ERROR_OPERATION_ABORTED, ERROR_BAD_COMMAND),
            // a hung-up line: nothing more will come.
            if (m_failed)
                m_failed(error);
            break;
        }
        if (got == 0)
            continue; // the wait went by with nothing
        // Decided under the lock but told after it is released: m_arrived may call Take or Heard,
        // which lock the same non-recursive mutex.
        bool tell = false;
        {
            std::lock_guard<std::mutex> lock(m_inLock);
            m_in.append(buffer, qsizetype(got));
            tell = !m_told;
            m_told = true;
        }
        if (tell && m_arrived)
            m_arrived();
    }
    CloseHandle(over.hEvent);
    SetEvent(m_readerDone);
}

void WinSerialLine::StopReader() {
    if (!m_reader.joinable())
        return;
    m_stopping = true;
    // A read started just after the cancel is cancelled by the next one.
    QDeadlineTimer deadline(kReaderEndMs);
    do
        CancelIoEx(m_handle, nullptr);
    while (WaitForSingleObject(m_readerDone, 20) == WAIT_TIMEOUT && !deadline.hasExpired());
    if (WaitForSingleObject(m_readerDone, 0) == WAIT_TIMEOUT) {
        // The driver did not end the read: closing the handle ends it.
        CloseHandle(m_handle);
        m_handle = nullptr;
    }
    m_reader.join();
    // Only after the join, since setting this event is the reader's last act.
    CloseHandle(m_readerDone);
    m_readerDone = nullptr;
}

void WinSerialLine::Close(int ms) {
    if (!m_handle && !m_reader.joinable())
        return;
    // Must come before StopReader, whose CancelIoEx names no request and so cancels pending writes
    // along with the read.
    if (m_handle && ms > 0)
        WaitUntilSent(ms);
    StopReader();
    if (m_handle) {
        CancelIoEx(m_handle, nullptr); // writes still pending
        // Waits for each cancelled write to end, because the driver may use its OVERLAPPED and
        // bytes until then.
        for (auto& write : m_writes) {
            DWORD done = 0;
            GetOverlappedResult(m_handle, &write->over, &done, TRUE);
        }
        if (m_restore) {
            SetCommState(m_handle, reinterpret_cast<DCB*>(m_savedState.data()));
            SetCommTimeouts(m_handle, reinterpret_cast<COMMTIMEOUTS*>(m_savedState.data() + sizeof(DCB)));
        }
        CloseHandle(m_handle);
        m_handle = nullptr;
    }
    for (auto& write : m_writes)
        CloseHandle(write->over.hEvent);
    m_writes.clear();
    m_restore = false;
    std::lock_guard<std::mutex> lock(m_inLock);
    m_in.clear();
    m_told = false;
}

// Call this before Take. Bytes that arrive between a Take and a later Heard are added untold, and
// would lie there until more came.
void WinSerialLine::Heard() {
    std::lock_guard<std::mutex> lock(m_inLock);
    m_told = false;
}

qint64 WinSerialLine::Available() const {
    std::lock_guard<std::mutex> lock(m_inLock);
    return m_in.size();
}

// With 5 bytes held, Take(2) returns the first two and leaves three; Take(0) or Take(9) returns
// all five.
QByteArray WinSerialLine::Take(qint64 max) {
    std::lock_guard<std::mutex> lock(m_inLock);
    if (max <= 0 || max >= m_in.size())
        return std::exchange(m_in, QByteArray());
    QByteArray part = m_in.left(max);
    m_in.remove(0, max);
    return part;
}

void WinSerialLine::AwaitDriverInput(int ms) {
    QDeadlineTimer deadline(ms);
    DWORD errors = 0;
    COMSTAT status{};
    // Sleep(0) only yields to other threads, so the wait ends as soon as the queue is seen empty;
    // a failing query ends it too.
    while (m_handle && ClearCommError(m_handle, &errors, &status) && status.cbInQue > 0 && !deadline.hasExpired())
        Sleep(0);
}

unsigned long WinSerialLine::Write(const QByteArray& bytes) {
    if (!m_handle)
        return ERROR_INVALID_HANDLE;
    Reap();
    // On the heap, so that the OVERLAPPED keeps its address when m_writes grows or Reap erases a
    // neighbour.
    auto write = std::make_unique<PendingWrite>();
    write->bytes = bytes;
    write->over.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    DWORD done = 0;
    if (WriteFile(m_handle, write->bytes.constData(), DWORD(write->bytes.size()), &done, &write->over)) {
        CloseHandle(write->over.hEvent);
        return 0;
    }
    const DWORD error = GetLastError();
    if (error == ERROR_IO_PENDING) {
        m_writes.push_back(std::move(write));
        return 0;
    }
    CloseHandle(write->over.hEvent);
    return error;
}

void WinSerialLine::Reap() {
    for (auto it = m_writes.begin(); it != m_writes.end();) {
        if (!HasOverlappedIoCompleted(&(*it)->over)) {
            ++it;
            continue;
        }
        DWORD done = 0;
        // Only the first failure is kept; later ones are reaped without replacing it until
        // WriteFailure hands it out and resets it to 0.
        if (!GetOverlappedResult(m_handle, &(*it)->over, &done, FALSE) && !m_writeFailure)
            m_writeFailure = GetLastError();
        CloseHandle((*it)->over.hEvent);
        it = m_writes.erase(it);
    }
}

unsigned long WinSerialLine::WriteFailure() {
    if (m_handle)
        Reap();
    return std::exchange(m_writeFailure, 0UL);
}

bool WinSerialLine::OutputEmpty() {
    if (!m_handle)
        return true;
    Reap();
    if (!m_writes.empty())
        return false;
    DWORD errors = 0;
    COMSTAT status{};
    // A port that can no longer be queried counts as empty, so WaitUntilSent does not sit out its
    // time on a dead line.
    return !ClearCommError(m_handle, &errors, &status) || status.cbOutQue == 0;
}

// Looks once before checking the time, so 0 ms still gives true when the output is already empty.
bool WinSerialLine::WaitUntilSent(int ms) {
    QDeadlineTimer deadline(ms);
    while (!OutputEmpty()) {
        if (deadline.hasExpired())
            return false;
        Sleep(1);
    }
    return true;
}

} // namespace waypatch
