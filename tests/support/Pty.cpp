#include "Pty.h"

#include <cstdlib>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

PtyPair::PtyPair() {
    m_master = posix_openpt(O_RDWR | O_NOCTTY);
    if (m_master < 0 || grantpt(m_master) != 0 || unlockpt(m_master) != 0) {
        HangUp();
        return;
    }
    m_strSlave = QString::fromLocal8Bit(ptsname(m_master));
    m_slave = open(ptsname(m_master), O_RDWR | O_NOCTTY | O_CLOEXEC);
    // A process started later (a simulator) must not inherit the ends: it would keep the line up
    // through HangUp().
    fcntl(m_master, F_SETFD, FD_CLOEXEC);
    termios raw{};
    if (m_slave < 0 || tcgetattr(m_slave, &raw) != 0) {
        HangUp();
        return;
    }
    cfmakeraw(&raw);
    tcsetattr(m_slave, TCSANOW, &raw);
}

PtyPair::~PtyPair() {
    HangUp();
}

void PtyPair::Write(const QByteArray& bytes) {
    if (m_master >= 0)
        (void)::write(m_master, bytes.constData(), std::size_t(bytes.size()));
}

QByteArray PtyPair::Read(int waitMs) {
    QByteArray out;
    pollfd fd{m_master, POLLIN, 0};
    int timeout = waitMs;
    while (m_master >= 0 && ::poll(&fd, 1, timeout) > 0) {
        char buffer[4096];
        const ssize_t n = ::read(m_master, buffer, sizeof buffer);
        if (n <= 0)
            break;
        out.append(buffer, n);
        timeout = 20; // the rest of a burst
    }
    return out;
}

void PtyPair::HangUp() {
    if (m_master >= 0)
        ::close(m_master);
    if (m_slave >= 0)
        ::close(m_slave);
    m_master = m_slave = -1;
}
