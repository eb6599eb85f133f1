// SPDX-License-Identifier: Apache-2.0
#include "upgrade/DeviceRun.h"

#include "link/HandoverComm.h"
#include "link/PortSearch.h"
#include "link/SerialComm.h"
#include "upgrade/PortFinder.h"
#include "upgrade/TickTimers.h"

#include <QDir>
#include <QFileInfo>
#include <QThread>

#include <algorithm>

namespace waypatch {

namespace {

QString OneLine(QString text) {
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    while (text.endsWith(QLatin1Char('\n')) || text.endsWith(QLatin1Char('\r')))
        text.chop(1);
    return text;
}

// Below this the rate would be a guess from a block or two.
constexpr double kRateAfterSeconds = 0.2;

PortTrial TrialOf(CommError::Kind kind) {
    switch (kind) {
    case CommError::Kind::NoSuchPort:
        return PortTrial::Missing;
    case CommError::Kind::InUse:
        return PortTrial::InUse;
    case CommError::Kind::PermissionDenied:
        return PortTrial::PermissionDenied;
    case CommError::Kind::Other:
        break;
    }
    return PortTrial::Failed;
}

// Every port of the list at once (PortSearch); the winner's port goes to the engine's control.
class SearchFinder : public CPortFinder {
public:
    // Goes to a thread and calls what follows there.
    using Follow = std::function<void(QThread* thread, std::function<void()> then)>;

    // `inlineReceive`: the run's handlers never wait in an event loop of their own (no display shows
    // its boxes), so the port found may tell its replies from inside its read notification.
    SearchFinder(PortListSource ports, HandoverComm& comm, bool inlineReceive)
        : m_ports(std::move(ports)), m_comm(comm), m_inlineReceive(inlineReceive) {}

    // From now on the run goes to the winner's thread rather than using its port from here.
    void SetFollow(Follow follow) { m_follow = std::move(follow); }

    void Find(const VersionBytes& offered, int waitMs) override {
        ++m_generation;
        // The list is read anew for every run: an adapter may have been plugged in meanwhile.
        m_search = std::make_unique<PortSearch>(m_ports ? m_ports() : QStringList(), offered, waitMs);
        QObject::connect(m_search.get(), &PortSearch::firstOpened, m_search.get(), [this] {
            if (opened)
                opened();
        });
        QObject::connect(m_search.get(), &PortSearch::ended, m_search.get(), [this] { Ended(); });
        m_search->Start();
    }

    void Cancel() override {
        ++m_generation; // a run on its way to the winner's thread does not go on there
        if (m_search)
            m_search->Cancel();
    }

private:
    void Ended() {
        Outcome outcome;
        const QList<PortSearch::Port>& ports = m_search->Ports();
        const int winner = m_search->Winner();
        outcome.ports = int(ports.size());
        for (int i = 0; i < ports.size(); ++i) {
            using State = PortSearch::Port::State;
            const PortSearch::Port& port = ports[i];
            if (port.state != State::Opening && port.state != State::Failed)
                outcome.anyOpened = true;
            // As a scan one port after another: the ports after the device's are never tried, and
            // one still opening when the device answered is left out.
            if (winner >= 0 && i > winner)
                continue;
            if (port.state == State::Opening)
                continue;
            const PortTrial trial = port.state == State::Failed ? TrialOf(port.failure) : PortTrial::Opened;
            outcome.tried << Tried{i + 1, port.device, trial};
        }
        if (winner >= 0 && m_follow) {
            PortSearch::FoundPort found = m_search->TakeWinnerPort();
            if (found.comm) {
                outcome.found = winner + 1;
                // The search goes along: it is deleted where it lives, at the next search or with
                // the run.
                m_search->moveToThread(found.thread);
                // Kept by the call: a run gone before it comes closes the port where it lives.
                auto port = std::make_shared<std::unique_ptr<CSerialComm>>(std::move(found.comm));
                m_follow(found.thread, [this, port, outcome, generation = m_generation] {
                    if (generation != m_generation)
                        return; // cancelled on the way: the port closes here, in its own thread
                    (*port)->SetReceiveInline(m_inlineReceive);
                    m_comm.Adopt(std::move(*port));
                    if (ended)
                        ended(outcome);
                });
                return;
            }
            outcome.found = 0; // gone between its answer and the hand-over
        } else if (winner >= 0) {
            m_comm.Adopt(m_search->TakeWinner());
            outcome.found = winner + 1;
        }
        if (ended)
            ended(outcome);
    }

