// SPDX-License-Identifier: Apache-2.0
// waypatch-devsim: a simulated device on a pseudo-terminal, for trying the upgrade without hardware.

#ifdef __linux__
#include <sys/prctl.h>
#endif
#include "devsim/Pty.h"
#include "devsim/SimDevice.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace {

using devsim::Clock;

constexpr int kExitOk = 0;
constexpr int kExitSystem = 1;
constexpr int kExitUsage = 2;

// One character of 8N1 at 115200 baud: 10 bits.
constexpr std::chrono::nanoseconds kCharTime{86806};
constexpr std::chrono::milliseconds kSplitPause{20};
constexpr std::chrono::milliseconds kSpinForFrame{2};
// How long a stopped simulator waits for bytes still on their way through the terminal.
constexpr std::chrono::milliseconds kStopDrain{50};
// A frame whose rest has not come after this long is given up.
constexpr std::chrono::milliseconds kStaleFrame{100};

const char kUsage[] = R"(Usage: waypatch-devsim [OPTIONS]

A simulated GPS warning device on a pseudo-terminal. Prints the path of the
terminal (for instance /dev/pts/5) as the first line of standard output; point
the tool at it with WAYPATCH_PORTS=/dev/pts/5. Runs until killed (SIGTERM,
SIGINT), then writes its outputs and exits.

The device answers the version query (69 00 00 00 v v v v ck) with 00 and its
4 version bytes, acknowledges program blocks (69 01 lo hi, 64 bytes, ck) with 01
and GPS blocks (69 02 lo hi, 256 bytes, ck) with 02, and takes the finish frame
(69 04 00 00 93) without a reply. A frame with a wrong start byte, an unknown
kind, a bad checksum or an unexpected block index is refused with EE. Blocks
are counted per section, so sections of more than 65536 blocks land in place;
a block with the index of the previous one is a resend of it. A version query
starts a new run (the sections start again at block 0).

Options:
  --version TEXT          the device's version, 4 bytes (default V100; shorter
                          texts are filled up with zero bytes). After a finish
                          frame the device reports the version it was last
                          asked about, as an upgraded device does
  --keep-version          keep reporting the first version after a finish
  --program-out FILE      write the program data received (block n at n*64)
  --gps-out FILE          write the GPS data received (block n at n*256)
  --log FILE              one line per frame: kind, index, block, length,
                          checksum, reply
  --times FILE            at exit, for each section: its blocks answered, when
                          the first one's first byte came in and when the last
                          one's reply went out (ns, steady clock), and the
                          median time from a reply going out to the next
                          block's first byte (ns); the host's pace measured at
                          the device (the benchmarks)
  --link PATH             also make PATH a symbolic link to the terminal
                          (removed at exit)
  --paced                 answer no earlier than a real 115200-baud 8N1 line
                          would allow: frame length + reply length characters
                          of 86.806 us after the frame's first byte came in
  --paced-sleep           as --paced, but sleep to each reply's time instead of
                          spinning on the CPU around it: wakes a little late
                          (the machine's wake-up delay), and leaves the CPU to
                          others when many simulators run at once
  --exit-after-finish     exit after the finish frame
Faults:
  --refuse S:N:K          refuse block N of section S (program or gps) K times,
                          then take it; may be given more than once
  --ignore S:N:K          leave K transmissions of block N of section S
                          unanswered, then take it; may be given more than once
  --delay S:N:MS          hold the reply to block N of section S back by MS
                          milliseconds; may be given more than once
  --silent-from S:N       answer nothing from block N of section S on
  --mute                  never answer anything (a silent port)
  --split-version         send the version reply as 3 bytes, a pause of about
                          20 ms, then 2 bytes
  --wrong-version-reply   answer the version query with 01 instead of 00
  --hangup-at S:N         when block N of section S arrives, close the terminal
                          and exit (the host sees a hang-up)
A cable that stays while devices come and go on it:
  --cable                 the terminal is a cable left in the hub: a device is
                          attached at its far end and taken off again, each
                          time a new one (the version and faults above, its
                          images empty). Starts with no device attached; while
                          none is, bytes sent are lost and nothing answers.
                          Reads "attach" and "detach" lines on standard input
  --attached              with --cable: a device is attached at the start
  --cycle A:H             with --cable: a device is attached A ms after the
                          last was taken off, and taken off H ms after the
                          last frame of its run (a block or the finish; H ms
                          after it was attached when only versions were asked)
  --banner TEXT           a device just attached sends TEXT first (a boot banner)
  --boot-ms MS            a device just attached answers nothing for MS ms
  --restart-ms MS         after the finish frame the device restarts: it
                          answers nothing for MS ms, then again (with the new
                          version)
  --help                  show this text

Blocks are numbered from 0 in each section. Outputs (images, log) are written
after the finish frame and again at exit.

Exit status: 0 when stopped by a signal, after the finish frame with
--exit-after-finish, or after --hangup-at; 1 when the terminal cannot be made
or an output cannot be written; 2 for a wrong command line.
)";

