#pragma once
// The simulated device (waypatch-devsim) on a pseudo-terminal, for tests and screenshots that run
// the window against a device. COM1 of the program is mapped to it through WAYPATCH_PORTS.

#include <QProcess>
#include <QString>
#include <QStringList>

class DeviceSim {
public:
    DeviceSim() = default;
    DeviceSim(const DeviceSim&) = delete;
    DeviceSim& operator=(const DeviceSim&) = delete;
    ~DeviceSim();

    // Starts the simulator with these options and waits for the path of its terminal.
    bool Start(const QStringList& options);
    // Points COM1 at the simulator.
    void MapAsCom1() const;
    const QString& Path() const { return m_strPath; }
    QProcess& Process() { return m_process; }
    // Everything the simulator printed after the path, so far.
    QString Output();

private:
    QProcess m_process;
    QString m_strPath;
    QByteArray m_output;
};
