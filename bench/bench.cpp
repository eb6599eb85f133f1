// SPDX-License-Identifier: Apache-2.0
// waypatch-bench: how close a transfer comes to the serial line's limit.
//
// Upgrades the paced simulated device (it answers no earlier than a 115200-baud 8N1 line would)
// with a package of program and GPS blocks, once as the programs run the engine (10 ms ticks,
// replies decided on arrival) and once the way the tool was first laid out (15.625 ms ticks,
// replies looked at only on ticks). Efficiency = line time of the frames and replies ÷ measured
// time from a section's first frame to its last acknowledgement.
//
// Then how long finding the device takes, at the device: from "升级" to its first program block,
// with the device behind 5 silent ports and behind a port that takes 5 s to open, and until the
// failure with no device on 6 silent ports; every port asked at once, as the window and the
// command do, and one after another for comparison.
//
// With --paired N: only N paired rounds of the floor (bare blocking terminal I/O) against the
// found-port path of the command and of the window (RunThread, the run in its port's thread),
// their medians printed with the goal, and beside them each path's turnaround at the device (from
// a reply going out to the next block's first byte coming in, the simulator's median) beyond the
// floor's; --fail-below R makes it fail when the command's best round is below R of the floor's
// best (CI's line check, scripts/bench-line.sh).

#include "DevSim.h"
#include "FakeView.h"
#include "PackageFile.h"
#include "PortsVariable.h"
#include "SlowPort.h"
#include "devsim/Pty.h"
#include "devsim/SimDevice.h"
#include "link/SerialComm.h"
#include "package/Package.h"
#include "sysinfo/PortList.h"
#include "upgrade/DeviceRun.h"
#include "upgrade/RunThread.h"
#include "upgrade/TickTimers.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <optional>
#include <thread>
#include <tuple>
#include <vector>

using namespace waypatch;

namespace {

constexpr double kCharUs = 1e6 * 10 / 115200; // one 8N1 character: 86.806 us

double CpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

long PeakRssKb() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

// The communications control with a clock on every write and read.
class TimedComm : public CSerialComm {
public:
    struct Event {
        qint64 ns;
        bool write;
        QByteArray bytes;
    };
    explicit TimedComm(const QElapsedTimer& clock, PortListSource ports = SerialPortList)
        : CSerialComm(std::move(ports)), m_clock(clock) {}
    void SetOutput(const QByteArray& bytes) override {
        events.push_back({m_clock.nsecsElapsed(), true, bytes.left(4)});
        CSerialComm::SetOutput(bytes);
    }
    QByteArray GetInput() override {
        QByteArray bytes = CSerialComm::GetInput();
        if (!bytes.isEmpty())
            events.push_back({m_clock.nsecsElapsed(), false, bytes});
        return bytes;
    }
    std::vector<Event> events;

private:
    const QElapsedTimer& m_clock;
};

// Answers the Open dialog with the benchmark's package and notes when the device's version is shown.
class BenchView : public FakeView {
public:
    BenchView(const QString& package, const QElapsedTimer& clock) : m_clock(clock) { choices.push_back(package); }
    qint64 versionShownNs = -1;

