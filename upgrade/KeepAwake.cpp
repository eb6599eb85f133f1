// SPDX-License-Identifier: Apache-2.0
#include "upgrade/KeepAwake.h"

#include "lang/Language.h"

#include <QCoreApplication>
#include <QMutex>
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

// Runs hold it from threads of their own.
QMutex g_lock;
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

#if defined(Q_OS_WIN)
// Windows keeps a thread's execution state only while the thread lives, and a run's thread may end
// before the run does: the state is set in the application's thread, always from its event loop so
// that holds and releases keep their order.
static void InAppThread(void (*call)()) {
    if (QCoreApplication* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, call, Qt::QueuedConnection);
    else
        call();
}
#endif

KeepAwake::KeepAwake() {
    QMutexLocker lock(&g_lock);
    if (g_holders++ != 0)
        return;
#if defined(Q_OS_WIN)
    g_held = true;
    InAppThread([] { Hold(); });
#else
    g_held = Hold();
#endif
}

KeepAwake::~KeepAwake() {
    QMutexLocker lock(&g_lock);
    if (--g_holders > 0)
        return;
#if defined(Q_OS_WIN)
    if (g_held)
        InAppThread([] { Release(); });
#else
    if (g_held)
        Release();
#endif
    g_held = false;
}

int KeepAwake::Holders() {
    QMutexLocker lock(&g_lock);
    return g_holders;
}

bool KeepAwake::Held() {
    QMutexLocker lock(&g_lock);
    return g_held;
}

} // namespace waypatch