volatile std::sig_atomic_t g_stop = 0;

void OnSignal(int) {
    g_stop = 1;
}

struct Config {
    devsim::Options device;
    std::string programOut;
    std::string timesPath;
    std::string gpsOut;
    std::string logPath;
    std::string linkPath;
    bool paced = false;
    bool spin = true; // paced: spin around each frame and reply instead of only sleeping
    bool exitAfterFinish = false;
    bool cable = false;
    bool attached = true;
    int cycleAttachMs = -1; // --cycle: -1 when devices come and go only when told
    int cycleHoldMs = -1;
    std::string banner;
    int bootMs = 0;
    int restartMs = 0;
};

[[noreturn]] void UsageError(const std::string& message) {
    std::fprintf(stderr, "waypatch-devsim: %s\nTry 'waypatch-devsim --help'.\n", message.c_str());
    std::exit(kExitUsage);
}

int Milliseconds(const std::string& arg, const std::string& text) {
    char* end = nullptr;
    const long ms = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || ms < 0 || ms > 3600000)
        UsageError("bad value for " + arg + ": " + text + " (want milliseconds)");
    return int(ms);
}

Config ParseArguments(int argc, char** argv) {
    Config config;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc)
                UsageError(arg + " needs a value");
            return argv[++i];
        };
        auto point = [&](bool withCount) {
            const std::string text = value();
            const auto p = devsim::ParsePoint(text, withCount);
            if (!p)
                UsageError("bad value for " + arg + ": " + text +
                           (withCount ? " (want program:N:K or gps:N:K)" : " (want program:N or gps:N)"));
            return *p;
        };
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            std::exit(kExitOk);
        } else if (arg == "--version") {
            const std::string text = value();
            if (text.size() > 4)
                UsageError("the version has at most 4 bytes: " + text);
            config.device.version.assign(text.begin(), text.end());
        } else if (arg == "--program-out") {
            config.programOut = value();
        } else if (arg == "--gps-out") {
            config.gpsOut = value();
        } else if (arg == "--log") {
            config.logPath = value();
        } else if (arg == "--times") {
            config.timesPath = value();
        } else if (arg == "--link") {
            config.linkPath = value();
        } else if (arg == "--paced") {
            config.paced = true;
        } else if (arg == "--paced-sleep") {
            config.paced = true;
            config.spin = false;
        } else if (arg == "--exit-after-finish") {
            config.exitAfterFinish = true;
        } else if (arg == "--refuse") {
            config.device.refusals.push_back(point(true));
        } else if (arg == "--ignore") {
            config.device.ignores.push_back(point(true));
        } else if (arg == "--delay") {
            const devsim::Refusal p = point(true);
            config.device.delays.push_back({p.at, p.times});
        } else if (arg == "--silent-from") {
            config.device.silentFrom = point(false).at;
        } else if (arg == "--hangup-at") {
            config.device.hangupAt = point(false).at;
        } else if (arg == "--mute") {
            config.device.mute = true;
        } else if (arg == "--split-version") {
            config.device.splitVersion = true;
        } else if (arg == "--wrong-version-reply") {
            config.device.wrongVersionReply = true;
        } else if (arg == "--keep-version") {
            config.device.keepVersion = true;
        } else if (arg == "--cable") {
            config.cable = true;
            config.attached = false;
        } else if (arg == "--attached") {
            config.attached = true;
        } else if (arg == "--cycle") {
            const std::string text = value();
            const auto colon = text.find(':');
            if (colon == std::string::npos)
                UsageError("bad value for --cycle: " + text + " (want A:H in milliseconds)");
            config.cycleAttachMs = Milliseconds(arg, text.substr(0, colon));
            config.cycleHoldMs = Milliseconds(arg, text.substr(colon + 1));
        } else if (arg == "--banner") {
            config.banner = value();
        } else if (arg == "--boot-ms") {
            config.bootMs = Milliseconds(arg, value());
        } else if (arg == "--restart-ms") {
            config.restartMs = Milliseconds(arg, value());
        } else {
            UsageError("unknown argument: " + arg);
        }
    }
    if (!config.cable && (config.cycleAttachMs >= 0))
        UsageError("--cycle needs --cable");
    if (!config.cable)
        config.attached = true;
    return config;
}

