// SPDX-License-Identifier: Apache-2.0
#include "Pty.h"

#include <poll.h>
#include <unistd.h>

void PtyPair::Write(const QByteArray& bytes) {
    if (m_pty.IsOpen())
        (void)::write(m_pty.Master(), bytes.constData(), std::size_t(bytes.size()));
}

QByteArray PtyPair::Read(int waitMs) {
    QByteArray out;
    pollfd fd{m_pty.Master(), POLLIN, 0};
    int timeout = waitMs;
    while (m_pty.IsOpen() && ::poll(&fd, 1, timeout) > 0) {
        char buffer[4096];
        const ssize_t n = ::read(m_pty.Master(), buffer, sizeof buffer);
        if (n <= 0)
            break;
        out.append(buffer, n);
        timeout = 20; // the rest of a burst
    }
    return out;
}