    PortListSource m_ports;
    HandoverComm& m_comm;
    std::unique_ptr<PortSearch> m_search;
    Follow m_follow;
    bool m_inlineReceive;
    int m_generation = 0;
};

} // namespace

DeviceRun::DeviceRun(RunListener& listener, PortListSource ports, Options options, CUpgradeView* display)
    : m_listener(listener), m_display(display), m_options(options),
      m_ticks(std::make_unique<CTickTimers>(options.tickPeriodMs)) {
    if (options.askAllPorts) {
        auto own = std::make_unique<CSerialComm>(ports);
        m_ownPort = own.get();
        auto comm = std::make_unique<HandoverComm>(std::move(own));
        m_finder = std::make_unique<SearchFinder>(std::move(ports), *comm, display == nullptr);
        m_comm = std::move(comm);
    } else {
        m_comm = std::make_unique<CSerialComm>(std::move(ports));
    }
    Connect();
    if (m_finder)
        m_engine->SetPortFinder(m_finder.get());
}

DeviceRun::DeviceRun(RunListener& listener, Parts parts, Options options, CUpgradeView* display)
    : m_listener(listener), m_display(display), m_options(options), m_comm(std::move(parts.comm)),
      m_ticks(std::move(parts.ticks)) {
    Connect();
}

void DeviceRun::Connect() {
    m_engine = std::make_unique<CUpgradeEngine>(static_cast<CUpgradeView&>(*this), *m_comm, *m_ticks, m_options.engine);
    m_engine->OnInitDialog();
}

DeviceRun::~DeviceRun() {
    if (m_finder)
        m_finder->Cancel();
    m_engine.reset(); // before the port and the timers it is connected to
}

void DeviceRun::FollowFoundPort(std::function<void(QThread*)> moveAlong) {
    auto* finder = static_cast<SearchFinder*>(m_finder.get());
    if (!finder)
        return;
    m_moveAlong = std::move(moveAlong);
    finder->SetFollow([this](QThread* thread, std::function<void()> then) { MoveTo(thread, std::move(then)); });
}

void DeviceRun::MoveTo(QThread* thread, std::function<void()> then) {
    if (auto* timers = dynamic_cast<CTickTimers*>(m_ticks.get()))
        timers->MoveToThread(thread);
    if (m_ownPort)
        m_ownPort->MoveToThread(thread);
    m_here->moveToThread(thread);
    if (m_moveAlong)
        m_moveAlong(thread);
    QMetaObject::invokeMethod(m_here.get(), std::move(then), Qt::QueuedConnection);
}

SelectionOutcome DeviceRun::SelectSnapshot(const QString& path, PackageSnapshot snapshot) {
    return m_engine->SelectSnapshot(path, std::move(snapshot));
}

void DeviceRun::Shutdown() {
    m_engine->Abort();
    for (int id : {kWatchdogTimer, kProgressTimer, kProbeTimer})
        m_ticks->Stop(id);
    if (m_comm->GetPortOpen())
        m_comm->SetPortOpen(false);
}

RunFacts DeviceRun::Facts() const {
    RunFacts facts = m_facts;
    const UpgradeState state = m_engine->State();
    facts.packagePath = state.packagePath;
    facts.packageSha256 = state.packageSha256;
    facts.packageTrust = state.packageTrust;
    facts.sentBytes = state.sentBytes;
    facts.totalBytes = state.totalBytes;
    facts.acknowledged = state.acknowledged;
    facts.resends = state.resends;
    // The section as the run announced it: before the version reply the engine's phase still names
    // the section a selection prepared.
    if (facts.phase == Phase::Program || facts.phase == Phase::Gps) {
        facts.block = state.block;
        facts.blocks = facts.phase == Phase::Program ? BlockCount(state.header.programLength, kProgramBlockSize)
                                                     : BlockCount(state.header.gpsLength, kGpsBlockSize);
    }
    facts.percent =
        facts.totalBytes > 0 ? int(std::min<std::int64_t>(100, facts.sentBytes * 100 / facts.totalBytes)) : 0;
    if (!m_ended)
        facts.seconds = m_clock.isValid() ? double(m_clock.nsecsElapsed()) / 1e9 : 0.0;
    facts.bytesPerSecond = facts.seconds > kRateAfterSeconds ? double(facts.sentBytes) / facts.seconds : 0.0;
    return facts;
}

void DeviceRun::Tell(const QString& text, TextKind kind) {
    m_listener.Text(OneLine(text), kind);
}

void DeviceRun::AppendLog(const QString& text, TextKind kind) {
    if (m_display)
        m_display->AppendLog(text, kind);
    Tell(text, kind);
}

void DeviceRun::ClearLog() {
    if (m_display)
        m_display->ClearLog();
}

void DeviceRun::ShowState() {
    if (m_display)
        m_display->ShowState();
}

void DeviceRun::SetFieldText(int id, const QString& text) {
    if (m_display)
        m_display->SetFieldText(id, text);
}

void DeviceRun::SetVersionText(int id, const QByteArray& version) {
    if (m_display)
        m_display->SetVersionText(id, version);
    if (id == kPackageVersionField) {
        m_facts.packageVersion = version;
        return;
    }
    if (id != kDeviceVersionField)
        return;
    m_facts.deviceKnown = true;
    m_facts.deviceVersion = version;
    m_listener.DeviceFound(Facts());
}

void DeviceRun::EnableUpgrade(bool enable) {
    if (m_display)
        m_display->EnableUpgrade(enable);
}

void DeviceRun::SetProgress(int position) {
    if (m_display)
        m_display->SetProgress(position);
    if (position <= 0 || m_ended)
        return;
    if (m_sinceProgress.isValid() && m_sinceProgress.elapsed() < m_options.progressEveryMs)
        return;
    const RunFacts facts = Facts();
    if (facts.sentBytes == m_progressBytes)
        return;
    m_progressBytes = facts.sentBytes;
    m_sinceProgress.start();
    m_listener.Progress(facts);
}

void DeviceRun::MessageBox(const QString& text, TextKind kind) {
    m_facts.lastBox = m_engine->LastBoxText();
    Tell(text, kind);
    if (m_display)
        m_display->MessageBox(text, kind);
}

std::optional<QString> DeviceRun::ChooseOpenFile(const OpenFileRequest& request) {
    if (m_display)
        return m_display->ChooseOpenFile(request);
    if (m_packagePath.isEmpty())
        return std::nullopt;
    return QDir::toNativeSeparators(QFileInfo(m_packagePath).absoluteFilePath());
}

void DeviceRun::RunStarted() {
    const QByteArray packageVersion = m_facts.packageVersion;
    m_facts = RunFacts{};
    m_facts.packageVersion = packageVersion;
    m_ended.reset();
    m_awake.emplace();
    m_progressBytes = -1;
    m_sinceProgress.invalidate();
    m_clock.start();
    if (m_display)
        m_display->RunStarted();
}

void DeviceRun::RunFinished(RunOutcome outcome) {
    RunEnd end;
    end.outcome = outcome;
    end.facts = Facts();
    end.facts.lineError = outcome == RunOutcome::PortLost ? m_comm->LastLineError() : QString();
    m_facts.seconds = end.facts.seconds;
    m_ended = outcome;
    m_awake.reset();
    if (m_display)
        m_display->RunFinished(outcome);
    m_listener.Finished(end);
}

void DeviceRun::PortTried(int port, const QString& device, PortTrial result) {
    const PortAttempt attempt{port, device, result, false};
    m_facts.attempts << attempt;
    if (m_display)
        m_display->PortTried(port, device, result);
    m_listener.PortTried(attempt);
}

void DeviceRun::DeviceFound(int port, const QString& device) {
    m_facts.com = port;
    m_facts.port = device;
    if (!m_facts.attempts.isEmpty() && m_facts.attempts.last().com == port)
        m_facts.attempts.last().answered = true;
    if (m_display)
        m_display->DeviceFound(port, device);
}

void DeviceRun::SectionStarted(Phase phase) {
    m_facts.phase = phase;
    m_progressBytes = -1;
    if (m_display)
        m_display->SectionStarted(phase);
    m_listener.SectionStarted(Facts());
}

} // namespace waypatch
