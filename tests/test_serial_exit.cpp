// The program ends right after its last write (the finish frame) while the device hangs up. The
// port's destructor waits for that write; an error met during the wait must not close the port
// under QSerialPort's feet. On Windows such a close deleted the notifier the wait was still using:
// a crash at exit after a successful upgrade.
//
// On Linux the device is a pseudo-terminal the test hangs up itself. Under wine the test needs a
// device that hangs up on the finish frame: WAYPATCH_TEST_HANGUP_PORT names its port, for instance
// COM1 with `waypatch-devsim --exit-after-finish` behind it; without it the test is skipped.

#include "link/Frames.h"
#include "link/SerialComm.h"

#ifdef Q_OS_WIN
#include <qt_windows.h>
#else
#include "Pty.h"
#endif

#include <QElapsedTimer>
#include <QThread>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

using namespace waypatch;

#ifdef Q_OS_WIN
namespace {
// wine reports a crash and then ends the program with status 0: make a crash fail the test.
const auto g_previousFilter = SetUnhandledExceptionFilter([](EXCEPTION_POINTERS* e) -> LONG {
    std::fprintf(stderr, "crashed: exception %08lx\n", e->ExceptionRecord->ExceptionCode);
    std::fflush(stderr);
    std::_Exit(3);
});
} // namespace
#endif

TEST(SerialExit, TheDeviceHangingUpOnTheLastWriteEndsTheProgramQuietly) {
#ifdef Q_OS_WIN
    const QByteArray port = qgetenv("WAYPATCH_TEST_HANGUP_PORT");
    if (port.isEmpty())
        GTEST_SKIP() << "WAYPATCH_TEST_HANGUP_PORT names no port";
#else
    PtyPair pty;
    ASSERT_TRUE(pty.IsOpen());
    const QByteArray port = pty.SlavePath().toLocal8Bit();
#endif
    qputenv(kPortsVariable, port);
    auto comm = std::make_unique<CSerialComm>();
    comm->SetRThreshold(1);
    comm->SetCommPort(1);
    comm->SetPortOpen(true);
    ASSERT_TRUE(comm->GetPortOpen());

    // The finish frame, then more than the line takes at once: the write is still under way when
    // the device goes.
    QByteArray bytes(reinterpret_cast<const char*>(kFinishFrame.data()), int(kFinishFrame.size()));
    bytes.append(QByteArray(1 << 20, '\0'));
    comm->SetOutput(bytes);
#ifndef Q_OS_WIN
    pty.HangUp();
#endif
    // As after the run's end: no event loop runs, the hang-up's errors wait in the port's queue.
    QThread::msleep(500);

    QElapsedTimer clock;
    clock.start();
    comm.reset();                     // crashed here
    EXPECT_LT(clock.elapsed(), 1500); // the wait for the last write is bounded
    qunsetenv(kPortsVariable);
}
