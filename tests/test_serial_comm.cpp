// SPDX-License-Identifier: Apache-2.0
// The real serial port on pseudo-terminals: port numbers, open failures, receive events, writes,
// line settings and hang-up.

#include "DevSim.h"
#include "DriverQueue.h"
#include "LiveRig.h"
#include "PackageFile.h"
#include "PortsVariable.h"
#include "Pty.h"
#include "Text.h"
#include "link/SerialComm.h"
#include "sysinfo/PortList.h"
#include "upgrade/Texts.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <optional>

#include <termios.h>
#include <unistd.h>

using namespace waypatch;

namespace {

void Spin(
    int ms, const std::function<bool()>& done = [] { return false; }) {
    QElapsedTimer clock;
    clock.start();
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done() || clock.elapsed() > ms)
            loop.quit();
    });
    poll.start(1);
    loop.exec();
}

std::optional<CommError> OpenError(CSerialComm& comm, short port) {
    comm.SetCommPort(port);
    try {
        comm.SetPortOpen(true);
    } catch (const CommError& error) {
        return error;
    }
    return std::nullopt;
}

} // namespace

TEST(SerialPortList, PortsVariableReplacesTheSystemList) {
    struct Case {
        const char* value;
        QStringList expected;
    };
    QStringList many;
    for (int i = 0; i < 25; ++i)
        many << QStringLiteral("/dev/x%1").arg(i);
    QStringList system;
    {
        const QByteArray old = qgetenv(kPortsVariable);
        qunsetenv(kPortsVariable);
        system = SerialPortList();
        if (!old.isNull())
            qputenv(kPortsVariable, old);
    }
    const Case cases[] = {
        {"/dev/ttyUSB3:/dev/pts/7", {"/dev/ttyUSB3", "/dev/pts/7"}},
        {"", system},                                 // empty counts as not set
        {"/dev/a::/dev/c", {"/dev/a", "", "/dev/c"}}, // COM2 does not exist
    };
    for (const Case& c : cases) {
        PortsVariable ports(QString::fromLatin1(c.value));
        EXPECT_EQ(SerialPortList(), c.expected) << c.value;
    }
    PortsVariable ports(many.join(QLatin1Char(':')));
    EXPECT_EQ(SerialPortList(), many.mid(0, 20));
}

TEST(SerialPortList, UsbAdaptersFirstThenTheOthersInNameOrder) {
    QStringList found{"/dev/ttyS10",  "/dev/ttyS2",   "/dev/ttyUSB10", "/dev/rfcomm0",
                      "/dev/ttyUSB1", "/dev/ttyACM0", "/dev/ttyS0",    "/dev/ttyUSB2"};
    EXPECT_EQ(OrderedPortPaths(found), (QStringList{"/dev/ttyACM0", "/dev/ttyUSB1", "/dev/ttyUSB2", "/dev/ttyUSB10",
                                                    "/dev/rfcomm0", "/dev/ttyS0", "/dev/ttyS2", "/dev/ttyS10"}));
    QStringList many;
    for (int i = 0; i < 32; ++i)
        many << QStringLiteral("/dev/ttyS%1").arg(i);
    const QStringList first20 = OrderedPortPaths(many);
    ASSERT_EQ(first20.size(), 20);
    EXPECT_EQ(first20.last(), "/dev/ttyS19");
}