    void SetVersionText(int id, const QByteArray& version) override {
        FakeView::SetVersionText(id, version);
        if (id == kDeviceVersionField && versionShownNs < 0)
            versionShownNs = m_clock.nsecsElapsed();
    }
    std::optional<RunOutcome> Outcome() const {
        return outcomes.empty() ? std::nullopt : std::optional<RunOutcome>(outcomes.front());
    }

private:
    const QElapsedTimer& m_clock;
};

struct Config {
    QString name;
    double tickMs;
    bool decideOnArrival;
    bool atOnce = false; // found by asking every port at once: the run goes on over the port the search opened
};

struct SectionFigures {
    int blocks = 0;
    double lineS = 0, measuredS = 0;
    double decideUs = 0; // median: acknowledgement read to the next frame written
    double waitUs = 0;   // median: frame written to its acknowledgement read, less the line time
    // Median, taken at the device: from a reply going out to the next block's first byte coming in.
    double turnaroundUs = 0;
    double Efficiency() const { return measuredS > 0 ? lineS / measuredS : 0; }
};

struct RunFigures {
    bool ok = false;
    SectionFigures program, gps;
    double probeMs = 0;  // press to the device's version shown
    double cpuShare = 0; // tool CPU during the transfer, share of one core
    double idleCpuMs = 0;
    bool idleTimers = false;
};

// From a section's first frame to the read that held the acknowledgement of its last block.
SectionFigures Measure(const std::vector<TimedComm::Event>& events, int kind, int frameLength) {
    SectionFigures f;
    qint64 first = -1, lastAck = -1;
    int frames = 0;
    bool awaitingAck = false;
    for (const auto& e : events) {
        if (e.write) {
            awaitingAck = e.bytes.size() >= 2 && quint8(e.bytes[1]) == kind;
            if (awaitingAck) {
                ++frames;
                if (first < 0)
                    first = e.ns;
            }
        } else if (awaitingAck && quint8(e.bytes[0]) == kind) {
            lastAck = e.ns;
        }
    }
    f.blocks = frames;
    f.lineS = frames * (frameLength + 1) * kCharUs / 1e6;
    f.measuredS = (first >= 0 && lastAck > first) ? double(lastAck - first) / 1e9 : 0;
    return f;
}

RunFigures RunOnce(const Config& config, const QString& devsim, const QString& package, const QStringList& devsimArgs) {
    RunFigures out;
    DevSim sim(devsimArgs, devsim);
    if (sim.Path().isEmpty()) {
        std::fprintf(stderr, "waypatch-bench: cannot start %s\n", qPrintable(devsim));
        return out;
    }
    PortsVariable ports({sim.Path()});

    QElapsedTimer clock;
    clock.start();
    BenchView view(package, clock);
    DeviceRun::Options options;
    options.engine = {0, config.decideOnArrival};
    options.tickPeriodMs = config.tickMs;
    options.askAllPorts = config.atOnce;
    RunListener listener;
    std::optional<DeviceRun> runs;
    // The search makes its ports in their threads; the one it hands over is the one timed.
    std::atomic<TimedComm*> searched{nullptr};
    if (config.atOnce) {
        SetSearchPortMaker([&clock, &searched](const QString& path) -> std::unique_ptr<CSerialComm> {
            auto comm = std::make_unique<TimedComm>(clock, [path] { return QStringList{path}; });
            searched = comm.get();
            return comm;
        });
        runs.emplace(listener, SerialPortList, options, &view);
    } else {
        runs.emplace(listener,
                     DeviceRun::Parts{std::make_unique<TimedComm>(clock), std::make_unique<CTickTimers>(config.tickMs)},
                     options, &view);
    }
    DeviceRun& run = *runs;
    const TickSource& timers = run.Ticks();
    QEventLoop loop;
    view.onRunFinished = [&loop](RunOutcome) { QTimer::singleShot(0, &loop, &QEventLoop::quit); };

    run.SelectPackage();
    const qint64 pressNs = clock.nsecsElapsed();
    const double cpuBefore = CpuSeconds();
    run.Upgrade();
    QTimer::singleShot(600000, &loop, &QEventLoop::quit);
    if (!view.Outcome())
        loop.exec();
    const double wallS = double(clock.nsecsElapsed() - pressNs) / 1e9;
    const double cpuS = CpuSeconds() - cpuBefore;
    out.ok = view.Outcome() == RunOutcome::Upgraded;
    SetSearchPortMaker(nullptr);
    TimedComm& comm = config.atOnce ? *searched.load() : static_cast<TimedComm&>(run.Comm());
    out.program = Measure(comm.events, 1, 69);
    out.gps = Measure(comm.events, 2, 261);
    for (const auto& [kind, frameLength, section] : {std::tuple{1, 69, &out.program}, std::tuple{2, 261, &out.gps}}) {
        std::vector<double> decide, wait;
        for (std::size_t i = 1; i + 1 < comm.events.size(); ++i) {
            const auto& e = comm.events[i];
            const auto& prev = comm.events[i - 1];
            if (!e.write && prev.write && prev.bytes.size() >= 2 && quint8(prev.bytes[1]) == kind) {
                wait.push_back(double(e.ns - prev.ns) / 1e3 - (frameLength + 1) * kCharUs);
                if (comm.events[i + 1].write)
                    decide.push_back(double(comm.events[i + 1].ns - e.ns) / 1e3);
            }
        }
        std::sort(decide.begin(), decide.end());
        std::sort(wait.begin(), wait.end());
        section->decideUs = decide.empty() ? 0 : decide[decide.size() / 2];
        section->waitUs = wait.empty() ? 0 : wait[wait.size() / 2];
    }
    out.probeMs = view.versionShownNs >= 0 ? double(view.versionShownNs - pressNs) / 1e6 : -1;
    out.cpuShare = wallS > 0 ? cpuS / wallS : 0;

    // A second with no run: nothing should tick.
    const double idleBefore = CpuSeconds();
    QEventLoop idle;
    QTimer::singleShot(1000, &idle, &QEventLoop::quit);
    idle.exec();
    out.idleCpuMs = (CpuSeconds() - idleBefore) * 1000;
    out.idleTimers = false;
    for (int id = 1; id <= 3; ++id)
        out.idleTimers = out.idleTimers || timers.IsRunning(id);
    return out;
}

// The simulator's median turnaround of `section` ("program", "gps") from its --times file, in us;
// 0 when it has none. The simulator writes the file when it is stopped.
double TurnaroundUs(const QString& timesPath, const char* section) {
    QFile file(timesPath);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    while (!file.atEnd()) {
        const QList<QByteArray> fields = file.readLine().simplified().split(' ');
        if (fields.size() >= 5 && fields[0] == section && fields[1].toInt() > 0)
            return fields[4].toDouble() / 1e3;
    }
    return 0;
}

// The same exchange without the tool: blocking writes and reads on the terminal, nothing else.
// What this machine's pseudo-terminals and scheduler allow at best.
SectionFigures RawFloor(const QString& devsim, int kind, int blocks) {
    SectionFigures f;
    QTemporaryDir dir;
    const QString times = dir.filePath(QStringLiteral("times.txt"));
    DevSim sim({QStringLiteral("--paced"), QStringLiteral("--times"), times}, devsim);
    if (sim.Path().isEmpty())
        return f;
    const int fd = ::open(sim.Path().toLocal8Bit().constData(), O_RDWR | O_NOCTTY);
    if (fd < 0)
        return f;
    termios t{};
    tcgetattr(fd, &t);
    cfmakeraw(&t);
    tcsetattr(fd, TCSANOW, &t);
    const int payload = kind == 1 ? 64 : 256;
    auto exchange = [fd](const std::vector<std::uint8_t>& frame, int replyLength) {
        if (::write(fd, frame.data(), frame.size()) != ssize_t(frame.size()))
            return false;
        std::uint8_t reply[8];
        int got = 0;
        while (got < replyLength) {
            const ssize_t n = ::read(fd, reply + got, std::size_t(replyLength - got));
            if (n <= 0)
                return false;
            got += int(n);
        }
        return true;
    };
    std::vector<std::uint8_t> query{0x69, 0, 0, 0, 'V', '2', '0', '0'};
    unsigned sum = 0;
    for (auto b : query)
        sum += b;
    query.push_back(std::uint8_t(0u - sum));
    bool ok = exchange(query, 5);
    QElapsedTimer clock;
    clock.start();
    for (int block = 0; ok && block < blocks; ++block) {
        std::vector<std::uint8_t> frame{0x69, std::uint8_t(kind), std::uint8_t(block), std::uint8_t(block >> 8)};
        frame.resize(std::size_t(4 + payload), 0x5A);
        sum = 0;
        for (auto b : frame)
            sum += b;
        frame.push_back(std::uint8_t(0u - sum));
        ok = exchange(frame, 1);
    }
    ::close(fd);
    if (!ok)
        return f;
    f.blocks = blocks;
    f.lineS = blocks * (payload + 5 + 1) * kCharUs / 1e6;
    f.measuredS = double(clock.nsecsElapsed()) / 1e9;
    sim.Stop(); // after the clock: stopping takes the simulator a moment
    f.turnaroundUs = TurnaroundUs(times, kind == 1 ? "program" : "gps");
    return f;
}

// The command's, the station's and the window's run (RunThread): every port asked at once, the run
// going on in the thread of the port that answered; the window's with a display, which hears what
// the engine shows on this thread. The port found is the one timed.
RunFigures ThreadedRun(const QString& devsim, const QString& package, bool display) {
    RunFigures out;
    QTemporaryDir dir;
    const QString times = dir.filePath(QStringLiteral("times.txt"));
    DevSim sim({QStringLiteral("--paced"), QStringLiteral("--times"), times}, devsim);
    if (sim.Path().isEmpty())
        return out;
    QElapsedTimer clock;
    clock.start();
    std::atomic<TimedComm*> searched{nullptr};
    SetSearchPortMaker([&clock, &searched](const QString& path) -> std::unique_ptr<CSerialComm> {
        auto comm = std::make_unique<TimedComm>(clock, [path] { return QStringList{path}; });
        searched = comm.get();
        return comm;
    });
    struct Ends : RunListener {
        std::optional<RunOutcome> outcome;
        QEventLoop loop;
        void Finished(const RunEnd& end) override {
            outcome = end.outcome;
            loop.quit();
        }
    } ends;
    BenchView view(package, clock);
    DeviceRun::Options options;
    options.tickPeriodMs = CTickTimers::kDefaultPeriodMs;
    {
        RunThread run(
            ends, [path = sim.Path()] { return QStringList{path}; }, options, display ? &view : nullptr);
        run.SetPackagePath(package);
        run.SelectPackage();
        const double cpuBefore = CpuSeconds();
        const qint64 pressNs = clock.nsecsElapsed();
        run.Upgrade();
        QTimer::singleShot(600000, &ends.loop, &QEventLoop::quit);
        ends.loop.exec();
        const double wallS = double(clock.nsecsElapsed() - pressNs) / 1e9;
        out.cpuShare = wallS > 0 ? (CpuSeconds() - cpuBefore) / wallS : 0;
        out.ok = ends.outcome == RunOutcome::Upgraded && searched.load();
        // The run has ended: its port is written no more, and goes with the run.
        if (out.ok) {
            out.program = Measure(searched.load()->events, 1, 69);
            out.gps = Measure(searched.load()->events, 2, 261);
        }
    }
    SetSearchPortMaker(nullptr);
    sim.Stop();
    out.program.turnaroundUs = TurnaroundUs(times, "program");
    out.gps.turnaroundUs = TurnaroundUs(times, "gps");
    return out;
}

double Median(std::vector<double> values) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Paired rounds: in each, the floor (bare blocking terminal I/O) and then each found-port path,
// the command's and the window's, so that every ratio compares runs made moments apart on the same
// machine. Prints the medians with their goals, and the best of the rounds: the floor's fastest
// against the path's fastest. Load only ever adds time, so on a busy machine the best is what stays
// steady while single rounds swing by several per cent. False when the command's best is below
// `failBelow` for either section (0: never).
bool PairedFigures(const QString& devsim, const QString& package, int programBlocks, int gpsBlocks, int rounds,
                   double failBelow, const QString& csvPath) {
    struct Path {
        const char* name;
        std::vector<double> ratio[2];        // program, GPS: tool efficiency / floor efficiency
        std::vector<double> extraUs[2];      // per block, beyond the floor
        std::vector<double> turnaroundUs[2]; // the device's median turnaround, beyond the floor's
        std::vector<double> cpu;
        double bestTool[2] = {0, 0}, bestFloor[2] = {0, 0};
    };
    Path paths[] = {{"command"}, {"window"}};
    QFile csv(csvPath);
    const bool writeCsv = !csvPath.isEmpty() && csv.open(QIODevice::WriteOnly | QIODevice::Truncate);
    QTextStream csvOut(&csv);
    if (writeCsv)
        csvOut << "round,path,section,blocks,floor_s,tool_s,ratio,extra_us_per_block,cpu_share,"
                  "floor_turnaround_us,tool_turnaround_us\n";
    bool allOk = true;
    for (int round = 1; round <= rounds; ++round) {
        const SectionFigures floor[2] = {RawFloor(devsim, 1, programBlocks), RawFloor(devsim, 2, gpsBlocks)};
        for (Path& path : paths) {
            const RunFigures r = ThreadedRun(devsim, package, &path == &paths[1]);
            if (!r.ok || floor[0].blocks == 0 || floor[1].blocks == 0) {
                std::printf("round %d: %s run did not succeed\n", round, path.name);
                allOk = false;
                continue;
            }
            const SectionFigures tool[2] = {r.program, r.gps};
            for (int k = 0; k < 2; ++k) {
                const double ratio = tool[k].Efficiency() / floor[k].Efficiency();
                const double extra = (tool[k].measuredS / tool[k].blocks - floor[k].measuredS / floor[k].blocks) * 1e6;
                path.ratio[k].push_back(ratio);
                path.extraUs[k].push_back(extra);
                path.turnaroundUs[k].push_back(tool[k].turnaroundUs - floor[k].turnaroundUs);
                const auto faster = [](double& best, double s) { best = best > 0 ? std::min(best, s) : s; };
                faster(path.bestTool[k], tool[k].measuredS / tool[k].blocks);
                faster(path.bestFloor[k], floor[k].measuredS / floor[k].blocks);
                if (writeCsv)
                    csvOut << round << ',' << path.name << ',' << (k ? "gps" : "program") << ',' << tool[k].blocks
                           << ',' << floor[k].measuredS << ',' << tool[k].measuredS << ',' << ratio << ',' << extra
                           << ',' << r.cpuShare << ',' << floor[k].turnaroundUs << ',' << tool[k].turnaroundUs << '\n';
            }
            path.cpu.push_back(r.cpuShare);
            std::printf("round %d %-8s program %.4f  gps %.4f of the floor\n", round, path.name, path.ratio[0].back(),
                        path.ratio[1].back());
        }
    }
    constexpr double kGoal = 0.995;
    std::printf("\nfound-port path against the floor, median of %d paired rounds (%d program, %d GPS blocks):\n",
                rounds, programBlocks, gpsBlocks);
    bool met = allOk;
    for (Path& path : paths) {
        for (int k = 0; k < 2; ++k) {
            const double ratio = Median(path.ratio[k]);
            const bool goal = ratio >= kGoal;
            std::printf("  %-8s %-8s %.4f of the floor, %+.0f us per block (goal >= %.3f: %s)\n", path.name,
                        k ? "gps" : "program", ratio, Median(path.extraUs[k]), kGoal, goal ? "met" : "MISSED");
            const double best = path.bestTool[k] > 0 ? path.bestFloor[k] / path.bestTool[k] : 0;
            const double bestExtraUs = (path.bestTool[k] - path.bestFloor[k]) * 1e6;
            std::printf("  %-8s %-8s %.4f of the floor at best of %d, %+.0f us per block\n", path.name,
                        k ? "gps" : "program", best, rounds, bestExtraUs);
            std::printf("  %-8s %-8s turnaround at the device %+.0f us beyond the floor's (median of the rounds)\n",
                        path.name, k ? "gps" : "program", Median(path.turnaroundUs[k]));
            if (writeCsv) {
                csvOut << "median," << path.name << ',' << (k ? "gps" : "program") << ",,,," << ratio << ','
                       << Median(path.extraUs[k]) << ',' << Median(path.cpu) << '\n';
                csvOut << "best," << path.name << ',' << (k ? "gps" : "program") << ",," << path.bestFloor[k] << ','
                       << path.bestTool[k] << ',' << best << ',' << bestExtraUs << ",\n";
            }
            if (&path == &paths[0] && failBelow > 0 && best < failBelow) {
                std::printf("  FAILED: the command's %s blocks are below %.3f of the floor at best\n",
                            k ? "GPS" : "program", failBelow);
                met = false;
            }
        }
        std::printf("  %-8s cpu      %.2f%% of one core during the transfer\n", path.name, Median(path.cpu) * 100);
    }
    return met;
}

int MemoryRun(const QString& devsim, const QString& package) {
    DevSim sim({}, devsim);
    if (sim.Path().isEmpty())
        return 1;
    PortsVariable ports({sim.Path()});
    QElapsedTimer clock;
    clock.start();
    BenchView view(package, clock);
    RunListener listener;
    DeviceRun run(listener, SerialPortList, &view);
    QEventLoop loop;
    view.onRunFinished = [&loop](RunOutcome) { QTimer::singleShot(0, &loop, &QEventLoop::quit); };
    run.SelectPackage();
    run.Upgrade();
    if (!view.Outcome())
        loop.exec();
    const bool upgraded = view.Outcome() == RunOutcome::Upgraded;
    std::printf("%ld %.3f %d\n", PeakRssKb(), double(clock.nsecsElapsed()) / 1e9, upgraded ? 1 : 0);
    return upgraded ? 0 : 1;
}

} // namespace

