// SPDX-License-Identifier: Apache-2.0
#include "upgrade/RunThread.h"

#include "link/JoinedThread.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QSemaphore>
#include <QThread>

#include <atomic>
#include <cstdio>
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
        // The run's end is told once its last line has come too: the window adds a cause line
        // when it hears of the end, after the engine's last box and log line.
        Mirror* mirror = &m_owner.m_mirror;
        Tell([mirror, end](RunListener& listener) {
            mirror->m_inRun = false;
            mirror->m_inSection = false;
            listener.Finished(end);
        });
    }

private:
    template <typename Call> void Tell(Call call) {
        RunListener* listener = &m_owner.m_listener;
        m_owner.Tell([listener, call = std::move(call)] { call(*listener); });
    }

    RunThread& m_owner;
};

// The engine's view in the run's thread: what it shows goes to the display in the caller's thread.
// A message box and the Open dialog are waited for here, in an event loop of this thread's own.
class RunThread::DisplayRelay : public CUpgradeView {
public:
    DisplayRelay(RunThread& owner, CUpgradeView& display) : m_owner(owner), m_display(display) {}

    void AppendLog(const QString& text, TextKind kind) override {
        Show([text, kind](CUpgradeView& d) { d.AppendLog(text, kind); });
    }
    void ClearLog() override {
        Show([](CUpgradeView& d) { d.ClearLog(); });
    }
    void ShowState() override {
        Show([](CUpgradeView& d) { d.ShowState(); });
    }
    void SetFieldText(int id, const QString& text) override {
        Show([id, text](CUpgradeView& d) { d.SetFieldText(id, text); });
    }
    void SetVersionText(int id, const QByteArray& version) override {
        Show([id, version](CUpgradeView& d) { d.SetVersionText(id, version); });
    }
    void EnableUpgrade(bool enable) override {
        Show([enable](CUpgradeView& d) { d.EnableUpgrade(enable); });
    }
    void SetProgress(int position) override {
        Show([position](CUpgradeView& d) { d.SetProgress(position); });
    }
    void RunStarted() override {
        Mirror* mirror = &m_owner.m_mirror;
        Show([mirror](CUpgradeView& d) {
            mirror->m_inRun = true;
            mirror->m_inSection = false;
            d.RunStarted();
        });
    }
    void RunFinished(RunOutcome outcome) override {
        Show([outcome](CUpgradeView& d) { d.RunFinished(outcome); });
    }
    void PortTried(int port, const QString& device, PortTrial result) override {
        Show([port, device, result](CUpgradeView& d) { d.PortTried(port, device, result); });
    }
    void DeviceFound(int port, const QString& device) override {
        Show([port, device](CUpgradeView& d) { d.DeviceFound(port, device); });
    }
    void SectionStarted(Phase phase) override {
        Mirror* mirror = &m_owner.m_mirror;
        Show([mirror, phase](CUpgradeView& d) {
            mirror->m_inSection = true;
            d.SectionStarted(phase);
        });
    }
    void MessageBox(const QString& text, TextKind kind) override {
        Await<bool>([text, kind](CUpgradeView& d) {
            d.MessageBox(text, kind);
            return true;
        });
    }
    std::optional<QString> ChooseOpenFile(const OpenFileRequest& request) override {
        return Await<std::optional<QString>>([request](CUpgradeView& d) { return d.ChooseOpenFile(request); });
    }

private:
    template <typename Call> void Show(Call call) {
        CUpgradeView* display = &m_display;
        m_owner.Tell([display, call = std::move(call)] { call(*display); });
    }

    // Shows in the caller's thread and waits here for the answer; the run's timers and port go on.
    template <typename Result, typename Call> Result Await(Call call) {
        QEventLoop loop; // the answer comes back to this thread through it
        std::optional<Result> answer;
        CUpgradeView* display = &m_display;
        m_owner.Tell([display, call = std::move(call), &loop, &answer] {
            Result result = call(*display);
            QMetaObject::invokeMethod(
                &loop,
                [&loop, &answer, result = std::move(result)] {
                    answer = result;
                    loop.quit();
                },
                Qt::QueuedConnection);
        });
        while (!answer)
            loop.exec();
        return *answer;
    }

    RunThread& m_owner;
    CUpgradeView& m_display;
};

void RunThread::Tell(std::function<void()> call) {
    std::optional<UpgradeState> state = StateForMirror();
    QMetaObject::invokeMethod(
        &m_front,
        [this, state = std::move(state), call = std::move(call)] {
            if (state)
                m_mirror.m_state = *state;
            call();
        },
        Qt::QueuedConnection);
}

std::optional<UpgradeState> RunThread::StateForMirror() const {
    if (!m_display || !m_run)
        return std::nullopt;
    return m_run->Engine().State();
}

