// SPDX-License-Identifier: Apache-2.0
// The search over every port at once, against simulated devices and pseudo-terminals: the lower of
// two devices wins, silent ports are waited for together, a port that takes seconds to open holds
// up nothing, and the ports that lost hear nothing more.

#include "CueDevice.h"
#include "DevSim.h"
#include "FakeView.h"
#include "PackageFile.h"
#include "Pty.h"
#include "SlowPort.h"
#include "link/PortSearch.h"
#include "link/ThreadedComm.h"
#include "upgrade/DeviceRun.h"
#include "upgrade/RunThread.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <optional>

using namespace waypatch;
using State = PortSearch::Port::State;

namespace {

const VersionBytes kOffered{'V', '2', '0', '0'};

// Runs the search until it ends; its length in ms, and the longest the caller's thread went
// without a turn of its event loop meanwhile.
struct Timed {
    qint64 ms = -1;
    qint64 longestStallMs = 0;
};

Timed RunSearch(PortSearch& search, int limitMs = 20000) {
    Timed timed;
    QEventLoop loop;
    QElapsedTimer clock;
    clock.start();
    qint64 lastBeat = 0;
    QTimer beat;
    beat.setInterval(10);
    QObject::connect(&beat, &QTimer::timeout, [&] {
        timed.longestStallMs = std::max(timed.longestStallMs, clock.elapsed() - lastBeat);
        lastBeat = clock.elapsed();
    });
    beat.start();
    QObject::connect(&search, &PortSearch::ended, &loop, [&] {
        timed.ms = clock.elapsed();
        loop.quit();
    });
    QTimer::singleShot(limitMs, &loop, &QEventLoop::quit);
    search.Start();
    if (timed.ms < 0)
        loop.exec();
    return timed;
}

QList<State> States(const PortSearch& search) {
    QList<State> states;
    for (const auto& port : search.Ports())
        states << port.state;
    return states;
}

// The device's reply to a version query sent on `comm`, read in this thread.
std::optional<QByteArray> AskVersion(CMSComm& comm) {
    QByteArray reply;
    QEventLoop loop;
    comm.OnComm = [&] {
        reply += comm.GetInput();
        if (reply.size() >= 5)
            loop.quit();
    };
    comm.SetOutput(VersionQuery(kOffered));
    QTimer::singleShot(3000, &loop, &QEventLoop::quit);
    loop.exec();
    comm.OnComm = nullptr;
    if (reply.size() < 5)
        return std::nullopt;
    return reply;
}

// Turns this thread's event loop until `done` holds, at most `ms`; whether it held.
template <typename Done> bool SpinUntil(Done done, int ms = 3000) {
    const QDeadlineTimer deadline(ms);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// A port opened in a thread of its own, as a search opens it, used from this thread.
struct PortInThread {
    explicit PortInThread(const QString& path) {
        thread = new QThread;
        QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
        auto* anchor = new QObject;
        anchor->moveToThread(thread);
        QObject::connect(thread, &QThread::finished, anchor, &QObject::deleteLater);
        thread->start();
        std::unique_ptr<CSerialComm> opened;
        QMetaObject::invokeMethod(
            anchor,
            [&] {
                opened = std::make_unique<CSerialComm>([path] { return QStringList{path}; });
                opened->SetCommPort(1);
                opened->SetPortOpen(true);
            },
            Qt::BlockingQueuedConnection);
        comm.emplace(std::move(opened), thread);
        comm->OnComm = [this] {
            if (QThread::currentThread() != QCoreApplication::instance()->thread())
                ++eventsElsewhere;
            events << comm->GetCommEvent();
            received += comm->GetInput();
        };
    }

    QPointer<QThread> thread;
    std::optional<ThreadedComm> comm;
    QList<short> events;
    QByteArray received;
    int eventsElsewhere = 0;
};

bool HeldByAnother(const QString& path) {
    CSerialComm other([path] { return QStringList{path}; });
    other.SetCommPort(1);
    try {
        other.SetPortOpen(true);
    } catch (const CommError& error) {
        return error.kind() == CommError::Kind::InUse;
    }
    return false;
}

} // namespace

// The port the device answered on is used from the run's thread while it stays in the thread that
// opened it: what is written leaves, what comes in is told here, a wait for the output to leave is
// answered here, and closing frees the port and ends its thread.
TEST(ThreadedComm, WritesReadsAndWaitsFromHereWhileThePortStaysInItsThread) {
    PtyPair pty;
    ASSERT_TRUE(pty.IsOpen());
    PortInThread port(pty.SlavePath());
    ThreadedComm& comm = *port.comm;
    ASSERT_TRUE(comm.GetPortOpen());
    EXPECT_EQ(comm.PortName(), pty.SlavePath());

    pty.Write("abc");
    ASSERT_TRUE(SpinUntil([&] { return port.received.size() >= 3; }));
    pty.Write("def");
    ASSERT_TRUE(SpinUntil([&] { return port.received.size() >= 6; }));
    EXPECT_EQ(port.received, QByteArray("abcdef"));
    EXPECT_EQ(port.eventsElsewhere, 0);
    EXPECT_TRUE(port.events.count(CMSComm::kCommEventReceive) >= 2);

    const QByteArray frame(3000, '\x5a');
    comm.SetOutput("xyz");
    comm.SetOutput(frame);
    std::optional<bool> sent;
    comm.WhenSent(2000, [&](bool s) { sent = s; });
    ASSERT_TRUE(SpinUntil([&] { return sent.has_value(); })) << "the wait for the output was never answered";
    EXPECT_TRUE(*sent);
    EXPECT_EQ(pty.Read(500), QByteArray("xyz") + frame);

    EXPECT_TRUE(HeldByAnother(pty.SlavePath()));
    comm.SetPortOpen(false);
    EXPECT_FALSE(comm.GetPortOpen());
    EXPECT_TRUE(port.thread.isNull() || port.thread->isFinished());
    EXPECT_FALSE(HeldByAnother(pty.SlavePath()));
    comm.SetOutput("late");
    EXPECT_TRUE(pty.Read(200).isEmpty());
}

TEST(ThreadedComm, AHangUpIsToldHereOnceAndDestroyingEndsThePortsThread) {
    PtyPair pty;
    ASSERT_TRUE(pty.IsOpen());
    PortInThread port(pty.SlavePath());
    pty.Write("ab");
    ASSERT_TRUE(SpinUntil([&] { return port.received.size() >= 2; }));
    pty.HangUp();
    ASSERT_TRUE(SpinUntil([&] { return port.events.contains(CMSComm::kCommEventPortLost); }));
    EXPECT_FALSE(port.comm->GetPortOpen());
    EXPECT_FALSE(port.comm->LastLineError().isEmpty());
    std::optional<bool> sent;
    port.comm->WhenSent(100, [&](bool s) { sent = s; });
    SpinUntil([] { return false; }, 300);
    EXPECT_EQ(port.events.count(CMSComm::kCommEventPortLost), 1);
    EXPECT_FALSE(sent.has_value()); // a closed port drops the wait; its loss was told
    EXPECT_EQ(port.eventsElsewhere, 0);
    port.comm.reset();
    EXPECT_TRUE(port.thread.isNull() || port.thread->isFinished());
}

TEST(PortSearch, TheLowerOfTwoDevicesWinsAndTheOtherHearsNothingMore) {
    PtyPair silent;
    DevSim lower({"--version", "V111"});
    DevSim higher({"--version", "V222"});
    ASSERT_TRUE(silent.IsOpen() && !lower.Path().isEmpty() && !higher.Path().isEmpty());
    PortSearch search({silent.SlavePath(), lower.Path(), higher.Path()}, kOffered, 2000);
    const Timed timed = RunSearch(search);
    ASSERT_GE(timed.ms, 0) << "the search did not end";

    EXPECT_EQ(search.Winner(), 1);
    EXPECT_EQ(search.Ports()[1].state, State::Answered);
    // Decided a short grace after the answer, not after the silent port's probe wait.
    EXPECT_LT(timed.ms, 1000);
    auto winner = search.TakeWinner();
    ASSERT_TRUE(winner);
    EXPECT_TRUE(winner->GetPortOpen());
    EXPECT_EQ(winner->PortName(), lower.Path());
    // Handed over to this thread: its replies arrive here.
    const auto reply = AskVersion(*winner);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->mid(0, 5), QByteArray("\x00V111", 5));