timespec ToTimespec(Clock::time_point t) {
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
    return timespec{time_t(ns / 1000000000), long(ns % 1000000000)};
}

// steady_clock is CLOCK_MONOTONIC on Linux, so its time points can be slept to directly.
void SleepUntil(Clock::time_point t) {
    const timespec until = ToTimespec(t);
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
    }
}

// A paced reply leaves when the line would have delivered it, not when the scheduler gets round
// to waking the simulator: waking from a sleep costs a few hundred microseconds on a virtual
// machine, which a device on a real line does not add. So sleep to just before, then spin.
constexpr std::chrono::microseconds kSpinMargin{500};

void WaitUntilPrecisely(Clock::time_point t) {
    SleepUntil(t - kSpinMargin);
    while (Clock::now() < t) {
    }
}

bool WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        std::fprintf(stderr, "waypatch-devsim: cannot write %s: %s\n", path.c_str(), std::strerror(errno));
        return false;
    }
    const bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

class Simulator {
public:
    explicit Simulator(Config config) : m_config(std::move(config)) {}

    struct SectionTimes {
        int blocks = 0;
        Clock::time_point first{}, last{};
        std::vector<Clock::duration> turnarounds; // a reply out to the next block's first byte in
    };

    int Run() {
        if (!m_config.logPath.empty()) {
            m_log = std::fopen(m_config.logPath.c_str(), "w");
            if (!m_log) {
                std::fprintf(stderr, "waypatch-devsim: cannot write %s: %s\n", m_config.logPath.c_str(),
                             std::strerror(errno));
                return kExitSystem;
            }
        }
        NewDevice();
        if (!OpenTerminal())
            return kExitSystem;

        sigset_t blocked;
        sigemptyset(&blocked);
        sigaddset(&blocked, SIGTERM);
        sigaddset(&blocked, SIGINT);
        sigprocmask(SIG_BLOCK, &blocked, nullptr);
        struct sigaction action {};
        action.sa_handler = OnSignal;
        sigaction(SIGTERM, &action, nullptr);
        sigaction(SIGINT, &action, nullptr);
        std::signal(SIGPIPE, SIG_IGN);
        sigset_t waiting;
        sigemptyset(&waiting);

        std::printf("%s\n", m_strSlave.c_str());
        std::fflush(stdout);
        m_bAttached = false;
        if (m_config.attached)
            Attach(Clock::now());
        else
            m_nextAttach = CycleAttachTime(Clock::now());
        if (m_config.cable)
            fcntl(STDIN_FILENO, F_SETFL, fcntl(STDIN_FILENO, F_GETFL) | O_NONBLOCK);

        std::vector<std::uint8_t> buffer(4096);
        // While paced, the next frame is expected right after a reply (or the rest of a frame
        // after its first bytes): poll without sleeping for a moment then, so the frame's arrival
        // time is not taken late by a wake-up from sleep.
        Clock::time_point spinUntil{};
        while (!g_stop) {
            pollfd fds[2]{{m_master, POLLIN, 0}, {m_stdinOpen ? STDIN_FILENO : -1, POLLIN, 0}};
            const bool spinning = Clock::now() < spinUntil;
            std::optional<Clock::time_point> until = NextChange();
            if (m_device->HasPartialFrame())
                until = std::min(until.value_or(Clock::time_point::max()), Clock::now() + kStaleFrame);
            timespec wait{0, 0};
            if (!spinning && until) {
                const auto left = std::max<Clock::duration>(*until - Clock::now(), Clock::duration::zero());
                const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
                wait = timespec{time_t(ns / 1000000000), long(ns % 1000000000)};
            }
            // Signals are let through only while waiting here, so none is lost between checks.
            const int ready = ppoll(fds, m_config.cable ? 2 : 1, spinning || until ? &wait : nullptr, &waiting);
            if (ready < 0) {
                if (errno == EINTR)
                    continue;
                std::perror("waypatch-devsim: poll");
                return Finish(kExitSystem);
            }
            if (m_config.cable && (fds[1].revents & (POLLIN | POLLHUP)))
                ReadCommands();
            Cycle(Clock::now());
            if (!(fds[0].revents & POLLIN)) {
                if (!spinning)
                    m_device->DropStale(Clock::now() - kStaleFrame);
                continue;
            }
            const ssize_t n = read(m_master, buffer.data(), buffer.size());
            if (n < 0 && (errno == EAGAIN || errno == EINTR))
                continue;
            if (n <= 0) {
                // Cannot happen while the slave end is held open here; do not spin if it does.
                std::perror("waypatch-devsim: read");
                return Finish(kExitSystem);
            }
            if (const std::optional<int> status = Handle(buffer.data(), std::size_t(n), spinUntil))
                return Finish(*status);
        }
        // Stopped: what had been written to the terminal by then is the device's too, so that a
        // device stopped the moment a run ends still counts the last frame that run sent. Bytes
        // written to a pseudo-terminal reach this end a moment later (the host's drain does not
        // wait for that), hence the short wait for more.
        for (;;) {
            pollfd fd{m_master, POLLIN, 0};
            if (poll(&fd, 1, int(kStopDrain.count())) <= 0 || !(fd.revents & POLLIN))
                break;
            const ssize_t n = read(m_master, buffer.data(), buffer.size());
            if (n <= 0)
                break;
            if (const std::optional<int> status = Handle(buffer.data(), std::size_t(n), spinUntil))
                return Finish(*status);
        }
        return Finish(kExitOk);
    }

private:
    // Bytes from the host: what the device makes of them. An exit status when the simulator ends
    // with them (a hang-up, the finish with --exit-after-finish, outputs that cannot be written).
    std::optional<int> Handle(const std::uint8_t* bytes, std::size_t n, Clock::time_point& spinUntil) {
        const auto now = Clock::now();
        if (!m_bAttached || now < m_deafUntil) {
            // Nobody at the far end, or a device still starting: the bytes are lost.
            char line[64];
            std::snprintf(line, sizeof line, "%s length=%zu", m_bAttached ? "starting" : "nobody", n);
            LogLine(line);
            return std::nullopt;
        }
        if (m_config.paced && m_config.spin)
            spinUntil = now + kSpinForFrame;
        for (const devsim::Event& event : m_device->Receive(bytes, n, now)) {
            if (event.frameLength != 9)
                m_lastRunFrame = now; // a block or the finish: the run goes on
            switch (event.kind) {
            case devsim::Event::Kind::Reply:
                Reply(event);
                if (m_config.paced && m_config.spin)
                    spinUntil = Clock::now() + kSpinForFrame;
                break;
            case devsim::Event::Kind::Silent:
                break;
            case devsim::Event::Kind::Hangup:
                return kExitOk;
            case devsim::Event::Kind::Finish:
                if (!WriteOutputs())
                    return kExitSystem;
                if (m_config.exitAfterFinish)
                    return kExitOk;
                if (m_config.restartMs > 0) {
                    m_deafUntil = Clock::now() + std::chrono::milliseconds(m_config.restartMs);
                    LogLine("restarting");
                }
                break;
            }
        }
        return std::nullopt;
    }