template <typename Call> auto RunThread::InRun(Call call) const {
    using Result = std::invoke_result_t<Call, std::unique_ptr<DeviceRun>&>;
    auto& run = const_cast<std::unique_ptr<DeviceRun>&>(m_run);
    auto* self = const_cast<RunThread*>(this);
    constexpr bool kVoid = std::is_void_v<Result>;
    std::conditional_t<kVoid, bool, Result> result{};
    std::optional<UpgradeState> state;
    const auto inRun = [&run, &call, &result, &state, self] {
        if constexpr (kVoid)
            call(run);
        else
            result = call(run);
        state = self->StateForMirror();
    };
    if (m_context->thread() == QThread::currentThread()) {
        inRun(); // the run lives in the caller's thread (Windows)
        QCoreApplication::sendPostedEvents(&self->m_front);
        if (state)
            self->m_mirror.m_state = *state;
    } else if (!m_display) {
        // Blocked until the call is done, unless the run's thread ends first: then the call would
        // never come, and it is made here, in nobody's way.
        QSemaphore finished;
        auto taken = std::make_shared<std::atomic<bool>>(false);
        QMetaObject::invokeMethod(
            m_context,
            [inRun, taken, &finished] {
                if (taken->exchange(true))
                    return;
                inRun();
                finished.release();
            },
            Qt::QueuedConnection);
        while (!finished.tryAcquire(1, 50)) {
            QThread* thread = m_context->thread();
            if ((!thread || thread->isFinished()) && !taken->exchange(true)) {
                std::fprintf(stderr, "waypatch: the run's thread had ended; its call is made from the caller's\n");
                inRun();
                break;
            }
        }
        QCoreApplication::sendPostedEvents(&self->m_front); // what the run told meanwhile
    } else {
        // The run may ask this thread for a box or the Open dialog before it answers: waited for
        // in a loop that shows them, not blocked. What the run told meanwhile comes first.
        QSemaphore finished;
        QMetaObject::invokeMethod(
            m_context,
            [inRun, &finished] {
                inRun();
                finished.release();
            },
            Qt::QueuedConnection);
        // This thread serves its events but not the user's input meanwhile, looking every 2 ms
        // whether the call is done: no loop of its own, which returns at once once the application
        // is quitting (a window closed by a signal shuts its run down after that), and no wait
        // for more events, which Qt for Windows may not end while it leaves the user's input be.
        while (!finished.tryAcquire(1, 2))
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        QCoreApplication::sendPostedEvents(&self->m_front); // what the run told before it was done
        if (state)
            self->m_mirror.m_state = *state;
    }
    if constexpr (!kVoid)
        return result;
}

RunThread::RunThread(RunListener& listener, PortListSource ports, DeviceRun::Options options, CUpgradeView* display)
    : m_listener(listener), m_display(display), m_relay(std::make_unique<Relay>(*this)),
      m_first(std::make_unique<JoinedThread>(QStringLiteral("run"))) {
    if (display)
        m_displayRelay = std::make_unique<DisplayRelay>(*this, *display);
    m_context = new QObject;
#ifndef Q_OS_WIN
    m_context->moveToThread(m_first.get());
    m_first->start();
#endif
    options.askAllPorts = true;
    InRun([this, &ports, &options](std::unique_ptr<DeviceRun>& run) {
        run = std::make_unique<DeviceRun>(*m_relay, std::move(ports), options, m_displayRelay.get());
#ifndef Q_OS_WIN
        run->FollowFoundPort([this](QThread* thread) {
            m_context->moveToThread(thread);
            QThread::currentThread()->quit(); // nothing of the run is left in it
        });
#endif
        // On Windows the run stays in the caller's thread, as before, and uses the port found
        // through ThreadedComm: a run in a thread of its own, following its port, left the command
        // under wine hanging at its exit, after main() had returned, when the line had gone away
        // during the run (15 of 30 such runs in one loop; none of 32 in the caller's thread).
        // Joining every thread whole before main() returns did not cure it: with only the main
        // thread left at the end of main(), 6 of 15 such runs still hung.
    });
}

RunThread::~RunThread() {
    QThread* last = nullptr;
    InRun([&last](std::unique_ptr<DeviceRun>& run) {
        run.reset();
        last = QThread::currentThread();
    });
    // The thread the run ended in (the first one, or its port's, which a search made and which is
    // deleted by itself once it has ended) and the first one end whole before this returns: a
    // program that returns from main() right after must find no thread of the run still ending.
    if (last != QThread::currentThread())
        JoinThread(last);
    m_first->Join();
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
    ++m_mirror.m_asked;
    QMetaObject::invokeMethod(
        m_context,
        [this] {
            m_run->Upgrade();
            Tell([this] { --m_mirror.m_asked; }); // with the state the press left
        },
        Qt::QueuedConnection);
}

bool RunThread::Abort() {
    return InRun([](std::unique_ptr<DeviceRun>& run) { return run->Abort(); });
}

void RunThread::Shutdown() {
    InRun([](std::unique_ptr<DeviceRun>& run) { run->Shutdown(); });
}

void RunThread::Inspect(const std::function<void(const CUpgradeEngine&)>& look) {
    InRun([&look](std::unique_ptr<DeviceRun>& run) { look(run->Engine()); });
}

UpgradeState RunThread::State() const {
    return InRun([](std::unique_ptr<DeviceRun>& run) { return run->Engine().State(); });
}

} // namespace waypatch
