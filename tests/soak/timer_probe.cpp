// A library loaded into a station under test (LD_PRELOAD) that counts the timers its main thread
// has running, which nothing outside the process can see: Qt keeps them in its event dispatcher,
// not in the kernel. Twice a second it appends "MILLISECONDS TIMERS" to the file named by
// WAYPATCH_TIMER_PROBE; its own timer is not counted. Without that variable it does nothing.
//
// A timer is found by asking the dispatcher how long each timer number has left: -1 means there is
// no such timer. Qt hands out the lowest free numbers, so the numbers in use stay small.

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

#include <fcntl.h>
#include <unistd.h>

namespace {

int CountTimers(QAbstractEventDispatcher* dispatcher, int own) {
    static int highest = 0;
    int count = 0;
    const int last = std::max(4096, 2 * highest);
    for (int id = 1; id <= last; ++id) {
        if (id != own && dispatcher->remainingTime(id) >= 0) {
            ++count;
            highest = std::max(highest, id);
        }
    }
    return count;
}

void StartProbe() {
    const char* path = std::getenv("WAYPATCH_TIMER_PROBE");
    if (!path || !*path)
        return;
    // Opened once, before anything is measured, so the probe adds no descriptor later.
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    // The event loop may not be there yet: the timer starts with the first events.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [fd] {
            auto* clock = new QElapsedTimer;
            clock->start();
            auto* timer = new QTimer(QCoreApplication::instance());
            timer->setInterval(500);
            QObject::connect(timer, &QTimer::timeout, timer, [fd, clock, timer] {
                const int timers = CountTimers(QAbstractEventDispatcher::instance(), timer->timerId());
                char line[64];
                const int n = std::snprintf(line, sizeof line, "%lld %d\n", clock->elapsed(), timers);
                if (::write(fd, line, std::size_t(n)) != n) {
                    // Nothing to do about it: the driver sees the count go stale.
                }
            });
            timer->start();
        },
        Qt::QueuedConnection);
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(StartProbe)