// The device on a pseudo-terminal, played in a thread of its own so the time its first program
// block arrives is taken where it arrives.
class ThreadDevice {
public:
    using Clock = std::chrono::steady_clock;
    ThreadDevice() {
        m_thread = std::thread([this] { Serve(); });
    }
    ~ThreadDevice() {
        m_stop = true;
        m_thread.join();
    }
    QString Path() const { return QString::fromStdString(m_pty.SlavePath()); }
    std::optional<Clock::time_point> FirstProgramBlock() const {
        const auto ns = m_firstProgramNs.load();
        if (ns < 0)
            return std::nullopt;
        return Clock::time_point(Clock::duration(ns));
    }

private:
    void Serve() {
        devsim::SimDevice device(devsim::Options{}, [this](const std::string& line) {
            if (line.rfind("program ", 0) == 0 && m_firstProgramNs < 0)
                m_firstProgramNs = Clock::now().time_since_epoch().count();
        });
        std::vector<std::uint8_t> buffer(4096);
        while (!m_stop) {
            pollfd fd{m_pty.Master(), POLLIN, 0};
            if (::poll(&fd, 1, 20) <= 0)
                continue;
            const ssize_t n = ::read(m_pty.Master(), buffer.data(), buffer.size());
            if (n <= 0)
                continue;
            for (const devsim::Event& event : device.Receive(buffer.data(), std::size_t(n), Clock::now())) {
                if (event.kind != devsim::Event::Kind::Reply)
                    continue;
                for (const auto* piece : {&event.reply, &event.secondPiece}) {
                    if (!piece->empty() && ::write(m_pty.Master(), piece->data(), piece->size()) < 0)
                        break;
                }
            }
        }
    }

