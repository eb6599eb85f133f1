// SPDX-License-Identifier: Apache-2.0
#include "app/SessionEnd.h"

#include "lang/Language.h"

#include <QCoreApplication>

#ifdef Q_OS_WIN
#include <qt_windows.h>
#endif

namespace waypatch {

SessionEnd::SessionEnd(Window window) : m_window(std::move(window)) {
    m_interrupt.onSignal = [this](int signal) { OnSignal(signal); };
    QCoreApplication::instance()->installNativeEventFilter(this);
}

SessionEnd::~SessionEnd() {
    if (QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(this);
}

int SessionEnd::ExitStatus(int normal) const {
    return m_signal ? InterruptWatch::ExitStatus(m_signal) : normal;
}

void SessionEnd::OnSignal(int signal) {
    if (m_signal)
        return; // a second signal while the first is handled changes nothing
    m_signal = signal;
    // Aborted runs end at once, each with its record line: once stop() returns, nothing is left
    // that the program's end could lose (results waiting for the record are said then too).
    if (m_window.stop)
        m_window.stop();
    QCoreApplication::exit(ExitStatus(0)); // every event loop, a dialog's own too
}

bool SessionEnd::nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) {
#ifdef Q_OS_WIN
    if (eventType != "windows_generic_MSG")
        return false;
    const MSG* msg = static_cast<const MSG*>(message);
    switch (msg->message) {
    case WM_QUERYENDSESSION:
        if (!m_window.running || !m_window.running())
            return false; // Qt's own answer: the session may end
        // The system shows the reason beside the window and lets the user wait or end anyway.
        ShutdownBlockReasonCreate(msg->hwnd, reinterpret_cast<LPCWSTR>(lang::Tr(kBlockReason).utf16()));
        *result = FALSE;
        return true;
    case WM_ENDSESSION:
        ShutdownBlockReasonDestroy(msg->hwnd);
        if (msg->wParam == FALSE)
            return false; // the session goes on
        // Ended anyway: the system ends the program once this message returns.
        if (m_window.stop)
            m_window.stop();
        *result = 0;
        return true;
    default:
        return false;
    }
#else
    (void)eventType;
    (void)message;
    (void)result;
    return false;
#endif
}

} // namespace waypatch
