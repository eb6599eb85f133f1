// SPDX-License-Identifier: Apache-2.0
#pragma once
// A thread with an event loop whose end can be waited for whole.
//
// QThread::wait() returns once the thread's event loop is done, while the system's thread still
// has its own exit ahead: the C++ runtime's thread-local destructors and, on Windows, every DLL's
// thread detach. A process that ends meanwhile kills the thread there, possibly while it holds a
// lock of the runtime's (under MinGW: the lock of winpthreads' thread-specific keys, taken while
// a thread's destructors run), and the process's own exit then waits for that lock forever.
// Join() waits until the thread has ended whole: on Windows for the system's thread itself, else
// for the last of its thread-local destructors. Whoever starts one of these joins it, or destroys
// it (which joins), before the program returns from main().

#include <QDeadlineTimer>
#include <QMutex>
#include <QThread>
#include <QWaitCondition>

namespace waypatch {

class JoinedThread : public QThread {
public:
    explicit JoinedThread(const QString& name);
    ~JoinedThread() override; // quits and Join()s
    JoinedThread(const JoinedThread&) = delete;
    JoinedThread& operator=(const JoinedThread&) = delete;

    // Tells the event loop to quit and waits until the thread has ended whole. Not from the thread
    // itself.
    void Join();
    // The same, waiting at most `ms` (-1: for as long as it takes); false when the thread had not
    // ended by then (it runs on).
    bool Join(int ms);

protected:
    void run() override;

private:
    class EndMark;
    bool AwaitEnd(QDeadlineTimer deadline);

#ifdef Q_OS_WIN
    void* m_handle = nullptr; // the system's thread, duplicated by the thread itself; under m_lock
#endif
    QMutex m_lock;
    QWaitCondition m_endChanged;
    bool m_started = false; // run() began
    bool m_ended = false;   // its last thread-local destructor is done
};

// Quits `thread` and waits for it: whole when it is a JoinedThread, else as QThread::wait().
void JoinThread(QThread* thread);

} // namespace waypatch