    devsim::Pty m_pty;
    std::atomic<bool> m_stop{false};
    std::atomic<Clock::rep> m_firstProgramNs{-1};
    std::thread m_thread;
};

// The engine's own port, one port after another, with COM1 slow to open: the way the device was
// looked for before every port was asked at once.
class SlowFirstComm : public CSerialComm {
public:
    SlowFirstComm(PortListSource ports, int openMs) : CSerialComm(std::move(ports)), m_openMs(openMs) {}
    void SetCommPort(short port) override {
        m_port = port;
        CSerialComm::SetCommPort(port);
    }
    void SetPortOpen(bool open) override {
        if (open && m_port == 1 && !GetPortOpen())
            QThread::msleep(m_openMs);
        CSerialComm::SetPortOpen(open);
    }

private:
    short m_port = 1;
    int m_openMs;
};

struct SearchSetup {
    const char* name;
    int silentPorts;
    bool slowFirst; // COM1 takes kSlowOpenMs to open
    bool device;    // on the port after the others
    double goalS;
};
constexpr int kSlowOpenMs = 5000;

// Seconds from "升级" to the device's first program block, or to the end of the run when there is
// no device; negative when that did not come.
double TimeSearch(const SearchSetup& setup, bool atOnce, const QString& package) {
    std::vector<std::unique_ptr<devsim::Pty>> silent;
    QStringList paths;
    for (int i = 0; i < setup.silentPorts; ++i) {
        silent.push_back(std::make_unique<devsim::Pty>());
        paths << QString::fromStdString(silent.back()->SlavePath());
    }
    std::optional<ThreadDevice> device;
    if (setup.device) {
        device.emplace();
        paths << device->Path();
    }
    std::optional<SlowPorts> slow;
    if (setup.slowFirst && atOnce)
        slow.emplace(QStringList{paths.first()}, kSlowOpenMs);

    QElapsedTimer clock;
    BenchView view(package, clock);
    RunListener listener;
    DeviceRun::Options options;
    options.askAllPorts = atOnce;
    const PortListSource ports = [paths] { return paths; };
    std::optional<DeviceRun> run;
    if (setup.slowFirst && !atOnce) {
        DeviceRun::Parts parts;
        parts.comm = std::make_unique<SlowFirstComm>(ports, kSlowOpenMs);
        parts.ticks = std::make_unique<CTickTimers>(options.tickPeriodMs);
        run.emplace(listener, std::move(parts), options, &view);
    } else {
        run.emplace(listener, ports, options, &view);
    }
    if (run->SelectPackage() != SelectionOutcome::Ready)
        return -1;

    QEventLoop loop;
    QTimer poll;
    double seconds = -1;
    const auto start = ThreadDevice::Clock::now();
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (device && device->FirstProgramBlock()) {
            seconds = std::chrono::duration<double>(*device->FirstProgramBlock() - start).count();
            loop.quit();
        } else if (!view.outcomes.empty()) {
            if (!device)
                seconds = std::chrono::duration<double>(ThreadDevice::Clock::now() - start).count();
            loop.quit();
        }
    });
    poll.start(1);
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    clock.start();
    run->Upgrade();
    loop.exec();
    run->Shutdown();
    return seconds;
}

