// SPDX-License-Identifier: Apache-2.0
#pragma once
// Looks for the device on every port at once.
//
// Each port is opened in a thread of its own, so a port that takes seconds to open (a Bluetooth
// link on Windows) holds up neither the caller's thread nor the other ports. The version query goes
// out on each port as soon as it is open, and the silent ones are waited for together: one probe
// wait in all, counted on each port from its own query.
//
// When a device answers, the ports ordered before it are given a short grace to answer too; the
// lowest-ordered port that answered wins, so with two devices attached the lower port is the one,
// as when the ports are asked one after another. The winner's port is handed over open, with its
// version reply read, and stays in the thread that opened it: the caller either uses it from its
// own thread (TakeWinner) or goes to the port's thread and uses it there (TakeWinnerPort). Every
// other port is closed and nothing more is sent to it.

#include "link/SerialComm.h"
#include "link/VersionProbe.h"

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class QThread;
class QTimer;

namespace waypatch {

// Makes the (closed) port for one path, in the thread that will open it. Tests make ports that
// take seconds to open.
using SearchPortMaker = std::function<std::unique_ptr<CSerialComm>(const QString& path)>;

// What the search does when nobody says otherwise: the real serial port. Tests replace it for a
// whole process (a window they cannot reach into); an empty maker restores the real one.
void SetSearchPortMaker(SearchPortMaker maker);

class PortSearch : public QObject {
    Q_OBJECT
public:
    static constexpr int kGraceMs = 150;

    struct Port {
        enum class State {
            Opening,   // its open has not returned yet
            Asked,     // open, the query sent, no answer yet
            Failed,    // would not open (see `failure`)
            Answered,  // a version reply came
            NotDevice, // something that is no version reply came
            Silent,    // the probe wait went by without a reply
            Lost,      // the port went away while it was asked
        };
        QString path;   // as the list gives it; empty: this number has no port
        QString device; // the system's name of the port, where it told one
        State state = State::Opening;
        CommError::Kind failure = CommError::Kind::Other;
        qint64 askedAtMs = -1; // since the search started
    };

    // `paths`: the ports in the order they are asked (COM1 first). `waitMs`: the probe wait.
    PortSearch(const QStringList& paths, const VersionBytes& offered, int waitMs, QObject* parent = nullptr);
    ~PortSearch() override;

    // The grace for lower ports, kGraceMs unless told otherwise before Start(). Tests lengthen it,
    // so that a busy machine never ends it before the lower port's answer they sent is heard.
    void SetGraceMs(int ms) { m_graceMs = ms; }
    // Opens every port and asks it. ended() follows once, unless Cancel() comes first.
    void Start();
    // Stops the search: every port is closed in its thread, nothing more is told.
    void Cancel();

    const QList<Port>& Ports() const { return m_ports; }
    // Index of the port the device answered on, -1 when none did (valid after ended()).
    int Winner() const { return m_winner; }
    // The winner's port, open, its version reply read, used from this object's thread (the port
    // itself stays in the thread that opened it).
    std::unique_ptr<CMSComm> TakeWinner();
    // The winner's port itself, to be used in `thread` only, where it was opened: whoever takes it
    // goes there. The thread runs its event loop until it is told to quit; it ends, and is
    // deleted, by itself after that.
    struct FoundPort {
        std::unique_ptr<CSerialComm> comm;
        QThread* thread = nullptr;
    };
    FoundPort TakeWinnerPort();
    bool Running() const { return m_running; }

signals:
    // The first port is open and asked.
    void firstOpened();
    void ended();

private:
    struct Worker;
    void OnOpened(int index, const QString& device);
    void OnFailed(int index, CommError::Kind kind, const QString& device);
    void OnVerdict(int index, Port::State state);
    void Evaluate();
    Port::State LastWord(int index);
    void Decide(int winner);
    void End();
    void CloseAll();
    bool Concluded(const Port& port) const;
    // Closes a winner nobody took, in its thread, and ends that thread.
    void DropWinner();

    QList<Port> m_ports;
    QList<QObject*> m_workers; // living in their threads
    VersionBytes m_offered;
    int m_waitMs;
    int m_graceMs = kGraceMs;
    QElapsedTimer m_clock;
    QTimer* m_timer = nullptr;
    qint64 m_firstAnswerMs = -1;
    int m_winner = -1;
    bool m_running = false;
    bool m_deciding = false;
    bool m_toldOpened = false;
    // The winner's port while nobody has taken it, and the worker in its thread.
    CSerialComm* m_winnerComm = nullptr;
    QObject* m_winnerWorker = nullptr;
};

} // namespace waypatch
