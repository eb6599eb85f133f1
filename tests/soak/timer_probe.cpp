// SPDX-License-Identifier: Apache-2.0
// A library loaded into a station under test (LD_PRELOAD) that counts, from inside, what nothing
// outside the process can see: the timers its main thread has running (Qt keeps them in its event
// dispatcher, not in the kernel) and the Qt objects alive. Twice a second it appends a line to the
// file named by WAYPATCH_TIMER_PROBE:
//
//     MILLISECONDS TIMERS CACHE_TIMERS OBJECTS PROBE_CPU_NS
//
// TIMERS leaves out the probe's own timer and CACHE_TIMERS, the timers of Qt's own pixmap cache,
// which cleans itself every 30 s for as long as it holds pictures, whatever the program does.
// PROBE_CPU_NS is the CPU time the probe itself has taken so far, to be taken off the station's.
// Without that variable it does nothing.
//
// Objects are followed through Qt's hooks for tools of this kind (the hook table Qt exports for
// debuggers), each timer is found by the object it belongs to.

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <unordered_set>

#include <fcntl.h>
#include <unistd.h>

// Qt's hook table (qhooks_p.h, not installed): a version, its size, Qt's version, then callbacks
// for objects made and destroyed.
extern quintptr Q_DECL_IMPORT qtHookData[];

namespace {

constexpr int kHookAddObject = 3;
constexpr int kHookRemoveObject = 4;
using ObjectHook = void (*)(QObject*);

std::mutex g_lock;
std::unordered_set<QObject*>* g_objects = nullptr;
ObjectHook g_nextAdd = nullptr;
ObjectHook g_nextRemove = nullptr;

void OnAdd(QObject* object) {
    {
        const std::lock_guard<std::mutex> lock(g_lock);
        g_objects->insert(object);
    }
    if (g_nextAdd)
        g_nextAdd(object);
}

void OnRemove(QObject* object) {
    {
        const std::lock_guard<std::mutex> lock(g_lock);
        g_objects->erase(object);
    }
    if (g_nextRemove)
        g_nextRemove(object);
}

struct Count {
    int timers = 0;
    int cacheTimers = 0;
    int objects = 0;
};

Count CountNow(const QObject* own) {
    Count count;
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
    const QThread* here = QThread::currentThread();
    const std::lock_guard<std::mutex> lock(g_lock); // no object goes away meanwhile
    count.objects = int(g_objects->size());
    for (QObject* object : *g_objects) {
        if (object == own || object->thread() != here)
            continue;
        const int timers = int(dispatcher->registeredTimers(object).size());
        if (timers == 0)
            continue;
        if (std::strcmp(object->metaObject()->className(), "QPMCache") == 0)
            count.cacheTimers += timers;
        else
            count.timers += timers;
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
                static long long spent = 0;
                timespec before{}, after{};
                ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &before);
                const Count count = CountNow(timer);
                char line[128];
                ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &after);
                spent += (after.tv_sec - before.tv_sec) * 1000000000LL + (after.tv_nsec - before.tv_nsec);
                const int n = std::snprintf(line, sizeof line, "%lld %d %d %d %lld\n", clock->elapsed(), count.timers,
                                            count.cacheTimers, count.objects, spent);
                if (::write(fd, line, std::size_t(n)) != n) {
                    // Nothing to do about it: the driver sees the count go stale.
                }
            });
            timer->start();
        },
        Qt::QueuedConnection);
}

// Objects are followed from before the first one is made: the library is loaded before main().
void FollowObjects() {
    if (!std::getenv("WAYPATCH_TIMER_PROBE"))
        return;
    g_objects = new std::unordered_set<QObject*>;
    g_nextAdd = reinterpret_cast<ObjectHook>(qtHookData[kHookAddObject]);
    g_nextRemove = reinterpret_cast<ObjectHook>(qtHookData[kHookRemoveObject]);
    qtHookData[kHookAddObject] = reinterpret_cast<quintptr>(&OnAdd);
    qtHookData[kHookRemoveObject] = reinterpret_cast<quintptr>(&OnRemove);
}

} // namespace

Q_CONSTRUCTOR_FUNCTION(FollowObjects)
Q_COREAPP_STARTUP_FUNCTION(StartProbe)