TEST(SerialPortList, ScanOrderAsksTheFirstTwentyThenTheRestAndBluetoothLast) {
    // On Windows: COM1 … COM20 by name whether listed or not, then the higher numbers the system
    // lists in number order, then the Bluetooth ports, wherever their numbers are.
    const QList<ListedPort> windows{{"COM23", false},  {"COM4", true},   {"COM3", false},
                                    {"COM100", false}, {"COM21", false}, {"COM40", true}};
    QStringList expected;
    for (int n = 1; n <= 20; ++n) {
        if (n != 4)
            expected << QStringLiteral("COM%1").arg(n);
    }
    expected << "COM21"
             << "COM23"
             << "COM100"
             << "COM4"
             << "COM40";
    EXPECT_EQ(ScanOrder(windows, true), expected);

    // Elsewhere: every listed port, USB adapters first, more than twenty kept, rfcomm last.
    QList<ListedPort> listed{{"/dev/rfcomm0", true}, {"/dev/ttyS1", false}, {"/dev/ttyUSB3", false}};
    for (int i = 0; i < 24; ++i)
        listed << ListedPort{QStringLiteral("/dev/ttyACM%1").arg(i), false};
    const QStringList order = ScanOrder(listed, false);
    ASSERT_EQ(order.size(), 27);
    EXPECT_EQ(order[0], "/dev/ttyACM0");
    EXPECT_EQ(order[23], "/dev/ttyACM23");
    EXPECT_EQ(order.mid(24), (QStringList{"/dev/ttyUSB3", "/dev/ttyS1", "/dev/rfcomm0"}));
}

TEST(SerialComm, OpenFailureKinds) {
    using K = CommError::Kind;
    struct Case {
        QSerialPort::SerialPortError error;
        bool exists;
        int accessErrno;
        K expected;
    };
    const Case cases[] = {
        {QSerialPort::DeviceNotFoundError, false, ENOENT, K::NoSuchPort},
        {QSerialPort::PermissionError, false, ENOENT, K::NoSuchPort}, // gone meanwhile
        {QSerialPort::PermissionError, true, EACCES, K::PermissionDenied},
        {QSerialPort::PermissionError, true, 0, K::InUse}, // locked or exclusive: another program has it
        {QSerialPort::OpenError, true, 0, K::InUse},
        {QSerialPort::UnsupportedOperationError, true, 0, K::Other}, // not a terminal
    };
    for (const Case& c : cases)
        EXPECT_EQ(OpenFailureKind(c.error, c.exists, c.accessErrno), c.expected)
            << int(c.error) << " exists=" << c.exists << " errno=" << c.accessErrno;
}

TEST(SerialComm, PortNumbersFollowTheListAndMissingPortsThrowNoSuchPort) {
    PtyPair pty;
    ASSERT_TRUE(pty.IsOpen());
    PortsVariable ports(QStringLiteral("/nonexistent/ttyX:") + pty.SlavePath());
    CSerialComm comm(SerialPortList);

    auto missing = OpenError(comm, 1);
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->kind(), CommError::Kind::NoSuchPort);
    EXPECT_EQ(missing->device(), "/nonexistent/ttyX");
    EXPECT_FALSE(comm.GetPortOpen());

    auto pastTheEnd = OpenError(comm, 3);
    ASSERT_TRUE(pastTheEnd);
    EXPECT_EQ(pastTheEnd->kind(), CommError::Kind::NoSuchPort);

    EXPECT_FALSE(OpenError(comm, 2));
    EXPECT_TRUE(comm.GetPortOpen());
    EXPECT_EQ(comm.PortName(), pty.SlavePath());
    comm.SetPortOpen(false);
    EXPECT_FALSE(comm.GetPortOpen());
}

TEST(SerialComm, TheListIsAskedForAgainAtTheStartOfEachScan) {
    PtyPair pty;
    ASSERT_TRUE(pty.IsOpen());
    QStringList list{pty.SlavePath()};
    int asked = 0;
    CSerialComm comm([&] {
        ++asked;
        return list;
    });
    EXPECT_FALSE(OpenError(comm, 1));
    EXPECT_EQ(comm.PortName(), pty.SlavePath());
    comm.SetPortOpen(false);
    auto pastTheEnd = OpenError(comm, 2); // the same scan goes on: the list is not asked again
    ASSERT_TRUE(pastTheEnd);
    EXPECT_EQ(pastTheEnd->kind(), CommError::Kind::NoSuchPort);
    EXPECT_EQ(asked, 1);

    list = QStringList{QStringLiteral("/nonexistent/ttyX")}; // an adapter went away meanwhile
    auto again = OpenError(comm, 1);                         // a new scan from COM1
    ASSERT_TRUE(again);
    EXPECT_EQ(again->device(), "/nonexistent/ttyX");
    EXPECT_EQ(asked, 2);
}

