/* SPDX-License-Identifier: Apache-2.0 */
/* The Win32 floor of the line under wine: a version query, then program and GPS blocks to the
 * device on a COM port, each written and its acknowledgement read with nothing else around it, as
 * the benchmark's Linux floor does on the terminal. The time is taken at the simulated device
 * (waypatch-devsim --times), as for the programs it is compared with.
 *
 *   line_floor.exe COMn blocking|commevent|firstbyte PROGRAM_BLOCKS GPS_BLOCKS
 *
 * blocking:  ReadFile waits for the reply itself (the serial timeouts make it return once the
 *            byte has come).
 * commevent: the way Qt's serial port module waits: an overlapped WaitCommEvent for EV_RXCHAR, then
 *            ReadFile of what has arrived. The difference between the two is what that wait
 *            costs.
 * firstbyte: an overlapped ReadFile with the timeouts that make it end on the first byte that
 *            comes (ReadIntervalTimeout and ReadTotalTimeoutMultiplier MAXDWORD), no line-event
 *            wait: the way the serial port module reads with its read always pending. */
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static HANDLE g_port;
static int g_commEvent;
static int g_firstByte;
static OVERLAPPED g_over;

static unsigned char Checksum(const unsigned char* bytes, int count) {
    unsigned sum = 0;
    for (int i = 0; i < count; ++i)
        sum += bytes[i];
    return (unsigned char)(0u - sum);
}

static int WriteAll(const unsigned char* bytes, DWORD count) {
    if (!g_commEvent && !g_firstByte) {
        DWORD written = 0;
        return WriteFile(g_port, bytes, count, &written, NULL) && written == count;
    }
    OVERLAPPED over;
    memset(&over, 0, sizeof over);
    over.hEvent = CreateEventW(NULL, TRUE, FALSE, NULL);
    DWORD written = 0;
    BOOL ok = WriteFile(g_port, bytes, count, &written, &over);
    if (!ok && GetLastError() == ERROR_IO_PENDING)
        ok = GetOverlappedResult(g_port, &over, &written, TRUE);
    CloseHandle(over.hEvent);
    return ok && written == count;
}

static int ReadReply(unsigned char* reply, DWORD length) {
    DWORD got = 0;
    while (got < length) {
        DWORD n = 0;
        if (g_firstByte) {
            OVERLAPPED over;
            memset(&over, 0, sizeof over);
            over.hEvent = CreateEventW(NULL, TRUE, FALSE, NULL);
            BOOL ok = ReadFile(g_port, reply + got, length - got, &n, &over);
            if (!ok && GetLastError() == ERROR_IO_PENDING)
                ok = GetOverlappedResult(g_port, &over, &n, TRUE);
            CloseHandle(over.hEvent);
            if (!ok || n == 0)
                return 0;
            got += n;
            continue;
        }
        if (!g_commEvent) {
            if (!ReadFile(g_port, reply + got, length - got, &n, NULL))
                return 0;
            if (n == 0)
                return 0; /* the timeout went by */
            got += n;
            continue;
        }
        DWORD mask = 0;
        ResetEvent(g_over.hEvent);
        BOOL ok = WaitCommEvent(g_port, &mask, &g_over);
        if (!ok && GetLastError() == ERROR_IO_PENDING) {
            if (WaitForSingleObject(g_over.hEvent, 2000) != WAIT_OBJECT_0)
                return 0;
            DWORD ignored = 0;
            ok = GetOverlappedResult(g_port, &g_over, &ignored, FALSE);
        }
        if (!ok)
            return 0;
        OVERLAPPED over;
        memset(&over, 0, sizeof over);
        over.hEvent = CreateEventW(NULL, TRUE, FALSE, NULL);
        ok = ReadFile(g_port, reply + got, length - got, &n, &over);
        if (!ok && GetLastError() == ERROR_IO_PENDING)
            ok = GetOverlappedResult(g_port, &over, &n, TRUE);
        CloseHandle(over.hEvent);
        if (!ok)
            return 0;
        got += n;
    }
    return 1;
}

static int Exchange(const unsigned char* frame, int length, int replyLength) {
    unsigned char reply[8];
    return WriteAll(frame, (DWORD)length) && ReadReply(reply, (DWORD)replyLength);
}

int main(int argc, char** argv) {
    if (argc != 5) {
        fprintf(stderr, "usage: line_floor.exe COMn blocking|commevent PROGRAM_BLOCKS GPS_BLOCKS\n");
        return 2;
    }
    g_commEvent = strcmp(argv[2], "commevent") == 0;
    g_firstByte = strcmp(argv[2], "firstbyte") == 0;
    const int blocks[2] = {atoi(argv[3]), atoi(argv[4])};
    char path[64];
    snprintf(path, sizeof path, "\\\\.\\%s", argv[1]);
    g_port = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, 0, NULL, OPEN_EXISTING,
                         g_commEvent || g_firstByte ? FILE_FLAG_OVERLAPPED : 0, NULL);
    if (g_port == INVALID_HANDLE_VALUE) {
        fprintf(stderr, "line_floor: cannot open %s (%lu)\n", argv[1], GetLastError());
        return 1;
    }
    DCB dcb;
    memset(&dcb, 0, sizeof dcb);
    dcb.DCBlength = sizeof dcb;
    GetCommState(g_port, &dcb);
    dcb.BaudRate = 115200;
    dcb.ByteSize = 8;
    dcb.Parity = NOPARITY;
    dcb.StopBits = ONESTOPBIT;
    dcb.fBinary = TRUE;
    dcb.fOutxCtsFlow = dcb.fOutxDsrFlow = dcb.fOutX = dcb.fInX = FALSE;
    SetCommState(g_port, &dcb);
    COMMTIMEOUTS timeouts;
    memset(&timeouts, 0, sizeof timeouts);
    if (g_commEvent) {
        timeouts.ReadIntervalTimeout = MAXDWORD; /* what has arrived, at once, as Qt sets it */
        SetCommMask(g_port, EV_RXCHAR);
        g_over.hEvent = CreateEventW(NULL, TRUE, FALSE, NULL);
    } else if (g_firstByte) {
        timeouts.ReadIntervalTimeout = MAXDWORD;
        timeouts.ReadTotalTimeoutMultiplier = MAXDWORD;
        timeouts.ReadTotalTimeoutConstant = 2000; /* at once with what has come, else on the first byte */
    } else {
        timeouts.ReadTotalTimeoutConstant = 2000; /* the read returns once its bytes have come */
    }
    SetCommTimeouts(g_port, &timeouts);

    unsigned char frame[270];
    const unsigned char query[8] = {0x69, 0, 0, 0, 'V', '2', '0', '0'};
    memcpy(frame, query, 8);
    frame[8] = Checksum(frame, 8);
    int ok = Exchange(frame, 9, 5);
    for (int kind = 1; ok && kind <= 2; ++kind) {
        const int payload = kind == 1 ? 64 : 256;
        for (int block = 0; ok && block < blocks[kind - 1]; ++block) {
            frame[0] = 0x69;
            frame[1] = (unsigned char)kind;
            frame[2] = (unsigned char)block;
            frame[3] = (unsigned char)(block >> 8);
            memset(frame + 4, 0x5A, (size_t)payload);
            frame[4 + payload] = Checksum(frame, 4 + payload);
            ok = Exchange(frame, 5 + payload, 1);
        }
    }
    CloseHandle(g_port);
    if (!ok) {
        fprintf(stderr, "line_floor: the exchange failed\n");
        return 1;
    }
    return 0;
}
