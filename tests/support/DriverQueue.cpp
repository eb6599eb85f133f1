// SPDX-License-Identifier: Apache-2.0
#include "DriverQueue.h"

#include <asm/ioctls.h> // TIOCOUTQ, without the C library's declaration of ioctl
#include <dlfcn.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdarg>

namespace {

std::atomic<bool> g_held{false};
std::atomic<dev_t> g_device{0};
std::atomic<std::int64_t> g_holdMs{0};
std::atomic<std::int64_t> g_emptyAtMs{-1};
std::atomic<int> g_lastWrite{0};
std::atomic<int> g_queueAsked{0};
std::atomic<int> g_drainAsked{0};

template <typename F> F Next(const char* name) {
    return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

using WriteFn = ssize_t (*)(int, const void*, size_t);
using IoctlFn = int (*)(int, unsigned long, void*);
using DrainFn = int (*)(int);

WriteFn RealWrite() {
    static const WriteFn fn = Next<WriteFn>("write");
    return fn;
}
IoctlFn RealIoctl() {
    static const IoctlFn fn = Next<IoctlFn>("ioctl");
    return fn;
}
DrainFn RealDrain() {
    static const DrainFn fn = Next<DrainFn>("tcdrain");
    return fn;
}

bool IsHeld(int fd) {
    if (!g_held.load())
        return false;
    struct stat st {};
    return ::fstat(fd, &st) == 0 && S_ISCHR(st.st_mode) && st.st_rdev == g_device.load();
}

} // namespace

namespace driverqueue {

std::int64_t NowMs() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return std::int64_t(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

bool Hold(const QString& path, int holdMs) {
    struct stat st {};
    if (::stat(path.toLocal8Bit().constData(), &st) != 0 || !S_ISCHR(st.st_mode))
        return false;
    g_device = st.st_rdev;
    g_holdMs = holdMs;
    g_emptyAtMs = -1;
    g_queueAsked = 0;
    g_drainAsked = 0;
    g_held = true;
    return true;
}

void Release() {
    g_held = false;
}

std::int64_t EmptyAtMs() {
    return g_emptyAtMs;
}

int QueueAsked() {
    return g_queueAsked;
}

int DrainAsked() {
    return g_drainAsked;
}

} // namespace driverqueue

extern "C" ssize_t write(int fd, const void* buffer, size_t size) {
    const ssize_t n = RealWrite()(fd, buffer, size);
    if (n > 0 && IsHeld(fd)) {
        g_lastWrite = int(n);
        g_emptyAtMs = driverqueue::NowMs() + g_holdMs;
    }
    return n;
}

extern "C" int ioctl(int fd, unsigned long request, ...) {
    va_list arguments;
    va_start(arguments, request);
    void* argument = va_arg(arguments, void*);
    va_end(arguments);
    if (request == TIOCOUTQ && IsHeld(fd)) {
        ++g_queueAsked;
        if (driverqueue::NowMs() < g_emptyAtMs) {
            *static_cast<int*>(argument) = std::max(1, g_lastWrite.load());
            return 0;
        }
    }
    return RealIoctl()(fd, request, argument);
}

extern "C" int tcdrain(int fd) {
    if (IsHeld(fd)) {
        ++g_drainAsked;
        const std::int64_t left = g_emptyAtMs - driverqueue::NowMs();
        if (left > 0)
            ::usleep(useconds_t(left * 1000));
    }
    return RealDrain()(fd);
}
