// SPDX-License-Identifier: Apache-2.0
// The simulated device's protocol side, without a terminal: frame checks, block placement past
// the 16-bit index, resends and the faults it brings on demand; and the simulator as a test's
// child process, which must not outlive a test that crashes.

#include "DevSim.h"
#include "devsim/SimDevice.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>
#include <cstdlib>

#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <vector>

using namespace devsim;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Lays a frame out as start byte, kind, index (low byte first), payload and checksum. The checksum
// makes all the bytes add up to 0 modulo 256: for the finish frame, 69 04 00 00 adds up to 6D, so
// the last byte is 93.
Bytes Frame(std::uint8_t kind, unsigned index, const Bytes& payload) {
    // The casts keep the low 16 bits of the index, so block 65536 would go out as index 0.
    Bytes f{0x69, kind, std::uint8_t(index & 0xFF), std::uint8_t(index >> 8)};
    f.insert(f.end(), payload.begin(), payload.end());
    f.push_back(std::uint8_t(0u - std::accumulate(f.begin(), f.end(), 0u)));
    return f;
}
// Takes exactly four characters and no terminator, so the text must have at least four; the frame
// is 9 bytes long.
Bytes Version(const char* v = "V200") {
    return Frame(0x00, 0, Bytes(v, v + 4));
}
// 64 bytes of payload make a frame of 69 bytes; a GPS block carries 256 and makes 261.
Bytes Program(unsigned index, std::uint8_t fill) {
    return Frame(0x01, index, Bytes(64, fill));
}
Bytes Gps(unsigned index, std::uint8_t fill) {
    return Frame(0x02, index, Bytes(256, fill));
}

// Holds a simulated device and the log lines it writes. The device's callback keeps a pointer to
// this object, so a Sim has to stay where it was made.
struct Sim {
    explicit Sim(Options options = {})
        : device(std::move(options), [this](const std::string& l) { log.push_back(l); }) {}

    // The reply to one frame (all pieces), or nullopt for silence; exactly one event expected.
    std::optional<Bytes> Send(const Bytes& frame) {
        // A whole frame goes in at once, so it must give one event, even where the device then
        // stays silent.
        const auto events = device.Receive(frame.data(), frame.size(), Clock::now());
        EXPECT_EQ(events.size(), 1u);
        // Silence and a hangup both end up as nullopt; a test that has to tell them apart calls
        // Receive itself.
        if (events.empty() || events[0].kind != Event::Kind::Reply)
            return std::nullopt;
        // The second piece is empty unless the reply is split.
        Bytes all = events[0].reply;
        all.insert(all.end(), events[0].secondPiece.begin(), events[0].secondPiece.end());
        return all;
    }

    // Declared before the device so that it exists while the device is being constructed and
    // outlives it; the device writes into it through the callback.
    std::vector<std::string> log;
    SimDevice device;
};

const Bytes kRefused{kRefusal};

} // namespace

TEST(SimDevice, AnswersAndRejectsFrames) {
    struct Case {
        const char* what;
        Bytes frame;
        std::optional<Bytes> reply;
    };
    Bytes badChecksum = Program(0, 0x11);
    badChecksum.back() ^= 1;
    Bytes badStart = Version();
    badStart[0] = 0x68;
    // The version query carries V200 and the answer is V100: the device reports the version it
    // has, not the one it is offered. The finish frame gets no reply at all, which is different
    // from a refusal.
    const Case cases[] = {
        {"version query", Version(), Bytes{0x00, 'V', '1', '0', '0'}},
        {"program block", Program(0, 0x11), Bytes{0x01}},
        {"GPS block", Gps(0, 0x22), Bytes{0x02}},
        {"bad checksum", badChecksum, kRefused},
        {"bad start byte", badStart, kRefused},
        {"unknown kind", Frame(0x03, 0, {}), kRefused},
        {"finish", Bytes{0x69, 0x04, 0x00, 0x00, 0x93}, std::nullopt},
    };
    for (const Case& c : cases) {
        // A new device for each case, so that no block or version is carried over from the one
        // before.
        Sim sim;
        EXPECT_EQ(sim.Send(c.frame), c.reply) << c.what;
        // Every frame here leaves one line in the log, whether it is answered, refused or met with
        // silence.
        ASSERT_EQ(sim.log.size(), 1u) << c.what;
    }
}

