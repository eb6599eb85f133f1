// SPDX-License-Identifier: Apache-2.0
#include "station/CableWatch.h"

#include "link/JoinedThread.h"
#include "link/SerialComm.h"

#include <QThread>
#include <QTimer>

namespace waypatch {

CableWatch::CableWatch(QString path, int askMs) : m_path(std::move(path)), m_askMs(askMs) {}

CableWatch::~CableWatch() {
    Close();
}

void CableWatch::Listen(VersionBytes offered) {
    m_offered = offered;
    // Listening again on a port still open (another package chosen): the same port, a new offer.
    if (m_comm && m_comm->GetPortOpen())
        m_probe = std::make_unique<VersionProbe>(*m_comm, m_offered);
    else
        Close();
    if (!m_timer) {
        m_timer = new QTimer(this);
        m_timer->setInterval(m_askMs);
        connect(m_timer, &QTimer::timeout, this, &CableWatch::Tick);
    }
    m_answered = true; // no silence to report before the first ask
    m_timer->start();
    Tick();
}

void CableWatch::Rest() {
    if (m_timer)
        m_timer->stop();
    Close();
    emit rested();
}

void CableWatch::Close() {
    m_probe.reset();
    m_comm.reset(); // closes the port
}

void CableWatch::Tick() {
    if (!m_answered)
        emit silent();
    m_answered = false;
    if (!m_comm || !m_comm->GetPortOpen()) {
        m_probe.reset();
        m_comm = std::make_unique<CSerialComm>([path = m_path] { return QStringList{path}; });
        try {
            m_comm->SetCommPort(1);
            m_comm->SetPortOpen(true);
        } catch (const CommError&) {
            // Gone, held by another program, or no right to it. Whoever listens decides when to try
            // again: the path may lead to another device by then, which must settle first.
            m_comm.reset();
            Lost();
            return;
        }
        SetUpLineForProbe(*m_comm);
        m_comm->OnComm = [this] { OnComm(); };
        m_probe = std::make_unique<VersionProbe>(*m_comm, m_offered);
    }
    m_probe->Ask();
}

void CableWatch::Lost() {
    if (m_timer)
        m_timer->stop();
    emit lost();
}

void CableWatch::OnComm() {
    if (!m_comm || !m_probe)
        return;
    if (m_comm->GetCommEvent() == CMSComm::kCommEventPortLost) {
        // Closed already. Not opened again from here: see Tick.
        QTimer::singleShot(0, this, [this] {
            Close();
            Lost();
        });
        return;
    }
    if (m_comm->GetCommEvent() != CMSComm::kCommEventReceive)
        return;
    if (const auto version = m_probe->Read(); version && !m_answered) {
        m_answered = true;
        emit answered(QByteArray(reinterpret_cast<const char*>(version->data()), int(version->size())));
    }
}

CableWatcher::CableWatcher(const QString& path, int askMs, QObject* parent)
    : QObject(parent), m_thread(std::make_unique<JoinedThread>(QStringLiteral("cable ") + path)),
      m_watch(new CableWatch(path, askMs)) {
    m_watch->moveToThread(m_thread.get());
    // Answers are told with the listening they belong to; one that crossed a Rest is dropped.
    connect(m_watch, &CableWatch::answered, this, [this](const QByteArray& version) {
        if (m_listening && m_heardGeneration == m_generation)
            emit answered(version);
    });
    connect(m_watch, &CableWatch::silent, this, [this] {
        if (m_listening && m_heardGeneration == m_generation)
            emit silent();
    });
    connect(m_watch, &CableWatch::lost, this, [this] {
        if (!m_listening || m_heardGeneration != m_generation)
            return;
        m_listening = false;
        m_holding = false;
        emit lost();
    });
    connect(m_watch, &CableWatch::rested, this, [this] {
        if (m_listening)
            return; // listening again since
        m_holding = false;
        emit rested();
    });
    m_thread->start();
}

CableWatcher::~CableWatcher() {
    // The watch and its port go in their own thread, then the thread.
    if (m_watch)
        QMetaObject::invokeMethod(
            m_watch, [watch = m_watch] { delete watch; }, Qt::BlockingQueuedConnection);
    m_thread->Join();
}

void CableWatcher::Retire() {
    m_listening = false;
    m_holding = false;
    ++m_generation;
    connect(m_thread.get(), &QThread::finished, this, &CableWatcher::retired);
    // The thread ends once the watch has closed its port, however long that takes.
    QMetaObject::invokeMethod(m_watch, [watch = m_watch] {
        delete watch;
        QThread::currentThread()->quit();
    });
    m_watch = nullptr;
}

void CableWatcher::Listen(const VersionBytes& offered) {
    m_listening = true;
    m_holding = true;
    const int generation = ++m_generation;
    QMetaObject::invokeMethod(m_watch, [this, offered, generation] {
        m_watch->Listen(offered);
        // Runs in the watch's thread: the answers that follow belong to this listening.
        QMetaObject::invokeMethod(this, [this, generation] { m_heardGeneration = generation; });
    });
}

void CableWatcher::Rest() {
    if (!m_holding)
        return;
    m_listening = false;
    ++m_generation;
    QMetaObject::invokeMethod(m_watch, [watch = m_watch] { watch->Rest(); });
}

} // namespace waypatch