TEST(SerialComm, APortHeldElsewhereIsInUse) {
    PtyPair pty;
    ASSERT_TRUE(pty.IsOpen());
    PortsVariable ports(pty.SlavePath());
    CSerialComm holder(SerialPortList);
    ASSERT_FALSE(OpenError(holder, 1));

    CSerialComm second(SerialPortList);
    auto busy = OpenError(second, 1);
    ASSERT_TRUE(busy);
    EXPECT_EQ(busy->kind(), CommError::Kind::InUse);
    EXPECT_EQ(busy->device(), pty.SlavePath());

    holder.SetPortOpen(false);
    EXPECT_FALSE(OpenError(second, 1));
}

TEST(SerialComm, ADeviceWithoutReadWriteRightIsPermissionDenied) {
    if (::geteuid() == 0)
        GTEST_SKIP() << "root may open any file";
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("ttyLocked"));
    ASSERT_TRUE(QFile(path).open(QIODevice::WriteOnly));
    ASSERT_TRUE(QFile::setPermissions(path, QFileDevice::ReadOwner)); // no write right
    PortsVariable ports(path);
    CSerialComm comm(SerialPortList);
    auto denied = OpenError(comm, 1);
    ASSERT_TRUE(denied);
    EXPECT_EQ(denied->kind(), CommError::Kind::PermissionDenied);
    EXPECT_EQ(denied->device(), path);
}

TEST(SerialComm, LineIs115200EightNoneOneWithoutFlowControl) {
    PtyPair pty;
    ASSERT_TRUE(pty.IsOpen());
    PortsVariable ports(pty.SlavePath());
    CSerialComm comm(SerialPortList);
    comm.SetCommPort(1);
    comm.SetPortOpen(true);
    comm.SetSettings(QStringLiteral("115200,n,8,1"));
    termios line{};
    ASSERT_EQ(tcgetattr(pty.SlaveFd(), &line), 0);
    EXPECT_EQ(cfgetospeed(&line), speed_t(B115200));
    EXPECT_EQ(cfgetispeed(&line), speed_t(B115200));
    EXPECT_EQ(line.c_cflag & CSIZE, tcflag_t(CS8));
    EXPECT_EQ(line.c_cflag & (PARENB | CSTOPB | CRTSCTS), tcflag_t(0));
    EXPECT_EQ(line.c_iflag & (IXON | IXOFF), tcflag_t(0));
}

// Both ways of telling received bytes: from the event loop's next turn, and inline, from inside
// QSerialPort's own notification (a run with no box to wait for).
TEST(SerialComm, ReceivedBytesRaiseOnCommAndStaleBytesAreDropped) {
    for (const bool inlineReceive : {false, true}) {
        SCOPED_TRACE(inlineReceive ? "inline" : "from the event loop");
        PtyPair pty;
        ASSERT_TRUE(pty.IsOpen());
        PortsVariable ports(pty.SlavePath());
        CSerialComm comm(SerialPortList);
        comm.SetReceiveInline(inlineReceive);
        int events = 0;
        short lastEvent = 0;
        short waiting = 0;
        comm.OnComm = [&] {
            ++events;
            lastEvent = comm.GetCommEvent();
            waiting = comm.GetInBufferCount();
        };
        comm.SetRThreshold(1);

        pty.Write(QByteArray("\x00stale", 6)); // sent before the port was opened: nobody's reply
        comm.SetCommPort(1);
        comm.SetPortOpen(true);
        Spin(50);
        EXPECT_EQ(comm.GetInBufferCount(), 0);
        EXPECT_EQ(events, 0);

        pty.Write(QByteArray("\x00V1", 3));
        Spin(2000, [&] { return events > 0; });
        ASSERT_EQ(events, 1);
        EXPECT_EQ(lastEvent, CMSComm::kCommEventReceive);
        EXPECT_EQ(waiting, 3);
        pty.Write("00");
        Spin(2000, [&] { return events > 1; });
        EXPECT_EQ(comm.GetInBufferCount(), 5);
        EXPECT_EQ(comm.GetInput(), QByteArray("\x00V100", 5));
        EXPECT_EQ(comm.GetInBufferCount(), 0);
    }
}