TEST(SimDevice, FramesSplitOrJoinedOnTheLineAreCutByKind) {
    Sim sim;
    Bytes stream = Program(0, 0xAA);
    const Bytes second = Program(1, 0xBB);
    stream.insert(stream.end(), second.begin(), second.end());
    // 10 bytes, then the rest: the first event comes only with the 69th byte.
    EXPECT_TRUE(sim.device.Receive(stream.data(), 10, Clock::now()).empty());
    EXPECT_TRUE(sim.device.HasPartialFrame());
    // The remaining 128 bytes are the last 59 of the first frame and all 69 of the second, so one
    // call gives two events.
    const auto events = sim.device.Receive(stream.data() + 10, stream.size() - 10, Clock::now());
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[1].reply, Bytes{0x01});
    ASSERT_EQ(sim.device.ProgramImage().size(), 128u);
    // Byte 64 is the first byte of block 1, which shows that the second payload was put behind the
    // first.
    EXPECT_EQ(sim.device.ProgramImage()[64], 0xBB);
    EXPECT_FALSE(sim.device.HasPartialFrame());

    // A frame left half-sent is given up, so the next one starts clean.
    sim.device.Receive(stream.data(), 30, Clock::now() - std::chrono::seconds(1));
    // The bytes were stamped one second ago and the limit is 100 ms ago, so they are too old. The
    // times are passed in, so the test need not wait.
    sim.device.DropStale(Clock::now() - std::chrono::milliseconds(100));
    EXPECT_FALSE(sim.device.HasPartialFrame());
}

TEST(SimDevice, BlocksPastTheSixteenBitIndexLandInPlace) {
    Sim sim;
    const unsigned blocks = 65536 + 3;
    // Blocks 0 to 65535 are filled with 1 and the last three with 2, so a block that landed on the
    // wrong side of the wrap shows by its value. ASSERT stops at the first failure instead of
    // reporting thousands.
    for (unsigned n = 0; n < blocks; ++n)
        ASSERT_EQ(sim.Send(Gps(n & 0xFFFF, std::uint8_t(n / 65536 + 1))), Bytes{0x02}) << n;
    EXPECT_EQ(sim.device.GpsBlocks(), std::int64_t(blocks));
    const Bytes& image = sim.device.GpsImage();
    // 65539 blocks of 256 bytes are 16,777,984; had the index been taken as it is, the last three
    // would have overwritten the first three.
    ASSERT_EQ(image.size(), std::size_t(blocks) * 256);
    EXPECT_EQ(image[65535 * 256], 1); // the last block of the first 65536
    EXPECT_EQ(image[65536 * 256], 2); // block 65536, sent with index 0
    EXPECT_EQ(image.back(), 2);
}

TEST(SimDevice, ASameIndexAgainIsAResendAndAnUnexpectedIndexIsRefused) {
    Sim sim;
    EXPECT_EQ(sim.Send(Program(0, 0x01)), Bytes{0x01});
    EXPECT_EQ(sim.Send(Program(1, 0x02)), Bytes{0x01});
    EXPECT_EQ(sim.Send(Program(1, 0x03)), Bytes{0x01}); // its acknowledgement was lost: sent again
    EXPECT_EQ(sim.Send(Program(5, 0x04)), kRefused);    // a block skipped
    // Neither the resend nor the refused block counts: two different blocks were accepted.
    EXPECT_EQ(sim.device.ProgramBlocks(), 2);
    ASSERT_EQ(sim.device.ProgramImage().size(), 128u);
    // The resend's payload replaced the first one (0x02) in the same place and was not added at
    // the end.
    EXPECT_EQ(sim.device.ProgramImage()[64], 0x03);

    // A version query opens a new run: block 0 is expected again.
    sim.Send(Version());
    // Without the query, index 0 would be neither the last block nor the next one and would be
    // refused like index 5.
    EXPECT_EQ(sim.Send(Program(0, 0x05)), Bytes{0x01});
    EXPECT_EQ(sim.device.ProgramImage()[0], 0x05);
}

