// SPDX-License-Identifier: Apache-2.0
// The program ends right after its last write, the finish frame: the port's destructor lets the
// frame leave, then closes. Under wine that crashed in some runs after a successful upgrade, in
// two ways: the error handler closed the port inside Qt's wait when the device hung up on the
// frame, and Qt's wait on Windows took a completion that was not there once the event loop had
// handled several at once.
//
// On Linux the device is a pseudo-terminal the test plays itself. Under wine each test needs
// `waypatch-devsim --exit-after-finish` behind the port named by WAYPATCH_TEST_DEVICE_PORT (for
// instance COM1), a new one for each test; without it the tests are skipped.
//
// These tests can fail only under wine. On Linux they pass even with the wait for the last frame
// taken out of the port's destructor (a pseudo-terminal takes the bytes at once), and the crashes
// were wine's. What guards that code is scripts/test-windows.sh, which runs each case several
// times under wine against the simulator and checks that the finish frame reached it.

#include "PortsVariable.h"
#include "link/Frames.h"
#include "link/SerialComm.h"
#include "sysinfo/PortList.h"

#ifdef Q_OS_WIN
#include <qt_windows.h>
#else
#include "Pty.h"
#endif

#include <QCoreApplication>
#include <QDeadlineTimer>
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

namespace {

QByteArray FinishFrame() {
    return QByteArray(reinterpret_cast<const char*>(kFinishFrame.data()), int(kFinishFrame.size()));
}

// The device's port: under wine from the environment, on Linux a pseudo-terminal of the test's.
class Device {
public:
    bool Skip() const { return m_port.isEmpty(); }
    QByteArray Port() const { return m_port; }
#ifdef Q_OS_WIN
    Device() : m_port(qgetenv("WAYPATCH_TEST_DEVICE_PORT")) {}
#else
    Device() : m_port(m_pty.SlavePath().toLocal8Bit()) {}
    PtyPair& Pty() {
        return m_pty;
    }

private:
    PtyPair m_pty;
#endif
    QByteArray m_port;
};

// The port as a run has it: COM1 open, receive events on.
std::unique_ptr<CSerialComm> OpenComm() {
    auto comm = std::make_unique<CSerialComm>(SerialPortList);
    comm->SetRThreshold(1);
    comm->SetCommPort(1);
    comm->SetPortOpen(true);
    return comm;
}

} // namespace

TEST(SerialExit, TheFinishFrameLeavesAfterRepliesWereHandled) {
    Device device;
    if (device.Skip())
        GTEST_SKIP() << "WAYPATCH_TEST_DEVICE_PORT names no port";
    PortsVariable ports(QString::fromLocal8Bit(device.Port()));
    auto comm = OpenComm();
    ASSERT_TRUE(comm->GetPortOpen());

    // A version query and its reply, handled by the event loop as in a run: the query's write and
    // the reply's arrival come in together.
    const std::uint8_t header[4] = {kFrameStart, 0, 0, 0};
    std::uint8_t query[9];
    BuildFrame(query, header, reinterpret_cast<const std::uint8_t*>("V200"), 4);
    comm->SetOutput(QByteArray(reinterpret_cast<const char*>(query), 9));
#ifndef Q_OS_WIN
    EXPECT_EQ(device.Pty().Read(500).size(), 9);
    device.Pty().Write(QByteArray("\0V100", 5));
#endif
    QThread::msleep(200);
    const QDeadlineTimer deadline(3000);
    while (comm->GetInBufferCount() < kVersionReplyLength && !deadline.hasExpired()) {
        QCoreApplication::processEvents();
        QThread::msleep(1);
    }
    EXPECT_EQ(comm->GetInput(), QByteArray("\0V100", 5));

    comm->SetOutput(FinishFrame());
    comm.reset(); // crashed here
#ifndef Q_OS_WIN
    EXPECT_EQ(device.Pty().Read(500), FinishFrame()); // the script checks that the simulator got it
#endif
}

TEST(SerialExit, TheDeviceHangingUpOnTheLastWriteEndsTheProgramQuietly) {
    Device device;
    if (device.Skip())
        GTEST_SKIP() << "WAYPATCH_TEST_DEVICE_PORT names no port";
    PortsVariable ports(QString::fromLocal8Bit(device.Port()));
    auto comm = OpenComm();
    ASSERT_TRUE(comm->GetPortOpen());

    // The finish frame, then more than the line takes at once: the write is still under way when
    // the device goes.
    QByteArray bytes = FinishFrame();
    bytes.append(QByteArray(1 << 20, '\0'));
    comm->SetOutput(bytes);
#ifndef Q_OS_WIN
    device.Pty().HangUp();
#endif
    // As after the run's end: no event loop runs, the hang-up's errors wait in the port's queue.
    QThread::msleep(500);

    QElapsedTimer clock;
    clock.start();
    comm.reset();                     // crashed here
    EXPECT_LT(clock.elapsed(), 1500); // the wait for the last write is bounded
}
