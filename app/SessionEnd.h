// SPDX-License-Identifier: Apache-2.0
#pragma once
// The session ends while a window is open: a logout or a shutdown sends SIGTERM or SIGHUP (Ctrl-C
// in a terminal sends SIGINT) on POSIX, WM_QUERYENDSESSION and then WM_ENDSESSION on Windows. Runs
// under way are stopped as the close box's "yes" stops them: nothing more is sent, each is
// recorded as interrupted. After a signal the program exits 128 + its number, as the command does.
// On Windows the session is asked to wait while runs are under way, with the reason shown; if it
// ends anyway, the runs are stopped and recorded before the system ends the program.

#include "station/Interrupt.h"

#include <QAbstractNativeEventFilter>

#include <functional>

namespace waypatch {

class SessionEnd : public QAbstractNativeEventFilter {
public:
    struct Window {
        std::function<bool()> running; // runs are under way
        std::function<void()> stop;    // stops them at once, recorded
    };

    // The reason Windows shows for a session that waits.
    static constexpr char kBlockReason[] = QT_TRANSLATE_NOOP("waypatch", "正在升级设备，请等待完成");

    explicit SessionEnd(Window window);
    ~SessionEnd() override;
    SessionEnd(const SessionEnd&) = delete;
    SessionEnd& operator=(const SessionEnd&) = delete;

    // The program's exit status: 128 + the signal that ended the session, else `normal`.
    int ExitStatus(int normal) const;

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    void OnSignal(int signal);

    Window m_window;
    InterruptWatch m_interrupt;
    int m_signal = 0;
};

} // namespace waypatch
