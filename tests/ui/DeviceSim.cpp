/*
 * Runs the simulator as a child process and takes the first line of its output as the terminal's
 * path; Start must succeed before MapAsCom1 has a path to publish.
 */
#include "DeviceSim.h"

#include <QDeadlineTimer>

#ifndef WAYPATCH_DEVSIM
#error "WAYPATCH_DEVSIM must name the simulator's executable"
#endif

DeviceSim::~DeviceSim() {
    if (m_process.state() != QProcess::NotRunning) {
        m_process.terminate();
        if (!m_process.waitForFinished(3000))
            m_process.kill();
        m_process.waitForFinished(1000);
    }
}

bool DeviceSim::Start(const QStringList& options) {
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(QStringLiteral(WAYPATCH_DEVSIM), options);
    if (!m_process.waitForStarted(5000))
        return false;
    // One deadline for the whole wait: new data may be only part of a line, so the loop can go
    // round several times without starting the ten seconds afresh.
    const QDeadlineTimer deadline(10000);
    while (!m_process.canReadLine()) {
        if (deadline.hasExpired() || !m_process.waitForReadyRead(int(deadline.remainingTime())))
            return false;
    }
    m_strPath = QString::fromLocal8Bit(m_process.readLine()).trimmed();
    return !m_strPath.isEmpty();
}

void DeviceSim::MapAsCom1() const {
    qputenv("WAYPATCH_PORTS", m_strPath.toLocal8Bit());
}

QString DeviceSim::Output() {
    m_output += m_process.readAllStandardOutput();
    return QString::fromLocal8Bit(m_output);
}
