#include "DevSimProcess.h"

#include <QFile>

namespace {
QByteArray ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
} // namespace

DevSimProcess::DevSimProcess(const QStringList& options) {
    QStringList args = options;
    args << QStringLiteral("--program-out") << m_dir.filePath(QStringLiteral("program.bin"))
         << QStringLiteral("--gps-out") << m_dir.filePath(QStringLiteral("gps.bin")) << QStringLiteral("--log")
         << m_dir.filePath(QStringLiteral("frames.log"));
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(QStringLiteral(WAYPATCH_DEVSIM), args);
    if (!m_process.waitForStarted(5000))
        return;
    while (!m_process.canReadLine() && m_process.waitForReadyRead(5000)) {
    }
    m_strPath = QString::fromLocal8Bit(m_process.readLine()).trimmed();
}

DevSimProcess::~DevSimProcess() {
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(2000);
    }
}

int DevSimProcess::WaitForExit(int ms) {
    if (m_process.state() != QProcess::NotRunning && !m_process.waitForFinished(ms))
        return -1;
    return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
}

int DevSimProcess::Stop() {
    if (m_process.state() != QProcess::NotRunning)
        m_process.terminate();
    return WaitForExit(5000);
}

QByteArray DevSimProcess::ProgramImage() const {
    return ReadAll(m_dir.filePath(QStringLiteral("program.bin")));
}

QByteArray DevSimProcess::GpsImage() const {
    return ReadAll(m_dir.filePath(QStringLiteral("gps.bin")));
}

QStringList DevSimProcess::Log() const {
    return QString::fromUtf8(ReadAll(m_dir.filePath(QStringLiteral("frames.log")))).split('\n', Qt::SkipEmptyParts);
}

int DevSimProcess::CountLog(const QString& prefix) const {
    int n = 0;
    for (const QString& line : Log())
        n += line.startsWith(prefix) ? 1 : 0;
    return n;
}
