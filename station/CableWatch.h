// SPDX-License-Identifier: Apache-2.0
#pragma once
// A cable's far end, asked again and again whether a device is there.
//
// In a shop the cables stay in the hub all day; only the device at the far end comes and goes, so
// the port existing says nothing. A device is there when it answers the version query. The watch
// keeps its port open while it asks (opening toggles DTR and RTS on many adapters, which some
// devices take for a reset), and lives in a thread of its own: opening a port can take seconds
// (Bluetooth links on Windows), and that must hold up neither the window nor the other cables.

#include "link/VersionProbe.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <memory>

class QTimer;

namespace waypatch {

class CSerialComm;
class JoinedThread;

// Lives in its watcher's thread; everything here is called there.
class CableWatch : public QObject {
    Q_OBJECT
public:
    CableWatch(QString path, int askMs);
    ~CableWatch() override;

    // Opens the port (again, until it opens) and asks every askMs, offering `offered`.
    void Listen(waypatch::VersionBytes offered);
    // Closes the port and stops asking; rested() once it is closed.
    void Rest();

signals:
    // A version reply came: a device is there.
    void answered(QByteArray version);
    // An ask went by without a version reply.
    void silent();
    // The port would not open, or went away: asking has stopped, the port is closed.
    void lost();
    void rested();

private:
    void Tick();
    void Lost();
    void OnComm();
    void Close();

    QString m_path;
    int m_askMs;
    VersionBytes m_offered{};
    std::unique_ptr<CSerialComm> m_comm;
    std::unique_ptr<VersionProbe> m_probe;
    QTimer* m_timer = nullptr;
    bool m_answered = false; // since the last ask
};

// Owns a CableWatch and its thread; used from the station's thread.
class CableWatcher : public QObject {
    Q_OBJECT
public:
    CableWatcher(const QString& path, int askMs, QObject* parent = nullptr);
    ~CableWatcher() override;

    void Listen(const VersionBytes& offered);
    void Rest();
    // Closes the port and ends the thread without waiting for either (its port went away);
    // retired() once the thread has ended. Nothing else may be asked of it after.
    void Retire();
    bool Listening() const { return m_listening; }
    // The port may be open in the watcher's thread: listening, or resting and not yet closed.
    bool Holding() const { return m_holding; }

signals:
    void answered(QByteArray version);
    void silent();
    void lost();
    void rested();
    void retired();

private:
    std::unique_ptr<JoinedThread> m_thread;
    CableWatch* m_watch = nullptr;
    bool m_listening = false;
    bool m_holding = false;
    int m_generation = 0; // answers of a listening that has since rested are old news
    int m_heardGeneration = 0;
};

} // namespace waypatch
