// SPDX-License-Identifier: Apache-2.0
// waypatch-station-bench: how the station scales with the number of devices it upgrades at once.
//
// Starts 1, 2, 4, 8, 16, 32 and 64 line-paced simulated devices and upgrades them with one
// `waypatch-cli station` each time, measuring the slowest device's run, the station's wall time and its CPU
// (user + system, from wait4), and the simulators' CPU beside it. The simulators pace with
// --paced-sleep: they sleep to each reply's time instead of spinning around it, so many of them
// leave the CPU to the station on a small machine. One more run of a single device with --paced
// (spinning) tells what sleeping costs. Then the same with the station window (`waypatch --station
// --auto`, offscreen) for 1, 4, 8 and 16 devices, and the window idle with nothing plugged in.

#include "DevSim.h"
#include "PackageFile.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

extern char** environ;

namespace {

constexpr double kCharS = 10.0 / 115200; // one 8N1 character

struct Figures {
    QString front = QStringLiteral("command");
    int devices = 0;
    QString pacing;
    int upgraded = 0;
    double slowestS = 0; // the slowest device's run, press to last acknowledgement
    double fastestS = 0;
    double wallS = 0;   // the station process from start to exit
    double cpuS = 0;    // its user + system time
    double simCpuS = 0; // the simulators' user + system time, all together
    double CpuShare() const { return wallS > 0 ? cpuS / wallS : 0; }
    double SimCpuShare() const { return wallS > 0 ? simCpuS / wallS : 0; }
};

// A running process's user + system time so far, from /proc; 0 when it cannot be read.
double ProcessCpuS(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray text = stat.readAll();
    // The fields after the command's closing parenthesis; utime and stime are the 12th and 13th.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return 0;
    return double(fields[11].toLongLong() + fields[12].toLongLong()) / double(sysconf(_SC_CLK_TCK));
}

pid_t Spawn(const QList<QByteArray>& arguments, const QString& out) {
    QList<QByteArray> args = arguments;
    std::vector<char*> argv;
    for (QByteArray& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.toLocal8Bit().constData(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return spawned == 0 ? pid : -1;
}

int WholeLines(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? int(file.readAll().count('\n')) : 0;
}

double Seconds(const timeval& t) {
    return double(t.tv_sec) + double(t.tv_usec) / 1e6;
}

// Runs the station over `ports` with its JSON events into `events`; its rusage and wall time.
bool RunStation(const QString& cli, const QString& package, const QStringList& ports, const QString& events,
                Figures& f) {
    QList<QByteArray> args{cli.toLocal8Bit(), "station", package.toLocal8Bit(), "--json"};
    for (const QString& port : ports)
        args << "-p" << port.toLocal8Bit();
    timespec start{}, end{};
    clock_gettime(CLOCK_MONOTONIC, &start);
    const pid_t pid = Spawn(args, events);
    if (pid < 0)
        return false;
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid)
        return false;
    clock_gettime(CLOCK_MONOTONIC, &end);
    f.wallS = double(end.tv_sec - start.tv_sec) + double(end.tv_nsec - start.tv_nsec) / 1e9;
    f.cpuS = Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
    return WIFEXITED(status);
}

// Runs the station window offscreen with --auto over `ports` until its record holds a line for
// every port; its CPU and wall time until then, start-up included. The record's lines are
// rewritten as `finished` events into `events`, so they are read as the command's are.
bool RunWindow(const QString& window, const QString& package, const QStringList& ports, const QString& events,
               Figures& f) {
    const QString record = events + QStringLiteral(".record");
    QFile::remove(record);
    QList<QByteArray> args{window.toLocal8Bit(), "--station",         package.toLocal8Bit(), "--auto",
                           "--record",           record.toLocal8Bit()};
    for (const QString& port : ports)
        args << "-p" << port.toLocal8Bit();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QElapsedTimer clock;
    clock.start();
    const pid_t pid = Spawn(args, QStringLiteral("/dev/null"));
    if (pid < 0)
        return false;
    bool done = false;
    while (!(done = WholeLines(record) >= int(ports.size())) && clock.elapsed() < 180000)
        QThread::msleep(20);
    f.wallS = double(clock.nsecsElapsed()) / 1e9;
    f.cpuS = ProcessCpuS(pid);
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    QFile in(record), out(events);
    if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    for (const QByteArray& line : in.readAll().split('\n')) {
        QJsonObject e = QJsonDocument::fromJson(line).object();
        if (e.isEmpty())
            continue;
        e[QStringLiteral("event")] = QStringLiteral("finished");
        out.write(QJsonDocument(e).toJson(QJsonDocument::Compact) + '\n');
    }
    return done;
}

// The station window with its ports named but nothing plugged in: its share of one core over
// `seconds`, after its start-up.
double IdleWindowShare(const QString& window, const QString& package, const QString& folder, int seconds) {
    QList<QByteArray> args{window.toLocal8Bit(),
                           "--station",
                           package.toLocal8Bit(),
                           "--auto",
                           "--record",
                           (folder + QStringLiteral("/idle.jsonl")).toLocal8Bit()};
    for (int i = 0; i < 8; ++i)
        args << "-p" << (folder + QStringLiteral("/ttyUSB%1").arg(i)).toLocal8Bit();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    const pid_t pid = Spawn(args, QStringLiteral("/dev/null"));
    if (pid < 0)
        return -1;
    QThread::sleep(3);
    const double before = ProcessCpuS(pid);
    QThread::sleep(seconds);
    const double after = ProcessCpuS(pid);
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return (after - before) / seconds;
}

// Eight cables left in the hub with nothing attached, watched by the command (`station --watch`) or
// the window: the watcher's share of one core over `seconds` after its start-up, then how long a
// device attached to one of the waiting cables waits for its first program block.
struct CableFigures {
    QString front;
    double cpuShare = -1;
    double attachToBlockS = -1;
};

CableFigures WaitingCables(const QString& front, const QString& program, const QString& devsim, const QString& package,
                           const QString& folder, int seconds) {
    CableFigures f;
    f.front = front;
    std::vector<std::unique_ptr<DevSim>> cables;
    QList<QByteArray> args{program.toLocal8Bit()};
    if (front == QLatin1String("window"))
        args << "--station" << package.toLocal8Bit() << "--auto";
    else
        args << "station" << package.toLocal8Bit() << "--watch";
    args << "--record" << (folder + QStringLiteral("/cables-%1.jsonl").arg(front)).toLocal8Bit();
    for (int i = 0; i < 8; ++i) {
        cables.push_back(std::make_unique<DevSim>(QStringList{QStringLiteral("--cable")}, devsim));
        if (cables.back()->Path().isEmpty())
            return f;
        args << "-p" << cables.back()->Path().toLocal8Bit();
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    const pid_t pid = Spawn(args, QStringLiteral("/dev/null"));
    if (pid < 0)
        return f;
    QThread::sleep(3);
    const double before = ProcessCpuS(pid);
    QThread::sleep(seconds);
    f.cpuShare = (ProcessCpuS(pid) - before) / seconds;

    DevSim& cable = *cables.front();
    cable.Attach();
    QElapsedTimer attached;
    attached.start();
    while (attached.elapsed() < 10000 && cable.CountLog(QStringLiteral("program index=0 ")) == 0)
        QThread::msleep(5);
    if (cable.CountLog(QStringLiteral("program index=0 ")) > 0)
        f.attachToBlockS = double(attached.elapsed()) / 1000.0;
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return f;
}

Figures Measure(const QString& front, const QString& program, const QString& devsim, const QString& package,
                const QString& events, int devices, const QString& pacing) {
    Figures f;
    f.front = front;
    f.devices = devices;
    f.pacing = pacing;
    std::vector<std::unique_ptr<DevSim>> sims;
    QStringList ports;
    for (int i = 0; i < devices; ++i) {
        sims.push_back(std::make_unique<DevSim>(QStringList{pacing}, devsim));
        ports << sims.back()->Path();
    }
    if (ports.contains(QString()))
        return f;
    const bool ran = front == QLatin1String("window") ? RunWindow(program, package, ports, events, f)
                                                      : RunStation(program, package, ports, events, f);
    for (auto& sim : sims)
        f.simCpuS += ProcessCpuS(sim->Process().processId());
    if (!ran)
        return f;
    QFile file(events);
    file.open(QIODevice::ReadOnly);
    f.fastestS = 1e9;
    for (const QByteArray& line : file.readAll().split('\n')) {
        const QJsonObject e = QJsonDocument::fromJson(line).object();
        if (e["event"] != "finished")
            continue;
        if (e["outcome"] == "upgraded")
            ++f.upgraded;
        f.slowestS = std::max(f.slowestS, e["seconds"].toDouble());
        f.fastestS = std::min(f.fastestS, e["seconds"].toDouble());
    }
    return f;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QString here = QCoreApplication::applicationDirPath();
    QString cli = here + QStringLiteral("/waypatch-cli");
    QString devsim = here + QStringLiteral("/waypatch-devsim");
    QString window = here + QStringLiteral("/waypatch");
    QString csvPath = QStringLiteral("station-results.csv");
    int programBlocks = 256, gpsBlocks = 256;
    bool cablesOnly = false;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        const QString& a = args[i];
        const bool hasValue = i + 1 < args.size();
        if (a == "--csv" && hasValue)
            csvPath = args[++i];
        else if (a == "--program-blocks" && hasValue)
            programBlocks = args[++i].toInt();
        else if (a == "--gps-blocks" && hasValue)
            gpsBlocks = args[++i].toInt();
        else if (a == "--cables-only")
            cablesOnly = true;
        else {
            std::fprintf(stderr, "Usage: waypatch-station-bench [--csv FILE] [--program-blocks N] [--gps-blocks N] "
                                 "[--cables-only]\n");
            return 2;
        }
    }
    QTemporaryDir dir;
    const QString package = dir.filePath("bench.dat");
    if (!WriteFile(package, MakePackage(qsizetype(programBlocks) * 64, qsizetype(gpsBlocks) * 256)))
        return 1;
    const double lineS = (2 * (9 + 5) + programBlocks * (69 + 1) + gpsBlocks * (261 + 1)) * kCharS;
    const QString events = dir.filePath("events.jsonl");

    std::vector<Figures> all;
    if (!cablesOnly) {
        all.push_back(Measure("command", cli, devsim, package, events, 1, "--paced"));
        for (int n : {1, 2, 4, 8, 16, 32, 64})
            all.push_back(Measure("command", cli, devsim, package, events, n, "--paced-sleep"));
        for (int n : {1, 4, 8, 16})
            all.push_back(Measure("window", window, devsim, package, events, n, "--paced-sleep"));
    }
    const double idle = cablesOnly ? 0 : IdleWindowShare(window, package, dir.path(), 5);
    std::vector<CableFigures> cables;
    for (const char* front : {"command", "window"})
        cables.push_back(WaitingCables(QString::fromLatin1(front), std::strcmp(front, "window") == 0 ? window : cli,
                                       devsim, package, dir.path(), 10));

    QFile csv(csvPath);
    if (!csv.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        std::fprintf(stderr, "waypatch-station-bench: cannot write %s\n", qPrintable(csvPath));
        return 1;
    }
    QTextStream out(&csv);
    out << "front,devices,pacing,upgraded,line_s,fastest_s,slowest_s,ratio_to_one,wall_s,cpu_s,cpu_share,"
           "simulators_cpu_share\n";
    std::printf("line time of one device: %.3f s (%d program and %d GPS blocks)\n\n", lineS, programBlocks, gpsBlocks);
    std::printf("%-8s %7s %-14s %8s %10s %10s %8s %9s %9s %9s\n", "front", "devices", "pacing", "upgraded", "fastest s",
                "slowest s", "ratio", "wall s", "cpu %", "sims %");
    // Each front end's rows are measured against its own single sleeping device.
    const auto one = [&](const QString& front) {
        for (const Figures& f : all)
            if (f.front == front && f.devices == 1 && f.pacing == QLatin1String("--paced-sleep"))
                return f.slowestS;
        return 0.0;
    };
    bool ok = true;
    for (const Figures& f : all) {
        const double ratio = one(f.front) > 0 ? f.slowestS / one(f.front) : 0;
        std::printf("%-8s %7d %-14s %8d %10.3f %10.3f %8.3f %9.3f %9.2f %9.2f\n", qPrintable(f.front), f.devices,
                    qPrintable(f.pacing), f.upgraded, f.fastestS, f.slowestS, ratio, f.wallS, f.CpuShare() * 100,
                    f.SimCpuShare() * 100);
        out << f.front << ',' << f.devices << ',' << f.pacing << ',' << f.upgraded << ',' << lineS << ',' << f.fastestS
            << ',' << f.slowestS << ',' << ratio << ',' << f.wallS << ',' << f.cpuS << ',' << f.CpuShare() << ','
            << f.SimCpuShare() << '\n';
        ok = ok && f.upgraded == f.devices;
    }
    if (!cablesOnly) {
        const auto row = [&](const QString& front, int devices) -> const Figures& {
            for (const Figures& f : all)
                if (f.front == front && f.devices == devices)
                    return f;
            return all.front();
        };
        // Each run in a thread of its own: many devices at once take as long as one alone.
        constexpr double kGoal = 1.05;
        const auto goal = [](double ratio) { return ratio > 0 && ratio <= kGoal ? "met" : "MISSED"; };
        const Figures& sixtyFour = row("command", 64);
        const double commandRatio = one("command") > 0 ? sixtyFour.slowestS / one("command") : 0;
        std::printf("\n64 devices: slowest %.3f s = %.3f x one device alone (goal <= %.2f: %s); station CPU %.2f%% of "
                    "one core, the simulators %.2f%%\n",
                    sixtyFour.slowestS, commandRatio, kGoal, goal(commandRatio), sixtyFour.CpuShare() * 100,
                    sixtyFour.SimCpuShare() * 100);
        const Figures& windowSixteen = row("window", 16);
        const double windowRatio = one("window") > 0 ? windowSixteen.slowestS / one("window") : 0;
        std::printf("window, 16 devices: slowest %.3f s = %.3f x one alone (goal <= %.2f: %s); window CPU %.2f%% of "
                    "one core\n",
                    windowSixteen.slowestS, windowRatio, kGoal, goal(windowRatio), windowSixteen.CpuShare() * 100);
        std::printf("window idle, 8 ports and nothing plugged in: %.3f%% of one core\n", idle * 100);
    }
    for (const CableFigures& c : cables) {
        std::printf("%s, 8 cables waiting with nothing attached: %.2f%% of one core (target <= 2%%); a device "
                    "attached: first block after %.3f s (target <= 3 s)\n",
                    qPrintable(c.front), c.cpuShare * 100, c.attachToBlockS);
        out << c.front << "-cables-waiting,8,--cable,0,,,,," << 10 << ',' << c.cpuShare * 10 << ',' << c.cpuShare
            << ",\n";
        ok = ok && c.cpuShare >= 0 && c.cpuShare <= 0.02 && c.attachToBlockS > 0 && c.attachToBlockS <= 3;
    }
    if (!cablesOnly)
        std::printf("one device, sleeping instead of spinning: %+.3f s (%+.1f%%)\n", all[1].slowestS - all[0].slowestS,
                    all[0].slowestS > 0 ? (all[1].slowestS / all[0].slowestS - 1) * 100 : 0);
    std::printf("CSV: %s\n", qPrintable(QFileInfo(csvPath).absoluteFilePath()));
    return ok ? 0 : 1;
}
