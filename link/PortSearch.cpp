// SPDX-License-Identifier: Apache-2.0
#include "link/PortSearch.h"

#include "link/JoinedThread.h"
#include "link/ThreadedComm.h"

#include <QCoreApplication>
#include <QMutex>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <utility>

namespace waypatch {

namespace {

QMutex g_makerLock;
SearchPortMaker g_maker;

std::unique_ptr<CSerialComm> MakePort(const QString& path) {
    SearchPortMaker maker;
    {
        QMutexLocker lock(&g_makerLock);
        maker = g_maker;
    }
    if (maker)
        return maker(path);
    return std::make_unique<CSerialComm>([path] { return QStringList{path}; });
}

// The search's threads end, and are deleted (which waits until they have ended whole), by
// themselves once told to; a program that ends right after a search has not yet deleted them (its
// event loop is gone). They are joined (they only close their port) and deleted as the
// application goes, before main() returns; one still in a slow open is left to the process's end.
QMutex g_threadsLock;
QList<QPointer<JoinedThread>> g_threads;

void EndSearchThreads() {
    QList<QPointer<JoinedThread>> threads;
    {
        QMutexLocker lock(&g_threadsLock);
        threads.swap(g_threads);
    }
    for (const QPointer<JoinedThread>& thread : threads) {
        if (thread && thread->Join(2000))
            delete thread.data();
    }
}

void KeepSearchThread(JoinedThread* thread) {
    QMutexLocker lock(&g_threadsLock);
    static bool routineAdded = false;
    if (!std::exchange(routineAdded, true))
        qAddPostRoutine(EndSearchThreads);
    g_threads.removeIf([](const QPointer<JoinedThread>& gone) { return gone.isNull(); });
    g_threads << thread;
}

} // namespace

void SetSearchPortMaker(SearchPortMaker maker) {
    QMutexLocker lock(&g_makerLock);
    g_maker = std::move(maker);
}

// One port, in a thread of its own: opened, asked once, and then either closed or handed over.
class SearchWorker : public QObject {
    Q_OBJECT
public:
    SearchWorker(int index, QString path, const VersionBytes& offered)
        : m_index(index), m_path(std::move(path)), m_offered(offered) {}
    ~SearchWorker() override { Close(); }

    std::atomic<bool> cancelled{false};

    void Run() {
        m_comm = MakePort(m_path);
        try {
            m_comm->SetCommPort(1);
            m_comm->SetPortOpen(true);
        } catch (const CommError& error) {
            m_comm.reset();
            emit failed(m_index, int(error.kind()), error.device());
            return;
        }
        if (cancelled) {
            Close(); // the search ended while this port was opening: nothing goes out on it
            return;
        }
        SetUpLineForProbe(*m_comm);
        m_comm->OnComm = [this] { OnComm(); };
        m_probe = std::make_unique<VersionProbe>(*m_comm, m_offered);
        m_probe->Ask();
        emit opened(m_index, m_comm->PortName());
    }

    void Close() {
        m_probe.reset();
        m_comm.reset();
    }

    // The probe wait is over: what has reached the port by now is read, and the verdict it gives
    // (Silent when none) is told at once.
    int ReadArrived() {
        if (m_comm && m_probe && !m_decided)
            m_comm->ReadArrived();
        return int(m_verdict);
    }

    // Gives the open port up: from now on it is used through a ThreadedComm, or by a run that
    // comes to this thread, and this thread stays its home until it is told to quit. None when the port went away
    // meanwhile; this thread then ends.
    CSerialComm* Hand() {
        m_probe.reset();
        if (!m_comm || !m_comm->GetPortOpen()) {
            m_comm.reset();
            QThread::currentThread()->quit();
            return nullptr;
        }
        m_comm->OnComm = nullptr;
        return m_comm.release();
    }

signals:
    void opened(int index, QString device);
    void failed(int index, int kind, QString device);
    void verdict(int index, int state);

private:
    void OnComm() {
        if (!m_comm || !m_probe || m_decided)
            return;
        if (m_comm->GetCommEvent() == CMSComm::kCommEventPortLost) {
            Decided(PortSearch::Port::State::Lost);
            return;
        }
        if (m_comm->GetCommEvent() != CMSComm::kCommEventReceive)
            return;
        if (m_probe->Read())
            Decided(PortSearch::Port::State::Answered);
        else if (m_probe->Rejected())
            Decided(PortSearch::Port::State::NotDevice);
    }