TEST(SerialComm, OutputLeavesAtOnceAndIsIgnoredWhenClosed) {
    PtyPair pty;
    ASSERT_TRUE(pty.IsOpen());
    PortsVariable ports(pty.SlavePath());
    CSerialComm comm(SerialPortList);
    comm.SetOutput("not open"); // quietly nothing
    comm.SetCommPort(1);
    comm.SetPortOpen(true);
    const QByteArray frame = QByteArray::fromHex("6900000056313030b0");
    comm.SetOutput(frame);
    // No event loop runs between the write and the read: the bytes must already be on the line.
    EXPECT_EQ(pty.Read(500), frame);
}

TEST(SerialComm, OutputTheDriverCannotTakeAtOnceLeavesLaterAndInOrder) {
    PtyPair pty;
    ASSERT_TRUE(pty.IsOpen());
    PortsVariable ports(pty.SlavePath());
    CSerialComm comm(SerialPortList);
    comm.SetCommPort(1);
    comm.SetPortOpen(true);
    // Far more than a terminal's queue holds, so most of it waits in the program; what is written
    // after it must not overtake it.
    QByteArray big(256 * 1024, Qt::Uninitialized);
    for (qsizetype i = 0; i < big.size(); ++i)
        big[i] = char(i * 7 + i / 251);
    const QByteArray small = QByteArray::fromHex("6904000093");
    comm.SetOutput(big);
    comm.SetOutput(small);
    QByteArray got;
    QElapsedTimer clock;
    clock.start();
    while (got.size() < big.size() + small.size() && clock.elapsed() < 10000) {
        Spin(2);
        got += pty.Read(5);
    }
    ASSERT_EQ(got.size(), big.size() + small.size());
    EXPECT_TRUE(got == big + small) << "the bytes left out of order";
}

// A receive handler that waits in an event loop of its own (a message box) still hears the bytes
// that come in meanwhile, and every later reply is told once the handler has returned.
TEST(SerialComm, ReceiveEventsGoOnWhileTheirHandlerWaitsInALoopOfItsOwn) {
    PtyPair pty;
    ASSERT_TRUE(pty.IsOpen());
    PortsVariable ports(pty.SlavePath());
    CSerialComm comm(SerialPortList);
    comm.SetRThreshold(1);
    comm.SetCommPort(1);
    comm.SetPortOpen(true);
    QByteArrayList heard;
    int depth = 0, heardNested = 0;
    comm.OnComm = [&] {
        if (comm.GetCommEvent() != CMSComm::kCommEventReceive)
            return;
        heard << comm.GetInput();
        if (depth > 0)
            ++heardNested;
        if (heard.size() != 1)
            return;
        ++depth;
        QTimer::singleShot(20, [&] { pty.Write("b"); });
        QEventLoop box;
        QTimer bound;
        QObject::connect(&bound, &QTimer::timeout, &box, [&] {
            if (heard.size() >= 2)
                box.quit();
        });
        bound.start(1);
        QTimer::singleShot(3000, &box, &QEventLoop::quit);
        box.exec();
        --depth;
    };
    pty.Write("a");
    Spin(5000, [&] { return !heard.isEmpty() && depth == 0; });
    pty.Write("c");
    Spin(2000, [&] { return heard.size() >= 3; });
    EXPECT_EQ(heard, (QByteArrayList{"a", "b", "c"}));
    EXPECT_EQ(heardNested, 1);
}

