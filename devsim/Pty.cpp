// SPDX-License-Identifier: Apache-2.0
#include "devsim/Pty.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace devsim {

Pty::Pty() {
    m_master = posix_openpt(O_RDWR | O_NOCTTY);
    if (m_master < 0 || grantpt(m_master) != 0 || unlockpt(m_master) != 0) {
        Fail("cannot make a pseudo-terminal");
        return;
    }
    const char* name = ptsname(m_master);
    if (!name) {
        Fail("ptsname");
        return;
    }
    m_slavePath = name;
    // A process started later (a simulator beside a test's own pair) must not inherit the ends: it
    // would keep the line up through Close().
    fcntl(m_master, F_SETFD, FD_CLOEXEC);
    m_slave = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    termios raw{};
    if (m_slave < 0 || tcgetattr(m_slave, &raw) != 0) {
        Fail("cannot open the terminal");
        return;
    }
    cfmakeraw(&raw);
    cfsetispeed(&raw, B115200);
    cfsetospeed(&raw, B115200);
    tcsetattr(m_slave, TCSANOW, &raw);
}

Pty::~Pty() {
    Close();
}

bool Pty::Fail(const char* what) {
    m_error = std::string(what) + ": " + std::strerror(errno);
    Close();
    return false;
}

void Pty::Close() {
    if (m_master >= 0)
        close(m_master);
    if (m_slave >= 0)
        close(m_slave);
    m_master = m_slave = -1;
}

} // namespace devsim