    // The search's one query on the silent port, nothing after it.
    EXPECT_EQ(silent.Read(300), VersionQuery(kOffered));
    winner.reset();
    higher.Stop();
    lower.Stop();
    EXPECT_EQ(higher.CountLog("version "), 1);
    EXPECT_EQ(lower.CountLog("version "), 2); // the search's and the one asked above
}

// The order of answers decided by the test, every run: the higher port answers first, and only
// once the search has heard it does the lower one. The grace is lengthened so that no busy machine
// ends it in between; the lower port still wins, as soon as it has answered.
TEST(PortSearch, TheLowerPortWinsWhenTheHigherAnswersFirst) {
    CueDevice lower, higher;
    ASSERT_TRUE(lower.IsOpen() && higher.IsOpen());
    PortSearch search({lower.Path(), higher.Path()}, kOffered, 20000);
    search.SetGraceMs(20000);
    QElapsedTimer clock;
    clock.start();
    search.Start();
    ASSERT_TRUE(lower.WaitForQuery(5000) && higher.WaitForQuery(5000));

    higher.Reply(CueDevice::VersionReply("V222"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return search.Ports()[1].state == State::Answered; }, 5000));
    EXPECT_EQ(search.Winner(), -1) << "decided before the lower port had answered";
    EXPECT_EQ(search.Ports()[0].state, State::Asked);

    lower.Reply(CueDevice::VersionReply("V111"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !search.Running(); }, 5000)) << "the lower port's answer ended nothing";
    EXPECT_LT(clock.elapsed(), 15000); // by the answer, not by the grace
    EXPECT_EQ(search.Winner(), 0);
    auto winner = search.TakeWinner();
    ASSERT_TRUE(winner);
    EXPECT_EQ(winner->PortName(), lower.Path());
    // Neither port hears another question from the search.
    EXPECT_EQ(higher.Queries(300), 1);
    EXPECT_EQ(lower.Queries(), 1);
}

