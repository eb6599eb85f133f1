// waypatch-station-bench: how the station scales with the number of devices it upgrades at once.
//
// Starts 1, 2, 4 and 8 line-paced simulated devices and upgrades them with one `waypatch-cli
// station` each time, measuring the slowest device's run, the station's wall time and its CPU
// (user + system, from wait4). The simulators pace with --paced-sleep: they sleep to each reply's
// time instead of spinning around it, so eight of them leave the CPU to the station on a small
// machine. One more run of a single device with --paced (spinning) tells what sleeping costs.

#include "DevSim.h"
#include "PackageFile.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTextStream>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

extern char** environ;

namespace {

constexpr double kCharS = 10.0 / 115200; // one 8N1 character

struct Figures {
    int devices = 0;
    QString pacing;
    int upgraded = 0;
    double slowestS = 0; // the slowest device's run, press to last acknowledgement
    double fastestS = 0;
    double wallS = 0; // the station process from start to exit
    double cpuS = 0;  // its user + system time
    double CpuShare() const { return wallS > 0 ? cpuS / wallS : 0; }
};

double Seconds(const timeval& t) {
    return double(t.tv_sec) + double(t.tv_usec) / 1e6;
}

// Runs the station over `ports` with its JSON events into `events`; its rusage and wall time.
bool RunStation(const QString& cli, const QString& package, const QStringList& ports, const QString& events,
                Figures& f) {
    QList<QByteArray> args{cli.toLocal8Bit(), "station", package.toLocal8Bit(), "--json"};
    for (const QString& port : ports)
        args << "-p" << port.toLocal8Bit();
    std::vector<char*> argv;
    for (QByteArray& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, events.toLocal8Bit().constData(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    timespec start{}, end{};
    clock_gettime(CLOCK_MONOTONIC, &start);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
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

Figures Measure(const QString& cli, const QString& devsim, const QString& package, const QString& events, int devices,
                const QString& pacing) {
    Figures f;
    f.devices = devices;
    f.pacing = pacing;
    std::vector<std::unique_ptr<DevSim>> sims;
    QStringList ports;
    for (int i = 0; i < devices; ++i) {
        sims.push_back(std::make_unique<DevSim>(QStringList{pacing}, devsim));
        ports << sims.back()->Path();
    }
    if (ports.contains(QString()) || !RunStation(cli, package, ports, events, f))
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
    QString csvPath = QStringLiteral("station-results.csv");
    int programBlocks = 256, gpsBlocks = 256;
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
        else {
            std::fprintf(stderr, "Usage: waypatch-station-bench [--csv FILE] [--program-blocks N] [--gps-blocks N]\n");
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
    all.push_back(Measure(cli, devsim, package, events, 1, "--paced"));
    for (int n : {1, 2, 4, 8})
        all.push_back(Measure(cli, devsim, package, events, n, "--paced-sleep"));

    QFile csv(csvPath);
    if (!csv.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        std::fprintf(stderr, "waypatch-station-bench: cannot write %s\n", qPrintable(csvPath));
        return 1;
    }
    QTextStream out(&csv);
    out << "devices,pacing,upgraded,line_s,fastest_s,slowest_s,ratio_to_one,station_wall_s,station_cpu_s,cpu_share\n";
    std::printf("line time of one device: %.3f s (%d program and %d GPS blocks)\n\n", lineS, programBlocks, gpsBlocks);
    std::printf("%7s %-14s %8s %10s %10s %8s %9s %9s\n", "devices", "pacing", "upgraded", "fastest s", "slowest s",
                "ratio", "wall s", "cpu %");
    const double one = all[1].slowestS;
    bool ok = true;
    for (const Figures& f : all) {
        const double ratio = one > 0 ? f.slowestS / one : 0;
        std::printf("%7d %-14s %8d %10.3f %10.3f %8.3f %9.3f %9.2f\n", f.devices, qPrintable(f.pacing), f.upgraded,
                    f.fastestS, f.slowestS, ratio, f.wallS, f.CpuShare() * 100);
        out << f.devices << ',' << f.pacing << ',' << f.upgraded << ',' << lineS << ',' << f.fastestS << ','
            << f.slowestS << ',' << ratio << ',' << f.wallS << ',' << f.cpuS << ',' << f.CpuShare() << '\n';
        ok = ok && f.upgraded == f.devices;
    }
    const Figures& eight = all.back();
    std::printf("\n8 devices: slowest %.3f s = %.3f x one device alone (target <= 1.15); station CPU %.2f%% of one "
                "core (target <= 10%%)\n",
                eight.slowestS, one > 0 ? eight.slowestS / one : 0, eight.CpuShare() * 100);
    std::printf("one device, sleeping instead of spinning: %+.3f s (%+.1f%%)\n", all[1].slowestS - all[0].slowestS,
                all[0].slowestS > 0 ? (all[1].slowestS / all[0].slowestS - 1) * 100 : 0);
    std::printf("CSV: %s\n", qPrintable(QFileInfo(csvPath).absoluteFilePath()));
    return ok ? 0 : 1;
}