TEST(SimDevice, FaultsOnDemand) {
    {
        Options o;
        // Refuse GPS block 1 three times; the fourth try is accepted, and the refused ones do not
        // count as blocks.
        o.refusals.push_back({{Section::Gps, 1}, 3});
        Sim sim(o);
        sim.Send(Gps(0, 0));
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(sim.Send(Gps(1, 0)), kRefused) << i;
        EXPECT_EQ(sim.Send(Gps(1, 0)), Bytes{0x02});
        EXPECT_EQ(sim.device.GpsBlocks(), 2);
    }
    {
        Options o;
        o.silentFrom = BlockPoint{Section::Program, 2};
        Sim sim(o);
        sim.Send(Program(0, 0));
        sim.Send(Program(1, 0));
        EXPECT_EQ(sim.Send(Program(2, 0)), std::nullopt);
        // The silence is not tied to the block: even a version query, which normally opens a new
        // run, gets no answer any more.
        EXPECT_EQ(sim.Send(Version()), std::nullopt); // silent for good
    }
    {
        Options o;
        o.splitVersion = true;
        o.version = {'V', '3', 0, 0};
        Sim sim(o);
        // Calls Receive directly because Send would join the two pieces. The 9 bytes are one whole
        // version query.
        const auto events = sim.device.Receive(Version().data(), 9, Clock::now());
        ASSERT_EQ(events.size(), 1u);
        // The first piece ends in the middle of the version, after the kind byte and two
        // characters; the second brings the two zero bytes, which must not be cut off as if they
        // ended a string.
        EXPECT_EQ(events[0].reply, (Bytes{0x00, 'V', '3'}));
        EXPECT_EQ(events[0].secondPiece, (Bytes{0, 0}));
    }
    {
        Options o;
        o.wrongVersionReply = true;
        Sim sim(o);
        // The kind byte is wrong (0x01 for 0x00) while the version behind it is intact.
        EXPECT_EQ(sim.Send(Version()), (Bytes{0x01, 'V', '1', '0', '0'}));
    }
    {
        Options o;
        o.hangupAt = BlockPoint{Section::Program, 1};
        Sim sim(o);
        sim.Send(Program(0, 0));
        const auto events = sim.device.Receive(Program(1, 0).data(), 69, Clock::now());
        ASSERT_EQ(events.size(), 1u);
        // Looks at the kind of event, as Send would give nullopt for silence too.
        EXPECT_EQ(events[0].kind, Event::Kind::Hangup);
    }
    {
        Options o;
        o.mute = true;
        Sim sim(o);
        EXPECT_EQ(sim.Send(Version()), std::nullopt);
    }
}

// A point is "section:block", with ":times" after it when the second argument asks for a count;
// the block is a running number and may be past 65535.
TEST(SimDevice, FaultPointsOnTheCommandLine) {
    EXPECT_EQ(ParsePoint("program:3:2", true)->at.block, 3);
    EXPECT_EQ(ParsePoint("program:3:2", true)->times, 2);
    EXPECT_EQ(ParsePoint("gps:70000", false)->at.section, Section::Gps);
    EXPECT_EQ(ParsePoint("gps:70000", false)->at.block, 70000);
    // A count is refused where none is asked for, required where one is, and must be at least 1.
    // Text after the number is an error and is not ignored.
    const std::pair<const char*, bool> bad[] = {
        {"gps", false},     {"flash:1", false}, {"gps:x", false},      {"gps:-1", false},
        {"gps:1:2", false}, {"gps:1:0", true},  {"gps:1:2junk", true}, {"gps:1", true},
    };
    for (const auto& [text, withCount] : bad)
        EXPECT_FALSE(ParsePoint(text, withCount)) << text;
}