    void Decided(PortSearch::Port::State state) {
        m_decided = true;
        m_verdict = state;
        emit verdict(m_index, int(state));
    }

    int m_index;
    QString m_path;
    VersionBytes m_offered;
    std::unique_ptr<CSerialComm> m_comm;
    std::unique_ptr<VersionProbe> m_probe;
    bool m_decided = false;
    PortSearch::Port::State m_verdict = PortSearch::Port::State::Silent;
};

PortSearch::PortSearch(const QStringList& paths, const VersionBytes& offered, int waitMs, QObject* parent)
    : QObject(parent), m_offered(offered), m_waitMs(waitMs) {
    for (const QString& path : paths) {
        Port port;
        port.path = path;
        port.device = path;
        m_ports << port;
    }
    m_timer = new QTimer(this);
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, &PortSearch::Evaluate);
}

PortSearch::~PortSearch() {
    Cancel();
    DropWinner();
}

std::unique_ptr<CMSComm> PortSearch::TakeWinner() {
    FoundPort found = TakeWinnerPort();
    if (!found.comm)
        return nullptr;
    return std::make_unique<ThreadedComm>(std::move(found.comm), found.thread);
}

PortSearch::FoundPort PortSearch::TakeWinnerPort() {
    FoundPort found;
    if (!m_winnerComm)
        return found;
    found.comm.reset(std::exchange(m_winnerComm, nullptr));
    found.thread = std::exchange(m_winnerWorker, nullptr)->thread();
    return found;
}

void PortSearch::DropWinner() {
    CSerialComm* comm = std::exchange(m_winnerComm, nullptr);
    QObject* worker = std::exchange(m_winnerWorker, nullptr);
    if (!comm)
        return;
    QMetaObject::invokeMethod(worker, [comm] {
        delete comm;
        QThread::currentThread()->quit();
    });
}

void PortSearch::Start() {
    m_clock.start();
    m_running = true;
    for (int i = 0; i < m_ports.size(); ++i) {
        auto* thread = new JoinedThread(QStringLiteral("search ") + m_ports[i].path);
        // Its deferred delete goes to the application's thread, which outlives a search made in
        // a run's thread (the run may have gone on to another thread, and this one ended).
        if (QCoreApplication* app = QCoreApplication::instance())
            thread->moveToThread(app->thread());
        auto* worker = new SearchWorker(i, m_ports[i].path, m_offered);
        worker->moveToThread(thread);
        // A port that takes seconds to open keeps its thread until the open returns; the thread and
        // its worker then go by themselves, whether the search is still there or not.
        connect(thread, &QThread::finished, worker, &QObject::deleteLater);
        connect(thread, &QThread::finished, thread, &QObject::deleteLater);
        KeepSearchThread(thread);
        connect(worker, &SearchWorker::opened, this, &PortSearch::OnOpened);
        connect(worker, &SearchWorker::failed, this,
                [this](int index, int kind, const QString& device) { OnFailed(index, CommError::Kind(kind), device); });
        connect(worker, &SearchWorker::verdict, this,
                [this](int index, int state) { OnVerdict(index, Port::State(state)); });
        m_workers << worker;
        thread->start();
        QMetaObject::invokeMethod(worker, [worker] { worker->Run(); });
    }
    Evaluate(); // an empty list ends at once
}

void PortSearch::Cancel() {
    m_running = false;
    m_timer->stop();
    CloseAll();
    if (m_deciding)
        DropWinner(); // cancelled before it was told: the port closes
    m_deciding = false;
}

void PortSearch::CloseAll() {
    for (QObject*& object : m_workers) {
        auto* worker = static_cast<SearchWorker*>(object);
        if (!worker)
            continue;
        worker->cancelled = true;
        QMetaObject::invokeMethod(worker, [worker] {
            worker->Close();
            QThread::currentThread()->quit();
        });
        object = nullptr; // gone once its thread ends
    }
}

void PortSearch::OnOpened(int index, const QString& device) {
    if (!m_running)
        return;
    Port& port = m_ports[index];
    port.state = Port::State::Asked;
    port.device = device;
    port.askedAtMs = m_clock.elapsed();
    if (!m_toldOpened) {
        m_toldOpened = true;
        emit firstOpened();
    }
    Evaluate();
}