bool SearchFigures(const QString& package, const QString& csvPath) {
    QFile csv(csvPath);
    if (!csv.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        std::fprintf(stderr, "waypatch-bench: cannot write %s\n", qPrintable(csvPath));
        return false;
    }
    QTextStream csvOut(&csv);
    csvOut << "setup,at_once_s,one_by_one_s,goal_s\n";
    const SearchSetup setups[] = {
        {"device behind 5 silent ports", 5, false, true, 0.5},
        {"device behind a port that takes 5 s to open", 0, true, true, 1.0},
        {"no device on 6 silent ports, until the failure", 6, false, false, 3.5},
    };
    std::printf("\n%-50s %10s %14s %6s\n", "finding the device", "at once s", "one by one s", "goal s");
    bool ok = true;
    for (const SearchSetup& setup : setups) {
        // The slow port's own setup has one port to open slowly, and the device behind it.
        SearchSetup s = setup;
        if (s.slowFirst)
            s.silentPorts = 1;
        const double atOnce = TimeSearch(s, true, package);
        const double oneByOne = TimeSearch(s, false, package);
        const bool met = atOnce >= 0 && atOnce <= s.goalS;
        ok = ok && met;
        std::printf("%-50s %10.3f %14.3f %6.1f%s\n", s.name, atOnce, oneByOne, s.goalS, met ? "" : "  (NOT MET)");
        csvOut << '"' << s.name << "\"," << atOnce << ',' << oneByOne << ',' << s.goalS << '\n';
    }
    return ok;
}

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QString here = QCoreApplication::applicationDirPath();
    QString devsim = here + QStringLiteral("/waypatch-devsim");
    QString csvPath = QStringLiteral("bench-results.csv");
    int programBlocks = 256, gpsBlocks = 256;
    int memoryMiB = 16;
    QString searchCsvPath = QStringLiteral("bench-search.csv");
    bool searchOnly = false;
    int pairedRounds = 0;
    double failBelow = 0;
    QString pairedCsvPath;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        const QString& a = args[i];
        const bool hasValue = i + 1 < args.size();
        if (a == "--memory-run" && hasValue)
            return MemoryRun(devsim, args[++i]);
        if (a == "--csv" && hasValue)
            csvPath = args[++i];
        else if (a == "--search-csv" && hasValue)
            searchCsvPath = args[++i];
        else if (a == "--search-only")
            searchOnly = true;
        else if (a == "--paired" && hasValue)
            pairedRounds = args[++i].toInt();
        else if (a == "--fail-below" && hasValue)
            failBelow = args[++i].toDouble();
        else if (a == "--paired-csv" && hasValue)
            pairedCsvPath = args[++i];
        else if (a == "--devsim" && hasValue)
            devsim = args[++i];
        else if (a == "--program-blocks" && hasValue)
            programBlocks = args[++i].toInt();
        else if (a == "--gps-blocks" && hasValue)
            gpsBlocks = args[++i].toInt();
        else if (a == "--memory-mib" && hasValue)
            memoryMiB = args[++i].toInt();
        else {
            std::fprintf(stderr,
                         "Usage: waypatch-bench [--csv FILE] [--devsim PATH] [--program-blocks N] [--gps-blocks N]\n"
                         "                      [--memory-mib N (0: skip the memory run)]\n"
                         "                      [--search-csv FILE] [--search-only]\n"
                         "                      [--paired ROUNDS [--fail-below RATIO] [--paired-csv FILE]]\n");
            return 2;
        }
    }

    QTemporaryDir dir;
    const QString package = dir.filePath("bench.dat");
    if (!WriteFile(package, MakePackage(qsizetype(programBlocks) * 64, qsizetype(gpsBlocks) * 256)))
        return 1;

    if (pairedRounds > 0)
        return PairedFigures(devsim, package, programBlocks, gpsBlocks, pairedRounds, failBelow, pairedCsvPath) ? 0 : 1;

    if (searchOnly) {
        const bool met = SearchFigures(package, searchCsvPath);
        std::printf("\nCSV: %s\n", qPrintable(QFileInfo(searchCsvPath).absoluteFilePath()));
        return met ? 0 : 1;
    }

    const Config configs[] = {
        {QStringLiteral("on arrival, 10 ms ticks"), CTickTimers::kDefaultPeriodMs, true},
        {QStringLiteral("on ticks, 15.625 ms"), CUpgradeEngine::kBaseTickMs, false},
        {QStringLiteral("found at once, 10 ms ticks"), CTickTimers::kDefaultPeriodMs, true, true},
    };
    QFile csv(csvPath);
    if (!csv.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        std::fprintf(stderr, "waypatch-bench: cannot write %s\n", qPrintable(csvPath));
        return 1;
    }
    QTextStream csvOut(&csv);
    csvOut << "mode,section,blocks,line_s,measured_s,efficiency,probe_ms,cpu_share,idle_cpu_ms,idle_timers\n";

    std::printf("%-26s %-8s %6s %9s %11s %10s\n", "mode", "section", "blocks", "line s", "measured s", "efficiency");
    bool allOk = true;
    std::vector<RunFigures> figures;
    for (const Config& c : configs) {
        const RunFigures r = RunOnce(c, devsim, package, {QStringLiteral("--paced")});
        figures.push_back(r);
        allOk = allOk && r.ok;
        for (const auto& [name, s] : {std::pair{"program", r.program}, std::pair{"gps", r.gps}}) {
            std::printf("%-26s %-8s %6d %9.3f %11.3f %10.3f\n", qPrintable(c.name), name, s.blocks, s.lineS,
                        s.measuredS, s.Efficiency());
            csvOut << '"' << c.name << "\"," << name << ',' << s.blocks << ',' << s.lineS << ',' << s.measuredS << ','
                   << s.Efficiency() << ',' << r.probeMs << ',' << r.cpuShare << ',' << r.idleCpuMs << ','
                   << (r.idleTimers ? 1 : 0) << '\n';
        }
        if (!r.ok)
            std::printf("%-26s run did not succeed\n", qPrintable(c.name));
    }
    for (const auto& [name, kind, blocks] :
         {std::tuple{"program", 1, programBlocks}, std::tuple{"gps", 2, gpsBlocks}}) {
        const SectionFigures s = RawFloor(devsim, kind, blocks);
        std::printf("%-26s %-8s %6d %9.3f %11.3f %10.3f\n", "floor: bare terminal I/O", name, s.blocks, s.lineS,
                    s.measuredS, s.Efficiency());
        csvOut << "\"floor: bare terminal I/O\"," << name << ',' << s.blocks << ',' << s.lineS << ',' << s.measuredS
               << ',' << s.Efficiency() << ",,,,\n";
    }
    const RunFigures& ours = figures.front();
    std::printf("\nprobe: device found and version read %.1f ms after the press\n", ours.probeMs);
    for (const auto& [name, s] : {std::pair{"program", ours.program}, std::pair{"gps", ours.gps}})
        std::printf("%s blocks: %.0f us from acknowledgement to next frame, %.0f us of round trip beyond the line "
                    "(medians)\n",
                    name, s.decideUs, s.waitUs);
    std::printf("cpu:   %.2f%% of one core during the paced transfer\n", ours.cpuShare * 100);
    std::printf("idle:  %.1f ms of CPU in 1 s after the run; timers running: %s\n", ours.idleCpuMs,
                ours.idleTimers ? "yes" : "no");
    std::printf("ratio: program %.2fx, gps %.2fx faster than deciding on 15.625 ms ticks\n",
                figures[1].program.measuredS / ours.program.measuredS, figures[1].gps.measuredS / ours.gps.measuredS);

    if (memoryMiB > 0) {
        const QString big = dir.filePath("big.dat");
        if (!WriteFile(big, MakePackage(0, qsizetype(memoryMiB) << 20)))
            return 1;
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(), {"--devsim", devsim, "--memory-run", big});
        child.waitForFinished(-1);
        const QStringList parts = QString::fromUtf8(child.readAllStandardOutput()).split(' ');
        if (parts.size() == 3) {
            std::printf("memory: %d MiB GPS package upgraded (unpaced) in %s s, peak RSS %.1f MiB%s\n", memoryMiB,
                        qPrintable(parts[1]), parts[0].toDouble() / 1024, parts[2].trimmed() == "1" ? "" : " (FAILED)");
            csvOut << "\"memory " << memoryMiB << " MiB gps\",gps," << (memoryMiB << 12) << ",," << parts[1]
                   << ",,,,,\n";
            csvOut << "\"peak rss MiB\",,,," << parts[0].toDouble() / 1024 << ",,,,,\n";
            allOk = allOk && parts[2].trimmed() == "1";
        } else {
            std::printf("memory run failed\n");
            allOk = false;
        }
    }
    allOk = SearchFigures(package, searchCsvPath) && allOk;
    std::printf("\nCSV: %s, %s\n", qPrintable(QFileInfo(csvPath).absoluteFilePath()),
                qPrintable(QFileInfo(searchCsvPath).absoluteFilePath()));
    return allOk ? 0 : 1;
}
