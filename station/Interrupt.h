// SPDX-License-Identifier: Apache-2.0
#pragma once
// Ctrl-C, SIGTERM and SIGHUP as events of the event loop. The handler only writes the signal's
// number into a pipe (write is async-signal-safe); a socket notifier on the pipe's other end
// hands it to `onSignal` from the loop, where a run can be stopped and the port closed properly.

#include <QObject>

#include <functional>
#include <memory>

class QSocketNotifier;

namespace waypatch {

class InterruptWatch {
public:
    InterruptWatch();
    ~InterruptWatch(); // the default actions come back
    InterruptWatch(const InterruptWatch&) = delete;
    InterruptWatch& operator=(const InterruptWatch&) = delete;

    // False when the pipe or the handlers could not be set up.
    bool Active() const { return m_active; }
    std::function<void(int signal)> onSignal;

    // The exit status for a program ended by `signal`: 128 + its number (130 SIGINT, 143 SIGTERM).
    static int ExitStatus(int signal) { return 128 + signal; }

private:
    void Drain();

    bool m_active = false;
    std::unique_ptr<QSocketNotifier> m_notifier;
};

} // namespace waypatch
