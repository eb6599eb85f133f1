// SPDX-License-Identifier: Apache-2.0
#include "link/ThreadedComm.h"

#include "link/JoinedThread.h"

#include <QCoreApplication>
#include <QThread>

namespace waypatch {

// The port's end, in the port's thread: tells what the port hears to the control, and does what the
// control asks.
class ThreadedComm::Host : public QObject {
public:
    Host(std::unique_ptr<CSerialComm> comm, ThreadedComm* owner) : m_comm(std::move(comm)), m_owner(owner) {}

    void Serve() {
        if (!m_comm)
            return;
        m_comm->SetInputLen(0);
        m_comm->SetRThreshold(1);
        m_comm->OnComm = [this] { OnComm(); };
        // The port may have been lost while this call was still queued, before OnComm was set, so
        // its state is checked here once.
        if (!m_comm->GetPortOpen()) {
            Tell([lineError = m_comm->LastLineError()](ThreadedComm& owner) { owner.Lost(lineError); });
            return;
        }
        Forward(); // what came in before it was handed over
    }

    void Write(const QByteArray& bytes) {
        if (m_comm)
            m_comm->SetOutput(bytes);
    }

    void Settings(const QString& settings) {
        if (m_comm)
            m_comm->SetSettings(settings);
    }

    void WhenSent(int ms, int call) {
        if (!m_comm)
            return;
        m_comm->WhenSent(ms, [this, call](bool sent) {
            // The line error is read in the port's thread and travels as a copy, because the
            // control's thread must not touch m_comm.
            Tell([call, sent, lineError = m_comm->LastLineError()](ThreadedComm& owner) {
                owner.Sent(call, sent, lineError);
            });
        });
    }

    void ReadArrived() {
        if (m_comm)
            m_comm->ReadArrived(); // what it tells is queued here as it comes
    }

    // `drain`: wait, as a port being destroyed does, for what was written to leave first.
    void Close(bool drain) {
        if (m_comm && !drain)
            m_comm->SetPortOpen(false);
        // Destroys the port in its own thread. Calls that arrive later find m_comm null and
        // return.
        m_comm.reset();
    }

private:
    void OnComm() {
        if (m_comm->GetCommEvent() == kCommEventPortLost)
            Tell([lineError = m_comm->LastLineError()](ThreadedComm& owner) { owner.Lost(lineError); });
        else if (m_comm->GetCommEvent() == kCommEventReceive)
            Forward();
    }

    void Forward() {
        QByteArray bytes = m_comm->GetInput();
        if (!bytes.isEmpty())
            Tell([bytes = std::move(bytes)](ThreadedComm& owner) { owner.Received(bytes); });
    }

    // Queued to the control's thread. The control stops this thread's work before it goes, and
    // what is still queued then goes with it.
    template <typename Call> void Tell(Call call) {
        // The queued call captures the owner and not this host, so it does not depend on the host
        // still existing when it runs.
        ThreadedComm* owner = m_owner;
        QMetaObject::invokeMethod(
            &owner->m_here, [owner, call = std::move(call)] { call(*owner); }, Qt::QueuedConnection);
    }