// A lower port that stays silent holds the search up for the grace, counted from the higher port's
// answer, and no longer than that: a busy machine can only make the end later.
TEST(PortSearch, ASilentLowerPortIsWaitedForTheGraceThenTheHigherWins) {
    CueDevice lower, higher;
    ASSERT_TRUE(lower.IsOpen() && higher.IsOpen());
    PortSearch search({lower.Path(), higher.Path()}, kOffered, 20000);
    QElapsedTimer sinceAnswer;
    search.Start();
    ASSERT_TRUE(lower.WaitForQuery(5000) && higher.WaitForQuery(5000));
    higher.Reply(CueDevice::VersionReply("V222"));
    sinceAnswer.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !search.Running(); }, 15000)) << "the search waited for the probe";
    // Less a millisecond or two: both clocks count whole ones.
    EXPECT_GE(sinceAnswer.elapsed(), PortSearch::kGraceMs - 2) << "the lower port was given no grace";
    EXPECT_EQ(search.Winner(), 1);
    EXPECT_EQ(search.Ports()[0].state, State::Asked);
}

TEST(PortSearch, SilentSlowMissingHeldAndWrongPortsAllEndInOneProbeWait) {
    PtyPair silent, slow, held;
    DevSim wrong({"--wrong-version-reply"});
    ASSERT_TRUE(silent.IsOpen() && slow.IsOpen() && held.IsOpen() && !wrong.Path().isEmpty());
    CSerialComm holder([&] { return QStringList{held.SlavePath()}; });
    holder.SetCommPort(1);
    holder.SetPortOpen(true); // another program has it
    ASSERT_TRUE(holder.GetPortOpen());
    SlowPorts slowPorts({slow.SlavePath()}, 800);

    constexpr int kWaitMs = 600;
    PortSearch search({silent.SlavePath(), slow.SlavePath(), QStringLiteral("/nonexistent/ttyWAYPATCH"),
                       held.SlavePath(), wrong.Path(), QString()},
                      kOffered, kWaitMs);
    const Timed timed = RunSearch(search);
    ASSERT_GE(timed.ms, 0) << "the search did not end";

    EXPECT_EQ(search.Winner(), -1);
    EXPECT_FALSE(search.TakeWinner());
    EXPECT_EQ(States(search), (QList<State>{State::Silent, State::Silent, State::Failed, State::Failed,
                                            State::NotDevice, State::Failed}));
    EXPECT_EQ(search.Ports()[2].failure, CommError::Kind::NoSuchPort);
    EXPECT_EQ(search.Ports()[3].failure, CommError::Kind::InUse);
    EXPECT_EQ(search.Ports()[5].failure, CommError::Kind::NoSuchPort);
    // The silent ports were waited for together: the slow port's open and one wait, not a wait
    // per port.
    EXPECT_GE(timed.ms, 800 + kWaitMs - 50);
    EXPECT_LT(timed.ms, 800 + kWaitMs + 500);
    EXPECT_LT(timed.longestStallMs, 200);
    EXPECT_EQ(slow.Read(200), VersionQuery(kOffered)); // asked once it was open
}

