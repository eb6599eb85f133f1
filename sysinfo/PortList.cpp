// SPDX-License-Identifier: Apache-2.0
#include "sysinfo/PortList.h"

#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>

namespace waypatch {

namespace {

bool IsUsbAdapter(const QString& path) {
    const QString name = QFileInfo(path).fileName();
    return name.startsWith(QLatin1String("ttyUSB")) || name.startsWith(QLatin1String("ttyACM"));
}

// Name order with the trailing number compared as a number: ttyS2 before ttyS10.
bool NameLess(const QString& a, const QString& b) {
    static const QRegularExpression trailingNumber(QStringLiteral("^(.*?)(\\d+)$"));
    const auto ma = trailingNumber.match(a);
    const auto mb = trailingNumber.match(b);
    if (ma.hasMatch() && mb.hasMatch() && ma.captured(1) == mb.captured(1)) {
        const auto na = ma.captured(2).toULongLong();
        const auto nb = mb.captured(2).toULongLong();
        if (na != nb)
            return na < nb;
    }
    return a < b;
}

bool PortLess(const QString& a, const QString& b) {
    const bool usbA = IsUsbAdapter(a);
    const bool usbB = IsUsbAdapter(b);
    if (usbA != usbB)
        return usbA;
    return NameLess(QFileInfo(a).fileName(), QFileInfo(b).fileName());
}

} // namespace

QList<QSerialPortInfo> SystemSerialPorts() {
    QList<QSerialPortInfo> ports = QSerialPortInfo::availablePorts();
    std::stable_sort(ports.begin(), ports.end(), [](const QSerialPortInfo& a, const QSerialPortInfo& b) {
        return PortLess(a.systemLocation(), b.systemLocation());
    });
    return ports;
}

QStringList SystemPortPaths() {
    QStringList paths;
    for (const QSerialPortInfo& info : SystemSerialPorts()) {
#ifdef Q_OS_WIN
        paths << info.portName(); // COMn, as the scan and the user name it
#else
        paths << info.systemLocation();
#endif
    }
    return paths;
}

bool IsBluetoothPort(const QSerialPortInfo& info) {
    if (info.portName().startsWith(QLatin1String("rfcomm")))
        return true;
    const QString description = info.description();
    return description.contains(QLatin1String("Bluetooth"), Qt::CaseInsensitive) ||
           description.contains(QString::fromUtf8("蓝牙"));
}

QStringList StationPortPaths() {
    QStringList paths;
    for (const QSerialPortInfo& info : SystemSerialPorts()) {
        if (IsBluetoothPort(info))
            continue;
#ifdef Q_OS_WIN
        paths << info.portName();
#else
        paths << info.systemLocation();
#endif
    }
    return paths;
}

QStringList OrderedPortPaths(QStringList paths, int limit) {
    std::stable_sort(paths.begin(), paths.end(), PortLess);
    if (paths.size() > limit)
        paths.resize(limit);
    return paths;
}

QStringList ScanOrder(const QList<ListedPort>& listed, bool windowsNames) {
    static const QRegularExpression comName(QStringLiteral("^COM([1-9][0-9]*)$"),
                                            QRegularExpression::CaseInsensitiveOption);
    const auto comNumber = [](const QString& name) {
        const auto m = comName.match(name);
        return m.hasMatch() ? m.captured(1).toInt() : 0;
    };
    QStringList bluetooth;
    QStringList others;
    for (const ListedPort& port : listed)
        (port.bluetooth ? bluetooth : others) << port.path;
    const auto byName = [&](const QString& a, const QString& b) {
        if (!windowsNames)
            return PortLess(a, b);
        const int na = comNumber(a), nb = comNumber(b);
        return na != nb ? na < nb : a < b;
    };
    std::stable_sort(others.begin(), others.end(), byName);
    std::stable_sort(bluetooth.begin(), bluetooth.end(), byName);
    if (!windowsNames)
        return others + bluetooth;

    QStringList order;
    for (int n = 1; n <= kMaxSerialPorts; ++n) {
        const QString name = QStringLiteral("COM%1").arg(n);
        const bool isBluetooth = std::any_of(bluetooth.begin(), bluetooth.end(), [&](const QString& b) {
            return b.compare(name, Qt::CaseInsensitive) == 0;
        });
        if (!isBluetooth)
            order << name;
    }
    for (const QString& name : others) {
        if (comNumber(name) > kMaxSerialPorts || comNumber(name) == 0)
            order << name;
    }
    return order + bluetooth;
}

QStringList SerialPortList() {
    if (const QString list = qEnvironmentVariable(kPortsVariable); !list.isEmpty()) {
        QStringList paths = list.split(QLatin1Char(':'));
        if (paths.size() > kMaxSerialPorts)
            paths.resize(kMaxSerialPorts);
        return paths;
    }
    QList<ListedPort> listed;
    for (const QSerialPortInfo& info : SystemSerialPorts()) {
#ifdef Q_OS_WIN
        listed << ListedPort{info.portName(), IsBluetoothPort(info)};
#else
        listed << ListedPort{info.systemLocation(), IsBluetoothPort(info)};
#endif
    }
#ifdef Q_OS_WIN
    return ScanOrder(listed, true);
#else
    return ScanOrder(listed, false);
#endif
}

std::optional<QStringList> ResolvePorts(const QStringList& given, const QStringList& numbered, QString* error) {
    static const QRegularExpression com(QStringLiteral("^COM([1-9][0-9]*)$"),
                                        QRegularExpression::CaseInsensitiveOption);
    QStringList paths;
    for (const QString& port : given) {
        const auto m = com.match(port);
#ifdef Q_OS_WIN
        paths << (m.hasMatch() ? port.toUpper() : port);
        continue;
#endif
        if (!m.hasMatch()) {
            paths << port;
            continue;
        }
        const int n = m.captured(1).toInt();
        if (n > numbered.size() || numbered[n - 1].isEmpty()) {
            if (error)
                *error = QStringLiteral("%1: there is no such port (%2 listed; see waypatch-cli ports)")
                             .arg(port)
                             .arg(numbered.size());
            return std::nullopt;
        }
        paths << numbered[n - 1];
    }
    return paths;
}

} // namespace waypatch
