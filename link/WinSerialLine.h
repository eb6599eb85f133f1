// SPDX-License-Identifier: Apache-2.0
#pragma once
// A Windows serial port read by a thread of its own (Windows only).
//
// Qt's serial port waits for incoming bytes with WaitCommEvent and hears of each completion from an
// I/O completion port served by another thread. Wine serves that wait from a thread that polls the
// line every millisecond, which cost the upgrade about a millisecond per reply. This line keeps one
// overlapped ReadFile pending at all times, with timeouts that end it on the first byte, in a
// reader thread that waits for it and nothing else; writes go straight to WriteFile.
//
// The handle is opened and used in one thread (the port's); only the reader waits on it from
// another. `arrived` and `failed` are called in the reader thread: the owner hands them on.

#include <QByteArray>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace waypatch {

class WinSerialLine {
public:
    // `arrived`: bytes were added to the input; called once until Heard() is called.
    // `failed`: the line failed with that Windows error (a pulled-out adapter); nothing more comes.
    WinSerialLine(std::function<void()> arrived, std::function<void(unsigned long error)> failed);
    ~WinSerialLine();
    WinSerialLine(const WinSerialLine&) = delete;
    WinSerialLine& operator=(const WinSerialLine&) = delete;

    // Opens `name` ("COM1"); 0, or the Windows error of the open.
    unsigned long Open(const QString& name);
    bool IsOpen() const { return m_handle != nullptr; }
    // The line's settings (parity: 'n', 'e', 'o', 'm' or 's'; stop bits 10, 15 or 20 tenths) and no
    // flow control; false when the driver refused them.
    bool Configure(int baud, char parity, int dataBits, int stopTenths);
    // Starts the reader of the open line, once.
    void StartReading();
    // Raises DTR and RTS; drivers that cannot (wine on a pseudo-terminal) are left as they are.
    void RaiseModemLines();
    // Drops what came in before now, in the driver and here.
    void DropInput();
    // Ends the reader, waits for pending writes at most `ms`, and closes the handle.
    void Close(int ms = 0);

    // The owner has heard of the arrival: the next bytes are told again.
    void Heard();
    qint64 Available() const;
    // Waits at most `ms` until the reader has taken what the driver holds.
    void AwaitDriverInput(int ms);
    // At most `max` bytes of the input (all of it for 0).
    QByteArray Take(qint64 max);
    // Hands `bytes` to the driver; 0, or the Windows error of the write.
    unsigned long Write(const QByteArray& bytes);
    // The error of a write that completed in failure since the last call, else 0.
    unsigned long WriteFailure();
    // Every write has completed and the driver's output queue is empty.
    bool OutputEmpty();
    // Waits at most `ms` until OutputEmpty; false when that did not come.
    bool WaitUntilSent(int ms);

private:
    struct PendingWrite;
    void ReadLoop();
    void Reap();
    void StopReader();

    std::function<void()> m_arrived;
    std::function<void(unsigned long)> m_failed;
    void* m_handle = nullptr;
    void* m_readerDone = nullptr; // set by the reader as it ends
    std::thread m_reader;
    std::atomic<bool> m_stopping{false};
    mutable std::mutex m_inLock;
    QByteArray m_in;
    bool m_told = false; // under m_inLock: `arrived` was called and Heard() not yet
    std::vector<std::unique_ptr<PendingWrite>> m_writes;
    unsigned long m_writeFailure = 0;
    bool m_restore = false;
    std::vector<unsigned char> m_savedState; // DCB and COMMTIMEOUTS as found, given back on close
};

} // namespace waypatch
