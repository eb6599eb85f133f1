// SPDX-License-Identifier: Apache-2.0
// The windows as processes, ended as a logout or a shutdown ends them (SIGTERM, SIGHUP; SIGINT from
// a terminal): the station window stops its runs as its close box's "yes" does, each recorded as
// interrupted, and every window exits 128 + the signal's number, as the command does.

#include "DevSim.h"
#include "PackageFile.h"
#include "WaitUntil.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>

namespace {

// A window of waypatch as a process on the offscreen platform.
class Window {
public:
    explicit Window(const QStringList& args) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.remove(QStringLiteral("WAYPATCH_PORTS"));
        // What the window remembers (the package chosen, its folder) goes into a home of the
        // test's own, not into the settings of whoever runs the tests.
        for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"})
            env.insert(QString::fromLatin1(name), m_home.filePath(QString::fromLatin1(name)));
        m_process.setProcessEnvironment(env);
        m_process.setProcessChannelMode(QProcess::ForwardedChannels);
        m_process.start(QStringLiteral(WAYPATCH_APP), args);
        m_process.waitForStarted(5000);
    }
    ~Window() {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
    void Signal(int signal) { ::kill(pid_t(m_process.processId()), signal); }
    // The exit status, or -1 when it did not end by itself within `ms` (or was killed).
    int Exit(int ms) {
        if (!m_process.waitForFinished(ms) || m_process.exitStatus() != QProcess::NormalExit)
            return -1;
        return m_process.exitCode();
    }

private:
    QTemporaryDir m_home;
    QProcess m_process;
};

QStringList Outcomes(const QString& record) {
    QFile file(record);
    QStringList outcomes;
    if (!file.open(QIODevice::ReadOnly))
        return outcomes;
    while (!file.atEnd())
        outcomes << QJsonDocument::fromJson(file.readLine()).object()[QStringLiteral("outcome")].toString();
    return outcomes;
}

const struct {
    const char* name;
    int signal;
    int exit;
} kSignals[] = {{"SIGTERM", SIGTERM, 143}, {"SIGINT", SIGINT, 130}, {"SIGHUP", SIGHUP, 129}};

} // namespace

TEST(WindowSignals, TheStationWindowRecordsItsRunsInterruptedAndExits128PlusTheSignal) {
    PackageFolder packages;
    const QString package = packages.Write(64, 256 * 200);
    for (const auto& c : kSignals) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString record = dir.filePath(QStringLiteral("record.jsonl"));
        DevSim first({"--paced-sleep"});
        DevSim second({"--paced-sleep"});
        ASSERT_FALSE(first.Path().isEmpty());
        ASSERT_FALSE(second.Path().isEmpty());
        Window window({QStringLiteral("--station"), package, QStringLiteral("--auto"), QStringLiteral("--record"),
                       record, QStringLiteral("-p"), first.Path(), QStringLiteral("-p"), second.Path()});
        // Both devices are taking GPS data: two runs under way at once.
        ASSERT_TRUE(WaitUntil([&] { return first.CountLog("gps ") > 2 && second.CountLog("gps ") > 2; }, 20000));
        window.Signal(c.signal);
        EXPECT_EQ(window.Exit(10000), c.exit);
        EXPECT_EQ(Outcomes(record), QStringList({QStringLiteral("interrupted"), QStringLiteral("interrupted")}));
        EXPECT_EQ(first.CountLog("finish"), 0);
        EXPECT_EQ(second.CountLog("finish"), 0);
    }
}

TEST(WindowSignals, IdleWindowsExit128PlusTheSignal) {
    PackageFolder packages;
    const QString package = packages.Write(64, 256);
    for (const auto& c : kSignals) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        for (const QStringList& args :
             {QStringList{package}, QStringList{QStringLiteral("--station"), package, QStringLiteral("--record"),
                                                dir.filePath(QStringLiteral("idle.jsonl")), QStringLiteral("-p"),
                                                dir.filePath(QStringLiteral("none"))}}) {
            SCOPED_TRACE(args.first().toStdString());
            Window window(args);
            QThread::msleep(1000); // up and waiting
            window.Signal(c.signal);
            EXPECT_EQ(window.Exit(10000), c.exit);
        }
    }
}
