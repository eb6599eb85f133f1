// SPDX-License-Identifier: Apache-2.0
// Test aid for running the Windows programs under wine against a pseudo-terminal (LD_PRELOAD).
//
// A pseudo-terminal has no modem lines: the TIOCMGET/TIOCMSET/TIOCMBIS/TIOCMBIC requests that
// wine's serial driver makes for DTR, RTS and the modem status fail there, and a Windows program
// sees error 50 where a real port succeeds. This library answers those four requests for
// pseudo-terminals only, as a port with DSR, CTS and carrier present would. Everything else, and
// every other file, goes to the real ioctl untouched. The programs themselves never load it.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <stdarg.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>

// Unix98 pseudo-terminal slaves have majors 136 to 143.
static int is_pty(int fd) {
    struct stat st;
    return fstat(fd, &st) == 0 && S_ISCHR(st.st_mode) && major(st.st_rdev) >= 136 && major(st.st_rdev) <= 143;
}

static int lines = TIOCM_DTR | TIOCM_RTS;

int ioctl(int fd, unsigned long request, ...) {
    static int (*real_ioctl)(int, unsigned long, ...);
    if (!real_ioctl)
        real_ioctl = (int (*)(int, unsigned long, ...))dlsym(RTLD_NEXT, "ioctl");
    va_list args;
    va_start(args, request);
    void* arg = va_arg(args, void*);
    va_end(args);

    const int modem = request == TIOCMGET || request == TIOCMSET || request == TIOCMBIS || request == TIOCMBIC;
    if (!modem || !is_pty(fd))
        return real_ioctl(fd, request, arg);
    int* bits = (int*)arg;
    switch (request) {
    case TIOCMGET:
        *bits = lines | TIOCM_DSR | TIOCM_CTS | TIOCM_CD;
        break;
    case TIOCMSET:
        lines = *bits & (TIOCM_DTR | TIOCM_RTS);
        break;
    case TIOCMBIS:
        lines |= *bits & (TIOCM_DTR | TIOCM_RTS);
        break;
    case TIOCMBIC:
        lines &= ~*bits;
        break;
    }
    return 0;
}
