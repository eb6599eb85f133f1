// SPDX-License-Identifier: Apache-2.0
#pragma once
// waypatch-devsim as a child process: started with the given options, its terminal path read from
// its first line, its outputs (program image, GPS image, frame log) in a folder of its own.

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

class DevSim {
public:
    // `program` is the simulator to start; empty means the one built with the tests.
    explicit DevSim(const QStringList& options = {}, const QString& program = QString());
    ~DevSim();
    DevSim(const DevSim&) = delete;
    DevSim& operator=(const DevSim&) = delete;

    // Empty when the simulator did not start.
    QString Path() const { return m_path; }
    QProcess& Process() { return m_process; }

    // Waits for the simulator to exit by itself (--exit-after-finish, --hangup-at); its exit code
    // or -1 when it is still running after `ms`.
    int WaitForExit(int ms);
    // With --cable: a device attached at the far end, or taken off.
    void Attach() { Command("attach"); }
    void Detach() { Command("detach"); }
    // Asks it to stop (SIGTERM) so it writes its outputs; returns its exit code.
    int Stop();

    QByteArray ProgramImage() const;
    QByteArray GpsImage() const;
    QStringList Log() const;
    // Log lines that start with `prefix` (e.g. "gps index=1 ").
    int CountLog(const QString& prefix) const;
    // Everything the simulator printed after its path, so far.
    QString Output();

private:
    void Command(const char* line);

    QTemporaryDir m_dir;
    QProcess m_process;
    QString m_path;
    QByteArray m_output;
};