TEST(SerialComm, WhenSentWaitsUntilTheOutputHasLeftOrItsBoundHasPassed) {
    PtyPair pty;
    ASSERT_TRUE(pty.IsOpen());
    PortsVariable ports(pty.SlavePath());
    CSerialComm comm(SerialPortList);
    comm.SetCommPort(1);
    comm.SetPortOpen(true);
    std::vector<bool> answers;
    const auto record = [&](bool sent) { answers.push_back(sent); };

    // A frame the line takes at once.
    comm.SetOutput(QByteArray::fromHex("6904000093"));
    comm.WhenSent(5000, record);
    Spin(2000, [&] { return !answers.empty(); });
    EXPECT_EQ(answers, std::vector<bool>{true});
    EXPECT_EQ(pty.Read(200), QByteArray::fromHex("6904000093"));

    // More than the line holds while the device reads nothing: the answer waits for the reader.
    answers.clear();
    const QByteArray lot(1 << 20, '\x5a');
    comm.SetOutput(lot);
    comm.WhenSent(20000, record);
    Spin(300);
    EXPECT_TRUE(answers.empty()) << "told sent while the device had read nothing";
    qint64 read = 0;
    Spin(15000, [&] {
        read += pty.Read(5).size();
        return !answers.empty();
    });
    EXPECT_EQ(answers, std::vector<bool>{true});
    read += pty.Read(100).size();
    EXPECT_EQ(read, lot.size()) << "told sent before every byte had left";

    // Nobody reads and the bound passes: told once, with the reason.
    answers.clear();
    comm.SetOutput(lot);
    comm.WhenSent(300, record);
    Spin(3000, [&] { return !answers.empty(); });
    Spin(100);
    EXPECT_EQ(answers, std::vector<bool>{false});
    EXPECT_TRUE(comm.LastLineError().contains(QStringLiteral("did not leave"))) << comm.LastLineError().toStdString();

    // Closed while it waits: no answer at all (whoever closed it knows why).
    answers.clear();
    comm.WhenSent(5000, record);
    comm.SetPortOpen(false);
    Spin(200);
    EXPECT_TRUE(answers.empty());

    // The device hangs up while bytes still wait for it: no answer either, and the loss is told as
    // any other. (A hang-up once everything has left is told as sent first: a device may restart
    // on its last frame. Wine's late write completions meet that; a pseudo-terminal takes each
    // write at once.)
    std::vector<short> events;
    comm.OnComm = [&] { events.push_back(comm.GetCommEvent()); };
    comm.SetPortOpen(true);
    comm.SetOutput(lot);
    comm.WhenSent(20000, record);
    pty.HangUp();
    Spin(3000, [&] { return !events.empty(); });
    Spin(100);
    EXPECT_EQ(events, std::vector<short>{CMSComm::kCommEventPortLost});
    EXPECT_TRUE(answers.empty());
}

