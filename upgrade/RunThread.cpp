// SPDX-License-Identifier: Apache-2.0
#include "upgrade/RunThread.h"

#include <QCoreApplication>
#include <QThread>

#include <type_traits>

namespace waypatch {

// The run's listener, in the run's thread: every event goes on to the caller's listener, queued to
// the caller's thread with copies of what it carries. Events still queued when the RunThread goes
// go with it.
class RunThread::Relay : public RunListener {
public:
    explicit Relay(RunThread& owner) : m_owner(owner) {}

    void Text(const QString& line, TextKind kind) override {
        Tell([line, kind](RunListener& listener) { listener.Text(line, kind); });
    }
    void PortTried(const PortAttempt& attempt) override {
        Tell([attempt](RunListener& listener) { listener.PortTried(attempt); });
    }
    void DeviceFound(const RunFacts& facts) override {
        Tell([facts](RunListener& listener) { listener.DeviceFound(facts); });
    }
    void SectionStarted(const RunFacts& facts) override {
        Tell([facts](RunListener& listener) { listener.SectionStarted(facts); });
    }
    void Progress(const RunFacts& facts) override {
        Tell([facts](RunListener& listener) { listener.Progress(facts); });
    }
    void Finished(const RunEnd& end) override {
        Tell([end](RunListener& listener) { listener.Finished(end); });
    }

private:
    template <typename Call> void Tell(Call call) {
        RunListener* listener = &m_owner.m_listener;
        QMetaObject::invokeMethod(
            &m_owner.m_front, [listener, call = std::move(call)] { call(*listener); }, Qt::QueuedConnection);
    }

    RunThread& m_owner;
};

template <typename Call> auto RunThread::InRun(Call call) const {
    using Result = std::invoke_result_t<Call, std::unique_ptr<DeviceRun>&>;
    auto& run = const_cast<std::unique_ptr<DeviceRun>&>(m_run);
    auto deliver = [this] { QCoreApplication::sendPostedEvents(const_cast<QObject*>(&m_front)); };
    if constexpr (std::is_void_v<Result>) {
        QMetaObject::invokeMethod(
            m_context, [&run, &call] { call(run); }, Qt::BlockingQueuedConnection);
        deliver();
    } else {
        Result result{};
        QMetaObject::invokeMethod(
            m_context, [&run, &call, &result] { result = call(run); }, Qt::BlockingQueuedConnection);
        deliver();
        return result;
    }
}

RunThread::RunThread(RunListener& listener, PortListSource ports, DeviceRun::Options options)
    : m_listener(listener), m_relay(std::make_unique<Relay>(*this)), m_first(std::make_unique<QThread>()) {
    m_first->setObjectName(QStringLiteral("run"));
    m_context = new QObject;
    m_context->moveToThread(m_first.get());
    m_first->start();
    options.askAllPorts = true;
    InRun([this, &ports, &options](std::unique_ptr<DeviceRun>& run) {
        run = std::make_unique<DeviceRun>(*m_relay, std::move(ports), options);
        run->FollowFoundPort([this](QThread* thread) {
            m_context->moveToThread(thread);
            QThread::currentThread()->quit(); // nothing of the run is left in it
        });
    });
}

RunThread::~RunThread() {
    QThread* last = nullptr;
    InRun([&last](std::unique_ptr<DeviceRun>& run) {
        run.reset();
        last = QThread::currentThread();
    });
    // A port's thread deletes itself once it has ended; the first one is this object's.
    last->quit();
    last->wait();
    m_first->quit();
    m_first->wait();
    delete m_context;
}

void RunThread::SetPackagePath(const QString& path) {
    InRun([&path](std::unique_ptr<DeviceRun>& run) { run->SetPackagePath(path); });
}

SelectionOutcome RunThread::SelectPackage() {
    return InRun([](std::unique_ptr<DeviceRun>& run) { return run->SelectPackage(); });
}

SelectionOutcome RunThread::SelectSnapshot(const QString& path, PackageSnapshot snapshot) {
    return InRun(
        [&path, &snapshot](std::unique_ptr<DeviceRun>& run) { return run->SelectSnapshot(path, std::move(snapshot)); });
}

void RunThread::Upgrade() {
    QMetaObject::invokeMethod(
        m_context, [this] { m_run->Upgrade(); }, Qt::QueuedConnection);
}

bool RunThread::Abort() {
    return InRun([](std::unique_ptr<DeviceRun>& run) { return run->Abort(); });
}

void RunThread::Shutdown() {
    InRun([](std::unique_ptr<DeviceRun>& run) { run->Shutdown(); });
}

UpgradeState RunThread::State() const {
    return InRun([](std::unique_ptr<DeviceRun>& run) { return run->Engine().State(); });
}

} // namespace waypatch
