// SPDX-License-Identifier: Apache-2.0
#include "upgrade/KeepAwake.h"

#include "lang/Language.h"

#include <QtGlobal>

#ifdef Q_OS_WIN
#include <qt_windows.h>
#endif
#ifdef WAYPATCH_HAVE_DBUS
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusUnixFileDescriptor>
#include <QFileInfo>
#endif

namespace waypatch {

namespace {

int g_holders = 0;
bool g_held = false;

#ifdef WAYPATCH_HAVE_DBUS
// logind keeps the inhibitor for as long as this descriptor is open.
QDBusUnixFileDescriptor& Inhibitor() {
    static QDBusUnixFileDescriptor fd;
    return fd;
}
#endif

#ifdef WAYPATCH_HAVE_DBUS
// The system bus's socket, as D-Bus itself finds it: DBUS_SYSTEM_BUS_ADDRESS's unix:path, else the
// standard place.
bool SystemBusPresent() {
    QString path = QStringLiteral("/run/dbus/system_bus_socket");
    const QString address = qEnvironmentVariable("DBUS_SYSTEM_BUS_ADDRESS");
    if (!address.isEmpty()) {
        const qsizetype at = address.indexOf(QLatin1String("unix:path="));
        if (at < 0)
            return true; // another kind of address: let D-Bus try it
        path = address.mid(at + 10).section(QLatin1Char(','), 0, 0).section(QLatin1Char(';'), 0, 0);
    }
    return QFileInfo::exists(path) || QFileInfo::exists(QStringLiteral("/var/run/dbus/system_bus_socket"));
}
#endif

bool Hold() {
#if defined(Q_OS_WIN)
    return SetThreadExecutionState(ES_CONTINUOUS | ES_SYSTEM_REQUIRED) != 0;
#elif defined(WAYPATCH_HAVE_DBUS)
    // Without a system bus there is nobody to ask; Qt's D-Bus connection would still start a
    // thread of its own for the rest of the program's life.
    if (!SystemBusPresent())
        return false;
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected())
        return false;
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
        QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("Inhibit"));
    call << QStringLiteral("sleep") << QStringLiteral("Waypatch")
         << lang::Tr(QT_TRANSLATE_NOOP("waypatch", "正在升级设备，请等待完成")) << QStringLiteral("block");
    // Without the event loop: nothing else of the program runs meanwhile. logind answers at once;
    // the bound is for a bus that does not.
    const QDBusReply<QDBusUnixFileDescriptor> reply = bus.call(call, QDBus::Block, 2000);
    if (!reply.isValid())
        return false;
    Inhibitor() = reply.value();
    return Inhibitor().isValid();
#else
    return false;
#endif
}

void Release() {
#if defined(Q_OS_WIN)
    SetThreadExecutionState(ES_CONTINUOUS);
#elif defined(WAYPATCH_HAVE_DBUS)
    Inhibitor() = QDBusUnixFileDescriptor(); // closes it
#endif
}

} // namespace

KeepAwake::KeepAwake() {
    if (g_holders++ == 0)
        g_held = Hold();
}

KeepAwake::~KeepAwake() {
    if (--g_holders > 0)
        return;
    if (g_held)
        Release();
    g_held = false;
}

int KeepAwake::Holders() {
    return g_holders;
}

bool KeepAwake::Held() {
    return g_held;
}

} // namespace waypatch
