// SPDX-License-Identifier: Apache-2.0
#include "station/Interrupt.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <unistd.h>
#endif

namespace waypatch {

namespace {

#ifdef Q_OS_UNIX
constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
int g_pipe[2] = {-1, -1};

extern "C" void OnSignal(int signal) {
    const int saved = errno;
    const char number = char(signal);
    (void)!::write(g_pipe[1], &number, 1); // a full pipe already holds a signal to act on
    errno = saved;
}
#endif

} // namespace

InterruptWatch::InterruptWatch() {
#ifdef Q_OS_UNIX
    if (g_pipe[0] >= 0 || ::pipe(g_pipe) != 0)
        return;
    for (int fd : g_pipe) {
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
        ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
    m_notifier = std::make_unique<QSocketNotifier>(qintptr(g_pipe[0]), QSocketNotifier::Read);
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, m_notifier.get(), [this] { Drain(); });
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : kSignals)
        ::sigaction(signal, &action, nullptr);
    // A reader that went away (`| head`) must not end the program with the port open: the write
    // fails instead, and the run goes on to its end.
    std::signal(SIGPIPE, SIG_IGN);
    m_active = true;
#endif
}

InterruptWatch::~InterruptWatch() {
#ifdef Q_OS_UNIX
    if (!m_active)
        return;
    for (int signal : kSignals)
        std::signal(signal, SIG_DFL);
    m_notifier.reset();
    ::close(g_pipe[0]);
    ::close(g_pipe[1]);
    g_pipe[0] = g_pipe[1] = -1;
#endif
}

void InterruptWatch::Drain() {
#ifdef Q_OS_UNIX
    char numbers[16];
    ssize_t n = 0;
    int last = 0;
    while ((n = ::read(g_pipe[0], numbers, sizeof numbers)) > 0)
        last = numbers[n - 1];
    if (last && onSignal)
        onSignal(last);
#endif
}

} // namespace waypatch
