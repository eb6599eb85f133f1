// SPDX-License-Identifier: Apache-2.0
// A thread joined whole: Join() and the destructor return only once the thread's last thread-local
// destructor has run (on Windows: once the system's thread itself has ended), which QThread::wait()
// does not wait for.

#include "link/JoinedThread.h"

#include <QObject>
#include <QSemaphore>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

#ifdef Q_OS_WIN
#include <qt_windows.h>
#endif

using namespace waypatch;

namespace {

// Made by the thread under test; its destructor is part of that thread's exit, after its event loop.
struct SlowToGo {
    std::atomic<bool>* gone = nullptr;
    QSemaphore* hold = nullptr; // when given, the destructor waits for it
    ~SlowToGo() {
        if (hold)
            hold->acquire();
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
        if (gone)
            *gone = true;
    }
};

thread_local SlowToGo t_slow;

// Calls `call` in `thread` and waits for it.
void RunIn(QThread& thread, const std::function<void()>& call) {
    auto* context = new QObject;
    context->moveToThread(&thread);
    QMetaObject::invokeMethod(
        context,
        [context, &call] {
            call();
            context->deleteLater();
        },
        Qt::BlockingQueuedConnection);
}

// Starts `thread` and has it make its SlowToGo.
void StartWithSlowExit(JoinedThread& thread, std::atomic<bool>& gone, QSemaphore* hold = nullptr) {
    thread.start();
    RunIn(thread, [&] {
        t_slow.gone = &gone;
        t_slow.hold = hold;
    });
}

} // namespace

TEST(JoinedThread, JoinAndTheDestructorWaitForTheThreadsExitNotOnlyItsEventLoop) {
    struct Case {
        const char* name;
        bool byDestructor;
    };
    for (const Case c : {Case{"Join()", false}, Case{"the destructor", true}}) {
        SCOPED_TRACE(c.name);
        std::atomic<bool> gone{false};
        auto thread = std::make_unique<JoinedThread>(QStringLiteral("joined"));
        StartWithSlowExit(*thread, gone);
#ifdef Q_OS_WIN
        DWORD id = 0;
        RunIn(*thread, [&id] { id = GetCurrentThreadId(); });
        HANDLE system = OpenThread(SYNCHRONIZE, FALSE, id);
        ASSERT_NE(system, nullptr);
#endif
        EXPECT_FALSE(gone);
        if (c.byDestructor) {
            thread.reset();
        } else {
            thread->Join();
            EXPECT_TRUE(thread->isFinished());
        }
        EXPECT_TRUE(gone) << "returned before the thread's thread-local destructors had run";
#ifdef Q_OS_WIN
        EXPECT_EQ(WaitForSingleObject(system, 0), WAIT_OBJECT_0) << "the system's thread had not ended";
        CloseHandle(system);
#endif
    }
}

TEST(JoinedThread, AJoinWithATimeLimitSaysWhetherTheThreadHasEndedWhole) {
    std::atomic<bool> gone{false};
    QSemaphore hold;
    JoinedThread thread(QStringLiteral("held"));
    StartWithSlowExit(thread, gone, &hold);
    EXPECT_FALSE(thread.Join(200)); // its event loop has quit, its exit is held
    EXPECT_TRUE(thread.isFinished());
    EXPECT_FALSE(gone);
    hold.release();
    EXPECT_TRUE(thread.Join(5000));
    EXPECT_TRUE(gone);
    EXPECT_TRUE(thread.Join(0)); // and again, at once
}

TEST(JoinedThread, ANeverStartedThreadJoinsAtOnce) {
    JoinedThread thread(QStringLiteral("idle"));
    EXPECT_TRUE(thread.Join(0));
    thread.Join();
}

TEST(JoinedThread, JoinThreadJoinsAPlainQThreadToo) {
    QThread plain;
    plain.start();
    JoinThread(&plain);
    EXPECT_TRUE(plain.isFinished());
    JoinThread(nullptr);
}
