// SPDX-License-Identifier: Apache-2.0
#include "CueDevice.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

namespace {
constexpr int kQueryLength = 9; // 69 00 00 00, four version bytes, checksum
}

bool CueDevice::WaitForQuery(int ms) {
    const QDeadlineTimer deadline(ms);
    while (m_queries <= m_waited) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        Take(m_pty.Read(5));
    }
    ++m_waited;
    QCoreApplication::processEvents();
    return true;
}

int CueDevice::Queries(int waitMs) {
    const QDeadlineTimer deadline(waitMs);
    do {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        Take(m_pty.Read(5));
    } while (!deadline.hasExpired());
    return m_queries;
}

void CueDevice::Take(const QByteArray& bytes) {
    m_received += bytes;
    for (;;) {
        const qsizetype at = m_received.indexOf(QByteArray::fromHex("69000000"));
        if (at < 0) {
            m_received = m_received.right(3); // a query's start may still come
            return;
        }
        if (m_received.size() - at < kQueryLength) {
            m_received = m_received.mid(at);
            return;
        }
        m_received = m_received.mid(at + kQueryLength);
        ++m_queries;
    }
}

QByteArray CueDevice::VersionReply(const QByteArray& version) {
    return QByteArray(1, '\0') + version.leftJustified(4, '\0', true);
}
