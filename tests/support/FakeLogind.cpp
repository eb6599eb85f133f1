// SPDX-License-Identifier: Apache-2.0
// A logind of its own for tests: on the bus at the address given, it owns org.freedesktop.login1
// and answers Manager.Inhibit with one end of a pipe, as logind does; the inhibitor lasts while
// the caller holds that end. It prints one line for each event, for the test to read:
//   ready
//   inhibit N WHAT|WHO|WHY|MODE     (N counts from 1)
//   released N                      (every copy of inhibitor N's descriptor is closed)

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusUnixFileDescriptor>
#include <QDBusVirtualObject>
#include <QSocketNotifier>
#include <QStringList>

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace {

void Say(const QString& line) {
    std::fputs(line.toUtf8().append('\n').constData(), stdout);
    std::fflush(stdout);
}

class Manager : public QDBusVirtualObject {
public:
    QString introspect(const QString&) const override { return {}; }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (message.interface() != QLatin1String("org.freedesktop.login1.Manager") ||
            message.member() != QLatin1String("Inhibit"))
            return false;
        QStringList fields;
        for (const QVariant& argument : message.arguments())
            fields << argument.toString();
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) != 0) {
            connection.send(message.createErrorReply(QDBusError::Failed, QStringLiteral("no pipe")));
            return true;
        }
        const int number = ++m_count;
        // Told before the answer goes out: once the caller has its answer, the line is there.
        Say(QStringLiteral("inhibit %1 %2").arg(number).arg(fields.join(QLatin1Char('|'))));
        // The caller gets the write end; the read end sees its last copy close.
        connection.send(message.createReply(QVariant::fromValue(QDBusUnixFileDescriptor(ends[1]))));
        ::close(ends[1]);
        auto* notifier = new QSocketNotifier(ends[0], QSocketNotifier::Read, this);
        QObject::connect(notifier, &QSocketNotifier::activated, notifier, [notifier, number, fd = ends[0]] {
            char byte;
            if (::read(fd, &byte, 1) > 0)
                return;
            Say(QStringLiteral("released %1").arg(number));
            notifier->setEnabled(false);
            notifier->deleteLater();
            ::close(fd);
        });
        return true;
    }

private:
    int m_count = 0;
};

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fputs("usage: waypatch-fake-logind BUS-ADDRESS\n", stderr);
        return 2;
    }
    QDBusConnection bus = QDBusConnection::connectToBus(QString::fromLocal8Bit(argv[1]), QStringLiteral("logind"));
    Manager manager;
    if (!bus.isConnected() || !(bus.connectionCapabilities() & QDBusConnection::UnixFileDescriptorPassing) ||
        !bus.registerVirtualObject(QStringLiteral("/org/freedesktop/login1"), &manager) ||
        !bus.registerService(QStringLiteral("org.freedesktop.login1"))) {
        std::fprintf(stderr, "waypatch-fake-logind: %s\n", qPrintable(bus.lastError().message()));
        return 1;
    }
    Say(QStringLiteral("ready"));
    return app.exec();
}
