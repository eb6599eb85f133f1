// SPDX-License-Identifier: Apache-2.0
#include "DevSim.h"

#include <QDeadlineTimer>
#include <QFile>

#include <csignal>

#ifdef Q_OS_LINUX
#include <sys/prctl.h>
#include <unistd.h>
#endif

#ifndef WAYPATCH_DEVSIM
#error "WAYPATCH_DEVSIM must name the simulator's executable"
#endif

namespace {
QByteArray ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
} // namespace

DevSim::DevSim(const QStringList& options, const QString& program) {
    QStringList args = options;
    args << QStringLiteral("--program-out") << m_dir.filePath(QStringLiteral("program.bin"))
         << QStringLiteral("--gps-out") << m_dir.filePath(QStringLiteral("gps.bin")) << QStringLiteral("--log")
         << m_dir.filePath(QStringLiteral("frames.log"));
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
#ifdef Q_OS_LINUX
    // A test that crashes runs no destructor: the simulator would live on, holding the test's
    // output, and ctest would wait for it until its timeout instead of reporting the crash. The
    // kernel ends it with the test instead (asked in the child, before the simulator starts).
    const pid_t parent = ::getpid();
    m_process.setChildProcessModifier([parent] {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent) // the test died before the request was made
            ::_exit(1);
    });
#endif
    m_process.start(program.isEmpty() ? QStringLiteral(WAYPATCH_DEVSIM) : program, args);
    if (!m_process.waitForStarted(5000))
        return;
    const QDeadlineTimer deadline(10000);
    while (!m_process.canReadLine()) {
        if (deadline.hasExpired() || !m_process.waitForReadyRead(int(deadline.remainingTime())))
            return;
    }
    m_path = QString::fromLocal8Bit(m_process.readLine()).trimmed();
}

DevSim::~DevSim() {
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(2000);
    }
}

int DevSim::WaitForExit(int ms) {
    if (m_process.state() != QProcess::NotRunning && !m_process.waitForFinished(ms))
        return -1;
    return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
}

void DevSim::Command(const char* line) {
    m_process.write(line);
    m_process.write("\n");
    m_process.waitForBytesWritten(2000);
}

int DevSim::Stop() {
    if (m_process.state() != QProcess::NotRunning)
        m_process.terminate();
    return WaitForExit(5000);
}

QByteArray DevSim::ProgramImage() const {
    return ReadAll(m_dir.filePath(QStringLiteral("program.bin")));
}

QByteArray DevSim::GpsImage() const {
    return ReadAll(m_dir.filePath(QStringLiteral("gps.bin")));
}

QStringList DevSim::Log() const {
    return QString::fromUtf8(ReadAll(m_dir.filePath(QStringLiteral("frames.log")))).split('\n', Qt::SkipEmptyParts);
}

int DevSim::CountLog(const QString& prefix) const {
    int n = 0;
    for (const QString& line : Log())
        n += line.startsWith(prefix) ? 1 : 0;
    return n;
}

QString DevSim::Output() {
    m_output += m_process.readAllStandardOutput();
    return QString::fromLocal8Bit(m_output);
}
