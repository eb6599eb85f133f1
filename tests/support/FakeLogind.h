// SPDX-License-Identifier: Apache-2.0
#pragma once
// A system bus of the test's own, with a fake logind on it (waypatch-fake-logind): a dbus-daemon
// on a socket in a temporary folder, DBUS_SYSTEM_BUS_ADDRESS pointing at it for the object's life.
// Qt connects to the system bus once per process, so a program that uses it starts this before
// anything asks the bus. Linux only.

#include <QByteArray>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>

#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

class FakeLogind {
public:
    FakeLogind()
        : m_oldAddress(qgetenv("DBUS_SYSTEM_BUS_ADDRESS")),
          m_wasSet(qEnvironmentVariableIsSet("DBUS_SYSTEM_BUS_ADDRESS")) {}
    ~FakeLogind() {
        for (QProcess* process : {&m_logind, &m_bus}) {
            process->kill();
            process->waitForFinished(2000);
        }
        if (m_wasSet)
            qputenv("DBUS_SYSTEM_BUS_ADDRESS", m_oldAddress);
        else
            qunsetenv("DBUS_SYSTEM_BUS_ADDRESS");
    }
    FakeLogind(const FakeLogind&) = delete;
    FakeLogind& operator=(const FakeLogind&) = delete;

    // The bus is up, the logind owns its name, and the variable is set; else Error() says why.
    bool Start() {
        const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        if (daemon.isEmpty())
            return Fail("dbus-daemon is needed (scripts/setup.sh installs it)");
        const QString config = m_dir.filePath(QStringLiteral("bus.conf"));
        QFile file(config);
        if (!file.open(QIODevice::WriteOnly))
            return Fail("cannot write the bus's configuration");
        file.write("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                   " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n<busconfig>\n"
                   "  <listen>unix:path=" +
                   m_dir.filePath(QStringLiteral("bus")).toUtf8() +
                   "</listen>\n  <auth>EXTERNAL</auth>\n"
                   "  <policy context=\"default\">\n"
                   "    <allow user=\"*\"/>\n    <allow own=\"*\"/>\n"
                   "    <allow send_destination=\"*\"/>\n    <allow receive_sender=\"*\"/>\n"
                   "  </policy>\n</busconfig>\n");
        file.close();
        for (QProcess* process : {&m_bus, &m_logind}) {
            // Not left behind by a test that crashes: the kernel ends both with it.
            const pid_t parent = ::getpid();
            process->setChildProcessModifier([parent] {
                ::prctl(PR_SET_PDEATHSIG, SIGKILL);
                if (::getppid() != parent)
                    ::_exit(1);
            });
        }
        m_bus.start(daemon, {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"),
                             QStringLiteral("--nopidfile"), QStringLiteral("--print-address")});
        if (!m_bus.waitForStarted(5000))
            return Fail("dbus-daemon did not start");
        QByteArray address;
        const QDeadlineTimer deadline(10000);
        while (!address.endsWith('\n') && !deadline.hasExpired()) {
            m_bus.waitForReadyRead(100);
            address += m_bus.readAllStandardOutput();
        }
        address = address.trimmed();
        if (address.isEmpty())
            return Fail("dbus-daemon told no address: " + m_bus.readAllStandardError());
        m_logind.start(QStringLiteral(WAYPATCH_FAKE_LOGIND), {QString::fromUtf8(address)});
        if (!WaitFor("ready", 10000))
            return Fail("the fake logind did not start: " + m_logind.readAllStandardError());
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", address);
        return true;
    }
    const QByteArray& Error() const { return m_error; }

    // Every line the logind printed so far.
    QStringList Lines() {
        while (m_logind.waitForReadyRead(0)) {
        }
        m_output += m_logind.readAllStandardOutput();
        return QString::fromUtf8(m_output).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    // The Inhibit calls so far: "WHAT|WHO|WHY|MODE", in order.
    QStringList Inhibits() {
        QStringList calls;
        for (const QString& line : Lines()) {
            if (line.startsWith(QLatin1String("inhibit ")))
                calls << line.section(QLatin1Char(' '), 2);
        }
        return calls;
    }
    // Waits until a line `line` has been printed, at most `ms` (no event loop runs).
    bool WaitFor(const QString& line, int ms) {
        const QDeadlineTimer deadline(ms);
        while (!Lines().contains(line)) {
            if (deadline.hasExpired())
                return false;
            m_logind.waitForReadyRead(20);
        }
        return true;
    }

private:
    bool Fail(const QByteArray& why) {
        m_error = why;
        return false;
    }

    QByteArray m_oldAddress;
    bool m_wasSet;
    QTemporaryDir m_dir;
    QProcess m_bus;
    QProcess m_logind;
    QByteArray m_output;
    QByteArray m_error;
};