TEST(PortSearch, APortThatTakesSecondsToOpenHoldsUpNothingAndIsNeverAsked) {
    PtyPair slow;
    DevSim device;
    ASSERT_TRUE(slow.IsOpen() && !device.Path().isEmpty());
    SlowPorts slowPorts({slow.SlavePath()}, 2500);
    std::optional<PortSearch> search(std::in_place, QStringList{slow.SlavePath(), device.Path()}, kOffered, 2000);
    const Timed timed = RunSearch(*search);
    ASSERT_GE(timed.ms, 0) << "the search did not end";

    EXPECT_EQ(search->Winner(), 1);
    EXPECT_EQ(search->Ports()[0].state, State::Opening);
    EXPECT_LT(timed.ms, 1000);
    EXPECT_LT(timed.longestStallMs, 200);
    ASSERT_TRUE(search->TakeWinner());
    search.reset(); // gone while the slow port is still opening
    // Its open returns after the search ended: nothing goes out on it.
    EXPECT_TRUE(slow.Read(3000).isEmpty());
}

TEST(PortSearch, CancelledWhileAPortOpensEndsAtOnceAndSendsNothing) {
    PtyPair slow, silent;
    ASSERT_TRUE(slow.IsOpen() && silent.IsOpen());
    SlowPorts slowPorts({slow.SlavePath()}, 1500);
    PortSearch search({slow.SlavePath(), silent.SlavePath()}, kOffered, 2000);
    bool ended = false;
    QObject::connect(&search, &PortSearch::ended, [&] { ended = true; });
    search.Start();
    QEventLoop loop;
    QTimer::singleShot(200, &loop, &QEventLoop::quit);
    loop.exec();
    QElapsedTimer clock;
    clock.start();
    search.Cancel();
    EXPECT_LT(clock.elapsed(), 50);
    QTimer::singleShot(2500, &loop, &QEventLoop::quit);
    loop.exec();
    EXPECT_FALSE(ended);
    EXPECT_TRUE(slow.Read(200).isEmpty());
}

// The whole run as the window and the command make it: the engine goes on over the port the search
// handed it, and gives it back at the next press, which asks every port again.
TEST(PortSearch, ARunGoesOnOverTheFoundPortAndTheNextPressAsksEveryPortAgain) {
    PtyPair silent;
    DevSim device({"--version", "V100"});
    ASSERT_TRUE(silent.IsOpen() && !device.Path().isEmpty());
    QTemporaryDir dir;
    const QString package = dir.filePath(QStringLiteral("p.dat"));
    ASSERT_TRUE(WriteFile(package, MakePackage(200, 600, "V200")));

    struct Recorder : RunListener {
        QList<RunEnd> ends;
        void Finished(const RunEnd& end) override { ends << end; }
    } recorder;
    FakeView view;
    view.choices.push_back(package);
    DeviceRun::Options options;
    options.askAllPorts = true;
    DeviceRun run(
        recorder,
        [&] {
            return QStringList{silent.SlavePath(), device.Path()};
        },
        options, &view);
    ASSERT_EQ(run.SelectPackage(), SelectionOutcome::Ready);

    const auto press = [&] {
        const qsizetype before = recorder.ends.size();
        QEventLoop loop;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (recorder.ends.size() > before)
                loop.quit();
        });
        poll.start(5);
        QTimer::singleShot(20000, &loop, &QEventLoop::quit);
        run.Upgrade();
        EXPECT_TRUE(run.IsRunning());
        loop.exec();
    };
    press();
    ASSERT_EQ(recorder.ends.size(), 1);
    const RunEnd first = recorder.ends[0];
    EXPECT_EQ(first.outcome, RunOutcome::Upgraded);
    EXPECT_EQ(first.facts.com, 2);
    EXPECT_EQ(first.facts.port, device.Path());
    ASSERT_EQ(first.facts.attempts.size(), 2);
    EXPECT_EQ(first.facts.attempts[0].trial, PortTrial::Opened);
    EXPECT_FALSE(first.facts.attempts[0].answered);
    EXPECT_TRUE(first.facts.attempts[1].answered);
    EXPECT_EQ(run.Engine().State().port, 2);
    EXPECT_EQ(run.Engine().State().portStatus, QString::fromUtf8("端口状态：COM2,115200,n,8,1"));

    // The device reports the package's version now.
    press();
    ASSERT_EQ(recorder.ends.size(), 2);
    EXPECT_EQ(recorder.ends[1].outcome, RunOutcome::UpToDate);
    EXPECT_EQ(recorder.ends[1].facts.com, 2);
}

namespace {

// A port that tells, for each write, whether it was made in the same turn of its thread's event
// loop as the read before it: so it is when the engine lives in the port's thread and answers a
// reply at once, not when the reply must first travel to the engine's thread and the write back.
class WitnessPort : public CSerialComm {
public:
    struct Counts {
        std::atomic<int> writes{0};
        std::atomic<int> inTheReadsTurn{0};
        std::atomic<int> offTheOpeningThread{0};
    };
    WitnessPort(const QString& path, std::shared_ptr<Counts> counts)
        : CSerialComm([path] { return QStringList{path}; }), m_counts(std::move(counts)) {}