    void LogLine(const char* line) {
        if (m_log) {
            std::fprintf(m_log, "%s\n", line);
            std::fflush(m_log);
        }
    }

    void NewDevice() {
        m_device = std::make_unique<devsim::SimDevice>(m_config.device,
                                                       [this](const std::string& line) { LogLine(line.c_str()); });
    }

    // A new device at the far end of the cable: its own version, faults and empty images.
    void Attach(Clock::time_point now) {
        if (m_bAttached)
            return;
        if (m_config.cable)
            NewDevice();
        m_bAttached = true;
        m_attachedAt = now;
        m_lastRunFrame = {};
        m_nextAttach.reset();
        m_deafUntil = now + std::chrono::milliseconds(m_config.bootMs);
        if (m_config.cable)
            LogLine("attached");
        if (!m_config.banner.empty())
            Send(std::vector<std::uint8_t>(m_config.banner.begin(), m_config.banner.end()));
    }

    void Detach(Clock::time_point now) {
        if (!m_bAttached)
            return;
        m_bAttached = false;
        LogLine("detached");
        m_nextAttach = CycleAttachTime(now);
    }

    std::optional<Clock::time_point> CycleAttachTime(Clock::time_point now) const {
        if (m_config.cycleAttachMs < 0)
            return std::nullopt;
        return now + std::chrono::milliseconds(m_config.cycleAttachMs);
    }