void PortSearch::OnFailed(int index, CommError::Kind kind, const QString& device) {
    if (!m_running)
        return;
    Port& port = m_ports[index];
    port.state = Port::State::Failed;
    port.failure = kind;
    port.device = device;
    Evaluate();
}

void PortSearch::OnVerdict(int index, Port::State state) {
    if (!m_running)
        return;
    Port& port = m_ports[index];
    if (port.state != Port::State::Asked)
        return; // told silent already
    port.state = state;
    if (state == Port::State::Answered && m_firstAnswerMs < 0)
        m_firstAnswerMs = m_clock.elapsed();
    Evaluate();
}

// A thread held up for a while (a busy PC) may see a port's wait end before the verdict its port's
// thread has queued, or before that thread has read a reply that came in time. So the port's thread
// reads its port once more, and its verdict is taken from it at once.
PortSearch::Port::State PortSearch::LastWord(int index) {
    auto* worker = static_cast<SearchWorker*>(m_workers.value(index));
    int heard = int(Port::State::Silent);
    if (worker)
        QMetaObject::invokeMethod(
            worker, [worker, &heard] { heard = worker->ReadArrived(); }, Qt::BlockingQueuedConnection);
    const auto state = Port::State(heard);
    if (state == Port::State::Answered && m_firstAnswerMs < 0)
        m_firstAnswerMs = m_clock.elapsed();
    return state;
}

bool PortSearch::Concluded(const Port& port) const {
    return port.state != Port::State::Opening && port.state != Port::State::Asked;
}

void PortSearch::Evaluate() {
    if (!m_running || m_deciding)
        return;
    const qint64 now = m_clock.elapsed();
    qint64 next = -1;
    const auto soonest = [&next](qint64 at) { next = next < 0 ? at : std::min(next, at); };
    for (int i = 0; i < m_ports.size(); ++i) {
        Port& port = m_ports[i];
        if (port.state != Port::State::Asked)
            continue;
        if (now >= port.askedAtMs + m_waitMs)
            port.state = LastWord(i);
        else
            soonest(port.askedAtMs + m_waitMs);
    }
    const auto answered = std::find_if(m_ports.cbegin(), m_ports.cend(),
                                       [](const Port& port) { return port.state == Port::State::Answered; });
    if (answered != m_ports.cend()) {
        const bool lowerSettled =
            std::all_of(m_ports.cbegin(), answered, [this](const Port& port) { return Concluded(port); });
        if (lowerSettled || now >= m_firstAnswerMs + m_graceMs) {
            Decide(int(answered - m_ports.cbegin()));
            return;
        }
        soonest(m_firstAnswerMs + m_graceMs);
    } else if (std::all_of(m_ports.cbegin(), m_ports.cend(), [this](const Port& port) { return Concluded(port); })) {
        CloseAll();
        End();
        return;
    }
    if (next >= 0)
        m_timer->start(int(std::max<qint64>(0, next - now)));
    else
        m_timer->stop();
}

void PortSearch::Decide(int winner) {
    m_deciding = true;
    m_winner = winner;
    m_timer->stop();
    auto* worker = static_cast<SearchWorker*>(m_workers[winner]);
    m_workers[winner] = nullptr;
    CloseAll(); // the others: nothing more goes out on them
    // Taken at once (its thread does nothing else by now), so that a search cancelled or destroyed
    // from here on still holds the port and closes it.
    CSerialComm* comm = nullptr;
    QMetaObject::invokeMethod(
        worker, [worker, &comm] { comm = worker->Hand(); }, Qt::BlockingQueuedConnection);
    if (comm) {
        m_winnerComm = comm;
        m_winnerWorker = worker;
    } else {
        m_ports[winner].state = Port::State::Lost; // gone between its answer and the hand-over
        m_winner = -1;
    }
    // Told from the event loop, as every other end: the caller may be inside one of its own calls.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (m_running && m_deciding)
                End();
        },
        Qt::QueuedConnection);
}

void PortSearch::End() {
    m_running = false;
    m_deciding = false;
    emit ended();
}

} // namespace waypatch

#include "PortSearch.moc"