    void SetPortOpen(bool open) override {
        if (open)
            m_opener = QThread::currentThread();
        CSerialComm::SetPortOpen(open);
    }
    QByteArray GetInput() override {
        QByteArray bytes = CSerialComm::GetInput();
        if (!bytes.isEmpty()) {
            m_readThisTurn = true;
            QMetaObject::invokeMethod(
                &m_turn, [this] { m_readThisTurn = false; }, Qt::QueuedConnection);
        }
        return bytes;
    }
    void SetOutput(const QByteArray& bytes) override {
        ++m_counts->writes;
        if (m_readThisTurn)
            ++m_counts->inTheReadsTurn;
        if (QThread::currentThread() != m_opener)
            ++m_counts->offTheOpeningThread;
        CSerialComm::SetOutput(bytes);
    }

private:
    std::shared_ptr<Counts> m_counts;
    QObject m_turn; // in the thread that made the port: the search's thread for that port
    QThread* m_opener = nullptr;
    bool m_readThisTurn = false;
};

} // namespace

// The command's and the station's run: found on the second port, it goes on in the thread that
// opened that port, so every block answers its acknowledgement at once, in the port's own thread,
// and what it tells comes to the caller's thread.
TEST(RunThread, TheRunGoesOnInTheThreadOfThePortThatAnsweredAndTellsTheCallersThread) {
    PtyPair silent;
    DevSim device({"--version", "V100"});
    ASSERT_TRUE(silent.IsOpen() && !device.Path().isEmpty());
    QTemporaryDir dir;
    const QString package = dir.filePath(QStringLiteral("p.dat"));
    ASSERT_TRUE(WriteFile(package, MakePackage(40000, 40000, "V200")));
    auto counts = std::make_shared<WitnessPort::Counts>();
    SetSearchPortMaker([counts](const QString& path) { return std::make_unique<WitnessPort>(path, counts); });

    struct Recorder : RunListener {
        QThread* expected = QThread::currentThread();
        int events = 0;
        int offThread = 0;
        QList<RunEnd> ends;
        void Note() {
            ++events;
            offThread += QThread::currentThread() != expected;
        }
        void Text(const QString&, TextKind) override { Note(); }
        void PortTried(const PortAttempt&) override { Note(); }
        void DeviceFound(const RunFacts&) override { Note(); }
        void SectionStarted(const RunFacts&) override { Note(); }
        void Progress(const RunFacts&) override { Note(); }
        void Finished(const RunEnd& end) override {
            Note();
            ends << end;
        }
    } recorder;
    {
        RunThread run(recorder, [&] { return QStringList{silent.SlavePath(), device.Path()}; }, {});
        run.SetPackagePath(package);
        ASSERT_EQ(run.SelectPackage(), SelectionOutcome::Ready);
        EXPECT_EQ(run.State().packagePath, QDir::toNativeSeparators(QFileInfo(package).absoluteFilePath()));
        const auto press = [&] {
            const qsizetype before = recorder.ends.size();
            QEventLoop loop;
            QTimer poll;
            QObject::connect(&poll, &QTimer::timeout, [&] {
                if (recorder.ends.size() > before)
                    loop.quit();
            });
            poll.start(5);
            QTimer::singleShot(30000, &loop, &QEventLoop::quit);
            run.Upgrade();
            loop.exec();
        };
        press();
        EXPECT_FALSE(run.Abort()); // it has ended
        // From the port's thread, where it stayed, the next press asks every port again and goes
        // on in the thread of the new port: the device reports the package's version now.
        press();
    }
    SetSearchPortMaker(nullptr);

    ASSERT_EQ(recorder.ends.size(), 2);
    EXPECT_EQ(recorder.ends[0].outcome, RunOutcome::Upgraded);
    EXPECT_EQ(recorder.ends[0].facts.port, device.Path());
    EXPECT_EQ(recorder.ends[1].outcome, RunOutcome::UpToDate);
    EXPECT_EQ(recorder.ends[1].facts.port, device.Path());
    EXPECT_GT(recorder.events, 5);
    EXPECT_EQ(recorder.offThread, 0);
    EXPECT_EQ(counts->offTheOpeningThread, 0);
    // Each section's first block follows a reply too; in each run the query on each of the two
    // ports and the run's own first frame on the found one do not.
    EXPECT_GT(counts->writes, 40);
    EXPECT_GE(counts->inTheReadsTurn, counts->writes - 2 * 3) << counts->writes << " writes";
}