    std::unique_ptr<CSerialComm> m_comm;
    ThreadedComm* m_owner;
};

ThreadedComm::ThreadedComm(std::unique_ptr<CSerialComm> comm, QThread* thread) : m_thread(thread) {
    // Read before `comm` is moved into the host; from then on only the port's thread uses it.
    m_name = comm ? comm->PortName() : QString();
    m_open = comm != nullptr;
    m_host = new Host(std::move(comm), this);
    m_host->moveToThread(thread);
    QObject::connect(thread, &QThread::finished, m_host, &QObject::deleteLater);
    Host* host = m_host;
    // Queued ahead of anything this control can send, so Serve runs before the first Write,
    // Settings or WhenSent.
    QMetaObject::invokeMethod(
        host, [host] { host->Serve(); }, Qt::QueuedConnection);
}

ThreadedComm::~ThreadedComm() {
    Shut(true);
}

void ThreadedComm::Shut(bool drain) {
    if (!m_host)
        return;
    Host* host = m_host;
    m_host = nullptr;
    if (!m_thread)
        return;
    QMetaObject::invokeMethod(
        host,
        [host, drain] {
            host->Close(drain);
            QThread::currentThread()->quit();
        },
        Qt::BlockingQueuedConnection);
    JoinThread(m_thread);
}

void ThreadedComm::SetPortOpen(bool open) {
    if (open)
        return;
    m_open = false;
    m_whenSent = nullptr;
    m_in.clear();
    Shut(false);
}

short ThreadedComm::GetInBufferCount() const {
    if (!m_open)
        return 0;
    // Without the cap, 40000 waiting bytes would turn into the negative count -25536.
    return short(std::min<qsizetype>(m_in.size(), 32767));
}

QByteArray ThreadedComm::GetInput() {
    if (!m_open)
        return {};
    QByteArray taken;
    // With a length of 4 and 10 bytes waiting, three calls return 4, 4 and 2 bytes. A length of 0
    // takes everything at once.
    if (m_inputLen > 0 && m_in.size() > m_inputLen) {
        taken = m_in.left(m_inputLen);
        m_in.remove(0, m_inputLen);
    } else {
        taken.swap(m_in);
    }
    return taken;
}

void ThreadedComm::SetSettings(const QString& settings) {
    if (Host* host = m_host)
        QMetaObject::invokeMethod(
            host, [host, settings] { host->Settings(settings); }, Qt::QueuedConnection);
}

void ThreadedComm::SetOutput(const QByteArray& bytes) {
    if (!m_open || bytes.isEmpty())
        return; // a port closed by a hang-up takes nothing, as the port itself
    Host* host = m_host;
    QMetaObject::invokeMethod(
        host, [host, bytes] { host->Write(bytes); }, Qt::QueuedConnection);
}

void ThreadedComm::WhenSent(int ms, std::function<void(bool)> done) {
    m_whenSent = nullptr;
    if (!m_open)
        return;
    m_whenSent = std::move(done);
    // An answer to call 1 that is still queued when call 2 starts carries the old number, and Sent
    // ignores it. The replaced callback is dropped without being called.
    const int call = ++m_sentCall;
    Host* host = m_host;
    QMetaObject::invokeMethod(
        host, [host, ms, call] { host->WhenSent(ms, call); }, Qt::QueuedConnection);
}

void ThreadedComm::ReadArrived() {
    Host* host = m_host;
    if (!m_open || !host)
        return;
    // The port's thread reads its port now; then what it has told, in the order told, is taken
    // here at once instead of at the next turn of this thread's event loop.
    QMetaObject::invokeMethod(
        host, [host] { host->ReadArrived(); }, Qt::BlockingQueuedConnection);
    QCoreApplication::sendPostedEvents(&m_here, QEvent::MetaCall);
}

void ThreadedComm::Received(const QByteArray& bytes) {
    if (!m_open)
        return;
    m_in += bytes;
    // Any positive threshold tells of each arrival, however few the bytes. At zero or below they
    // only collect in m_in until GetInput.
    if (m_threshold <= 0)
        return;
    m_event = kCommEventReceive;
    if (OnComm)
        OnComm();
}

void ThreadedComm::Lost(const QString& lineError) {
    if (!m_open)
        return;
    m_open = false;
    m_lineError = lineError;
    m_whenSent = nullptr;
    m_in.clear();
    m_event = kCommEventPortLost;
    if (OnComm)
        OnComm();
}

void ThreadedComm::Sent(int call, bool sent, const QString& lineError) {
    if (!m_open || call != m_sentCall || !m_whenSent)
        return;
    if (!sent)
        m_lineError = lineError;
    // Moved out before it is called, so that `done` may itself start another WhenSent without
    // replacing the function that is running.
    auto done = std::move(m_whenSent);
    m_whenSent = nullptr;
    done(sent);
}

} // namespace waypatch