// The version named in a query is taken over only once the finish frame has come, unless
// keepVersion holds the old one.
TEST(SimDevice, AfterAFinishItReportsTheVersionItWasUpgradedTo) {
    const Bytes finish{0x69, 0x04, 0x00, 0x00, 0x93};
    for (const bool keep : {false, true}) {
        SCOPED_TRACE(keep ? "--keep-version" : "default");
        Options options;
        options.keepVersion = keep;
        Sim sim(options);
        EXPECT_EQ(sim.Send(Version("V200")), (Bytes{0x00, 'V', '1', '0', '0'}));
        EXPECT_EQ(sim.Send(Program(0, 0xAB)), Bytes{0x01});
        // An upgrade that stops before its finish frame changes nothing.
        EXPECT_EQ(sim.Send(Version("V200")), (Bytes{0x00, 'V', '1', '0', '0'}));
        EXPECT_EQ(sim.Send(Program(0, 0xAB)), Bytes{0x01});
        EXPECT_FALSE(sim.Send(finish));
        const Bytes after = keep ? Bytes{0x00, 'V', '1', '0', '0'} : Bytes{0x00, 'V', '2', '0', '0'};
        // The query offers V300 and the answer is V200, so the device reports the version from the
        // finished run and not the one it has just been sent.
        EXPECT_EQ(sim.Send(Version("V300")), after);
    }
}

namespace {

// Whether the process is gone (or a zombie nobody has reaped yet).
bool ProcessGone(qint64 pid) {
    // The kernel removes this entry once the process is gone and reaped, so failing to open it
    // means gone.
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray line = stat.readAll();
    // The line reads like "123 (name) Z 1 …". The name may itself hold spaces or brackets, so the
    // last ")" is the one that ends it, and the state letter stands two characters on.
    const qsizetype close = line.lastIndexOf(')');
    return close > 0 && line.mid(close + 2, 1) == "Z";
}

// Both a switch and a value: when set, the test plays the crashing part, and it holds the path of
// the file for the simulator's pid.
constexpr char kCrashVariable[] = "WAYPATCH_TEST_CRASH_BESIDE_DEVSIM";

} // namespace

// Starts this same program again, limited to this test. The child takes the branch that crashes,
// and the parent then watches whether the simulator goes with it.
TEST(DevSimProcess, DiesWithATestThatCrashes) {
    if (qEnvironmentVariableIsSet(kCrashVariable)) {
        // The crashing test: a simulator running, its pid told, then a crash no destructor follows.
        DevSim sim;
        QFile pidFile(qEnvironmentVariable(kCrashVariable));
        // An ordinary exit, not a crash, so the parent's check for CrashExit fails and a set-up
        // error does not pass for the crash.
        if (sim.Path().isEmpty() || !pidFile.open(QIODevice::WriteOnly))
            std::_Exit(3);
        pidFile.write(QByteArray::number(sim.Process().processId()));
        // Closed before the abort, or the pid could still be in the buffer and be lost with the
        // process.
        pidFile.close();
        std::abort();
    }
    QTemporaryDir dir;
    const QString pidPath = dir.filePath(QStringLiteral("devsim.pid"));
    QProcess test;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kCrashVariable), pidPath);
    // The crash leaves the simulator's folder behind (no destructor runs): here, where it goes too.
    env.insert(QStringLiteral("TMPDIR"), dir.path());
    test.setProcessEnvironment(env);
    test.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=DevSimProcess.*")});
    ASSERT_TRUE(test.waitForFinished(20000));
    ASSERT_EQ(test.exitStatus(), QProcess::CrashExit) << test.readAllStandardError().toStdString();
    QFile pidFile(pidPath);
    ASSERT_TRUE(pidFile.open(QIODevice::ReadOnly));
    const qint64 pid = pidFile.readAll().toLongLong();
    // Text that is not a number reads as 0, and kill() with pid 0 would signal this test's own
    // process group.
    ASSERT_GT(pid, 0);
    const QDeadlineTimer deadline(5000);
    // The simulator may take a moment to go after its parent, so the state is asked for every 10
    // ms for up to five seconds.
    while (!ProcessGone(pid) && !deadline.hasExpired())
        QThread::msleep(10);
    const bool gone = ProcessGone(pid);
    // Ends a simulator that is still running, so that a failed test does not leave it behind; the
    // result was taken before, so this cannot turn a failure into a pass.
    if (!gone)
        ::kill(pid_t(pid), SIGKILL);
    EXPECT_TRUE(gone) << "the simulator outlived the test that started it";
}