    std::optional<Clock::time_point> DetachTime() const {
        if (!m_bAttached || m_config.cycleHoldMs < 0)
            return std::nullopt;
        const Clock::time_point from = m_lastRunFrame == Clock::time_point{} ? m_attachedAt : m_lastRunFrame;
        return from + std::chrono::milliseconds(m_config.cycleHoldMs);
    }

    // When something changes by itself: a device attached or taken off, a restart that ends.
    std::optional<Clock::time_point> NextChange() const {
        std::optional<Clock::time_point> next = m_bAttached ? DetachTime() : m_nextAttach;
        const auto now = Clock::now();
        if (m_bAttached && m_deafUntil > now)
            next = std::min(next.value_or(Clock::time_point::max()), m_deafUntil);
        return next;
    }

    void Cycle(Clock::time_point now) {
        if (!m_bAttached && m_nextAttach && now >= *m_nextAttach)
            Attach(now);
        else if (const auto detach = DetachTime(); detach && now >= *detach)
            Detach(now);
    }

    void ReadCommands() {
        char chunk[256];
        for (;;) {
            const ssize_t n = read(STDIN_FILENO, chunk, sizeof chunk);
            if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) {
                m_stdinOpen = false; // no more commands; the cable stays
                return;
            }
            if (n < 0)
                return;
            m_commands.append(chunk, std::size_t(n));
            std::size_t end;
            while ((end = m_commands.find('\n')) != std::string::npos) {
                const std::string command = m_commands.substr(0, end);
                m_commands.erase(0, end + 1);
                if (command == "attach")
                    Attach(Clock::now());
                else if (command == "detach")
                    Detach(Clock::now());
                else if (!command.empty())
                    std::fprintf(stderr, "waypatch-devsim: unknown command: %s\n", command.c_str());
            }
        }
    }

    bool OpenTerminal() {
        if (!m_pty.IsOpen()) {
            std::fprintf(stderr, "waypatch-devsim: %s\n", m_pty.Error().c_str());
            return false;
        }
        m_master = m_pty.Master();
        m_strSlave = m_pty.SlavePath();
        const char* name = m_strSlave.c_str();
        fcntl(m_master, F_SETFL, fcntl(m_master, F_GETFL) | O_NONBLOCK);

        if (!m_config.linkPath.empty()) {
            unlink(m_config.linkPath.c_str());
            if (symlink(name, m_config.linkPath.c_str()) != 0) {
                std::fprintf(stderr, "waypatch-devsim: cannot link %s: %s\n", m_config.linkPath.c_str(),
                             std::strerror(errno));
                return false;
            }
            m_bLinked = true;
        }
        return true;
    }

    void Send(const std::vector<std::uint8_t>& bytes) {
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = write(m_master, bytes.data() + done, bytes.size() - done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                // The host has not read for so long that the terminal is full: drop the reply.
                if (m_log)
                    std::fprintf(m_log, "reply dropped: %s\n", std::strerror(errno));
                return;
            }
            done += std::size_t(n);
        }
    }

    void Reply(const devsim::Event& event) {
        if (event.delay.count() > 0)
            SleepUntil(Clock::now() + event.delay);
        if (m_config.paced) {
            const auto due = event.firstByte + kCharTime * std::int64_t(event.frameLength + event.reply.size());
            if (m_config.spin)
                WaitUntilPrecisely(due);
            else
                SleepUntil(due);
        }
        Send(event.reply);
        NoteTime(event);
        if (event.secondPiece.empty())
            return;
        auto second = Clock::now() + kSplitPause;
        if (m_config.paced)
            second += kCharTime * std::int64_t(event.secondPiece.size());
        SleepUntil(second);
        Send(event.secondPiece);
    }

    bool WriteOutputs(bool atExit = false) {
        // A device attached last and never written to keeps the files of the one before it.
        if (atExit && m_config.cable && m_device->ProgramImage().empty() && m_device->GpsImage().empty())
            return true;
        bool ok = true;
        if (!m_config.programOut.empty())
            ok = WriteFile(m_config.programOut, m_device->ProgramImage()) && ok;
        if (!m_config.gpsOut.empty())
            ok = WriteFile(m_config.gpsOut, m_device->GpsImage()) && ok;
        if (m_log)
            std::fflush(m_log);
        return ok;
    }

    // A block of either section answered: its first byte's arrival and its reply's departure.
    void NoteTime(const devsim::Event& event) {
        const int section = event.frameLength == 69 ? 0 : event.frameLength == 261 ? 1 : -1;
        if (section < 0 || m_config.timesPath.empty())
            return;
        SectionTimes& t = m_times[section];
        if (t.blocks++ == 0)
            t.first = event.firstByte;
        else if (event.firstByte > t.last)
            t.turnarounds.push_back(event.firstByte - t.last);
        t.last = Clock::now();
    }

    void WriteTimes() {
        if (m_config.timesPath.empty())
            return;
        std::FILE* f = std::fopen(m_config.timesPath.c_str(), "w");
        if (!f)
            return;
        const char* names[] = {"program", "gps"};
        for (int i = 0; i < 2; ++i) {
            const auto ns = [](Clock::time_point t) {
                return static_cast<long long>(
                    std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count());
            };
            std::vector<Clock::duration>& turnarounds = m_times[i].turnarounds;
            long long turnaroundNs = 0;
            if (!turnarounds.empty()) {
                auto middle = turnarounds.begin() + std::ptrdiff_t(turnarounds.size() / 2);
                std::nth_element(turnarounds.begin(), middle, turnarounds.end());
                turnaroundNs =
                    static_cast<long long>(std::chrono::duration_cast<std::chrono::nanoseconds>(*middle).count());
            }
            std::fprintf(f, "%s %d %lld %lld %lld\n", names[i], m_times[i].blocks, ns(m_times[i].first),
                         ns(m_times[i].last), turnaroundNs);
        }
        std::fclose(f);
    }

    int Finish(int status) {
        WriteTimes();
        m_pty.Close(); // the host sees the line hang up
        m_master = -1;
        if (m_bLinked) {
            char target[4096];
            const ssize_t n = readlink(m_config.linkPath.c_str(), target, sizeof target - 1);
            if (n > 0 && std::string(target, std::size_t(n)) == m_strSlave)
                unlink(m_config.linkPath.c_str());
        }
        if (!WriteOutputs(true) && status == kExitOk)
            status = kExitSystem;
        if (m_log)
            std::fclose(m_log);
        m_log = nullptr;
        return status;
    }

    Config m_config;
    SectionTimes m_times[2]; // program, GPS
    std::unique_ptr<devsim::SimDevice> m_device;
    bool m_bAttached = true;
    bool m_stdinOpen = true;
    std::string m_commands;
    Clock::time_point m_attachedAt{};
    Clock::time_point m_lastRunFrame{};
    Clock::time_point m_deafUntil{};
    std::optional<Clock::time_point> m_nextAttach;
    FILE* m_log = nullptr;
    devsim::Pty m_pty;
    int m_master = -1;
    std::string m_strSlave;
    bool m_bLinked = false;
};

} // namespace

int main(int argc, char** argv) {
#ifdef __linux__
    // Paced replies wake from clock_nanosleep; the default 50 us of timer slack would be added to
    // every one of them.
    prctl(PR_SET_TIMERSLACK, 1UL, 0, 0, 0);
#endif
    Simulator simulator(ParseArguments(argc, argv));
    return simulator.Run();
}