// What the driver still holds has not left either. A pseudo-terminal never shows a driver's queue;
// here one holds every write for 300 ms (tests/support/DriverQueue.h), and "sent" may come no
// earlier than its queue is empty.
TEST(SerialComm, WhenSentWaitsForTheDriversQueueToo) {
    PtyPair pty;
    ASSERT_TRUE(pty.IsOpen());
    PortsVariable ports(pty.SlavePath());
    CSerialComm comm(SerialPortList);
    comm.SetCommPort(1);
    comm.SetPortOpen(true);
    std::vector<bool> answers;
    std::int64_t toldAtMs = -1;
    const auto record = [&](bool sent) {
        toldAtMs = driverqueue::NowMs();
        answers.push_back(sent);
    };
    ASSERT_TRUE(driverqueue::Hold(pty.SlavePath(), 300));

    comm.SetOutput(QByteArray::fromHex("6904000093"));
    comm.WhenSent(5000, record);
    Spin(3000, [&] { return !answers.empty(); });
    EXPECT_EQ(answers, std::vector<bool>{true});
    ASSERT_GT(driverqueue::EmptyAtMs(), 0) << "the frame never reached the held driver";
    EXPECT_GE(toldAtMs, driverqueue::EmptyAtMs())
        << "told sent " << driverqueue::EmptyAtMs() - toldAtMs << " ms before the driver's queue was empty";
    EXPECT_EQ(pty.Read(200), QByteArray::fromHex("6904000093"));

    // The driver holds them past the bound: told not sent, with the reason.
    answers.clear();
    ASSERT_TRUE(driverqueue::Hold(pty.SlavePath(), 3000));
    comm.SetOutput(QByteArray::fromHex("6904000093"));
    comm.WhenSent(300, record);
    Spin(2500, [&] { return !answers.empty(); });
    EXPECT_EQ(answers, std::vector<bool>{false});
    EXPECT_LT(toldAtMs, driverqueue::EmptyAtMs());
    EXPECT_TRUE(comm.LastLineError().contains(QStringLiteral("did not leave"))) << comm.LastLineError().toStdString();
    driverqueue::Release();
}

// A whole upgrade over a driver that holds each write for 300 ms: "升级成功" only once the finish
// frame has left its queue.
TEST(SerialComm, SuccessIsToldOnlyOnceTheFinishFrameHasLeftTheDriversQueue) {
    // It stays on the line after the finish frame: a device that hangs up at once loses what the
    // driver still held, which is no success. The same whether the port was found by asking every
    // port at once (the programs' way, where the run is handed the port the search opened) or by
    // trying one port after another.
    for (const bool askAllPorts : {false, true}) {
        SCOPED_TRACE(askAllPorts ? "every port at once" : "one port after another");
        DevSim device;
        ASSERT_FALSE(device.Path().isEmpty());
        PortsVariable ports(device.Path());
        PackageFolder packages;
        Live live(CTickTimers::kDefaultPeriodMs, CTickTimers::kDefaultPeriodMs, askAllPorts);
        ASSERT_TRUE(live.Select(packages.Write(64 * 3, 256 * 2)));
        std::int64_t boxAtMs = -1;
        live.view.whileBoxOpen = [&](const QString&) { boxAtMs = driverqueue::NowMs(); };
        ASSERT_TRUE(driverqueue::Hold(device.Path(), 300));
        const auto outcome = live.Upgrade(20000);
        const std::int64_t emptyAtMs = driverqueue::EmptyAtMs();
        driverqueue::Release();
        ASSERT_EQ(outcome, RunOutcome::Upgraded);
        EXPECT_EQ(live.view.LastBox(), U(texts::kSuccessBox));
        ASSERT_GT(emptyAtMs, 0);
        EXPECT_GE(boxAtMs, emptyAtMs) << "success told " << emptyAtMs - boxAtMs
                                      << " ms before the finish frame had left the driver's queue";
        device.Stop();
        EXPECT_EQ(device.CountLog("finish"), 1);
    }
}

TEST(SerialComm, AHangUpClosesThePortOnceWithoutAFlood) {
    PtyPair pty;
    ASSERT_TRUE(pty.IsOpen());
    PortsVariable ports(pty.SlavePath());
    CSerialComm comm(SerialPortList);
    std::vector<short> events;
    comm.OnComm = [&] { events.push_back(comm.GetCommEvent()); };
    comm.SetRThreshold(1);
    comm.SetCommPort(1);
    comm.SetPortOpen(true);

    pty.HangUp();
    Spin(2000, [&] { return !events.empty(); });
    EXPECT_FALSE(comm.GetPortOpen());
    Spin(200);
    EXPECT_FALSE(comm.LastLineError().isEmpty());
    // The loss is told once, after the port was closed.
    EXPECT_EQ(events, std::vector<short>{CMSComm::kCommEventPortLost});
    comm.SetOutput("after the hang-up"); // quietly nothing
    EXPECT_EQ(comm.GetInput(), QByteArray());
}
