// SPDX-License-Identifier: Apache-2.0
#include "link/JoinedThread.h"

#include <QDeadlineTimer>

#include <utility>

#ifdef Q_OS_WIN
#include <qt_windows.h>
#endif

namespace waypatch {

// Made first in run(), so that it goes last of the thread's thread-local objects: its destructor
// is the end of the C++ code the thread runs.
class JoinedThread::EndMark {
public:
    void Set(JoinedThread* thread) { m_thread = thread; }
    ~EndMark() {
        if (!m_thread)
            return;
        QMutexLocker locker(&m_thread->m_lock);
        m_thread->m_ended = true;
        m_thread->m_endChanged.wakeAll();
    }

private:
    JoinedThread* m_thread = nullptr;
};

JoinedThread::JoinedThread(const QString& name) {
    setObjectName(name);
}

JoinedThread::~JoinedThread() {
    Join();
#ifdef Q_OS_WIN
    if (m_handle)
        CloseHandle(m_handle);
#endif
}

void JoinedThread::run() {
    {
        QMutexLocker locker(&m_lock);
        m_started = true;
        m_ended = false;
#ifdef Q_OS_WIN
        if (m_handle)
            CloseHandle(std::exchange(m_handle, nullptr)); // of an earlier start
        HANDLE self = nullptr;
        if (DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &self, SYNCHRONIZE, FALSE, 0))
            m_handle = self;
#endif
    }
#ifndef Q_OS_WIN
    thread_local EndMark mark;
    mark.Set(this);
#endif
    QThread::run();
}

void JoinedThread::Join() {
    Join(-1);
}

bool JoinedThread::Join(int ms) {
    if (QThread::currentThread() == this)
        return false; // a thread cannot wait for its own end
    const QDeadlineTimer deadline(ms < 0 ? QDeadlineTimer(QDeadlineTimer::Forever) : QDeadlineTimer(ms));
    quit();
    return wait(deadline) && AwaitEnd(deadline);
}

bool JoinedThread::AwaitEnd(QDeadlineTimer deadline) {
    QMutexLocker locker(&m_lock);
    if (!m_started)
        return true; // never ran
#ifdef Q_OS_WIN
    // The system's thread ends after its DLLs have been told: the handle says when.
    if (HANDLE handle = m_handle) {
        locker.unlock();
        const qint64 ms = deadline.remainingTime();
        return WaitForSingleObject(handle, ms < 0 ? INFINITE : DWORD(ms)) == WAIT_OBJECT_0;
    }
#endif
    while (!m_ended) {
        if (!m_endChanged.wait(&m_lock, deadline))
            return m_ended;
    }
    return true;
}

void JoinThread(QThread* thread) {
    if (!thread)
        return;
    if (auto* joined = dynamic_cast<JoinedThread*>(thread)) {
        joined->Join();
        return;
    }
    thread->quit();
    thread->wait();
}

} // namespace waypatch
