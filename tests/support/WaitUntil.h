// SPDX-License-Identifier: Apache-2.0
#pragma once
// Waiting for another process (a command, a window, a simulator) without an event loop of our own.

#include <QDeadlineTimer>
#include <QThread>

// Polls `done` until it holds or `ms` have gone by; whether it held.
template <typename Done> bool WaitUntil(Done done, int ms) {
    const QDeadlineTimer deadline(ms);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(20);
    }
    return true;
}
