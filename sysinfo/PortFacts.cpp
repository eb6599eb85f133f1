// SPDX-License-Identifier: Apache-2.0
#include "sysinfo/PortFacts.h"

#include "lang/Language.h"

#include "link/SerialComm.h"
#include "sysinfo/CauseTexts.h"
#include "sysinfo/PortList.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSerialPortInfo>
#include <QSet>

#include <algorithm>
#include <array>
#include <cerrno>
#include <vector>

#ifdef Q_OS_UNIX
#include <dirent.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace waypatch {

namespace {

using F = AdapterFamily;

constexpr std::array<KnownAdapter, 20> kKnownAdapters{{
    {0x0403, 0x6001, F::Ftdi},   // FT232R, FT245R
    {0x0403, 0x6010, F::Ftdi},   // FT2232
    {0x0403, 0x6011, F::Ftdi},   // FT4232
    {0x0403, 0x6014, F::Ftdi},   // FT232H
    {0x0403, 0x6015, F::Ftdi},   // FT230X, FT231X (FT-X)
    {0x1a86, 0x7523, F::Ch34x},  // CH340
    {0x1a86, 0x7522, F::Ch34x},  // CH340K
    {0x1a86, 0x5523, F::Ch34x},  // CH341 in serial mode
    {0x10c4, 0xea60, F::Cp210x}, // CP2102, CP2104, CP2102N
    {0x10c4, 0xea61, F::Cp210x}, // CP210x factory default
    {0x10c4, 0xea63, F::Cp210x}, // CP2102N, Windows Update IDs
    {0x10c4, 0xea70, F::Cp210x}, // CP2105
    {0x10c4, 0xea71, F::Cp210x}, // CP2108
    {0x067b, 0x2303, F::Pl2303}, // PL2303, PL2303HX
    {0x067b, 0x23a3, F::Pl2303}, // PL2303GC
    {0x067b, 0x23b3, F::Pl2303}, // PL2303GB
    {0x067b, 0x23c3, F::Pl2303}, // PL2303GT
    {0x067b, 0x23d3, F::Pl2303}, // PL2303GL
    {0x067b, 0x23e3, F::Pl2303}, // PL2303GE
    {0x067b, 0x23f3, F::Pl2303}, // PL2303GS
}};

QString ReadText(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.read(4096)).trimmed();
}

QString LinkTarget(const QString& path) {
#ifdef Q_OS_UNIX
    QByteArray buffer(4096, Qt::Uninitialized);
    const ssize_t n = ::readlink(QFile::encodeName(path).constData(), buffer.data(), size_t(buffer.size()));
    if (n <= 0)
        return {};
    return QFile::decodeName(buffer.left(n));
#else
    return QFileInfo(path).symLinkTarget();
#endif
}

bool IsNumber(const QString& text) {
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), [](QChar c) { return c.isDigit(); });
}

struct ProcessScan {
    QList<ProcessRef> processes;
    QHash<QString, QList<ProcessRef>> holders; // by device path
    int hidden = 0;
};

// Every process under procRoot, and which of `devices` each one has open. A process whose open
// files may not be listed (another user's, without root) is counted, not guessed at.
ProcessScan ScanProcesses(const QString& procRoot, const QSet<QString>& devices) {
    ProcessScan scan;
    const QStringList entries = QDir(procRoot).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::NoSort);
    QList<qint64> pids;
    for (const QString& entry : entries)
        if (IsNumber(entry))
            pids << entry.toLongLong();
    std::sort(pids.begin(), pids.end());
    // This command opens no port, but may have inherited one from whoever started it.
    pids.removeAll(QCoreApplication::applicationPid());
    for (qint64 pid : pids) {
        const QString dir = procRoot + QLatin1Char('/') + QString::number(pid);
        const ProcessRef process{pid, ReadText(dir + QStringLiteral("/comm"))};
        scan.processes << process;
        if (devices.isEmpty())
            continue;
#ifdef Q_OS_UNIX
        const QString fdDir = dir + QStringLiteral("/fd");
        DIR* fds = ::opendir(QFile::encodeName(fdDir).constData());
        if (!fds) {
            if (errno != ENOENT) // ENOENT: it ended meanwhile
                scan.hidden += 1;
            continue;
        }
        QSet<QString> seen;
        while (const dirent* fd = ::readdir(fds)) {
            const QString target = LinkTarget(fdDir + QLatin1Char('/') + QFile::decodeName(fd->d_name));
            if (devices.contains(target) && !seen.contains(target)) {
                seen.insert(target);
                scan.holders[target] << process;
            }
        }
        ::closedir(fds);
#endif
    }
    return scan;
}

QList<ProcessRef> Named(const QList<ProcessRef>& processes, const QString& name) {
    QList<ProcessRef> found;
    for (const ProcessRef& p : processes)
        if (p.name == name)
            found << p;
    return found;
}

quint16 HexId(const QString& text) {
    bool ok = false;
    const uint value = text.toUInt(&ok, 16);
    return ok && value <= 0xffff ? quint16(value) : 0;
}

// Known adapters on the USB bus whose interfaces carry no tty.
QList<PortlessAdapter> FindPortlessAdapters(const QString& sysRoot) {
    const QString devices = sysRoot + QStringLiteral("/bus/usb/devices");
    const QStringList entries = QDir(devices).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    QList<PortlessAdapter> found;
    for (const QString& name : entries) {
        if (name.contains(QLatin1Char(':')))
            continue; // an interface, looked at with its device below
        const QString dir = devices + QLatin1Char('/') + name;
        const quint16 vendor = HexId(ReadText(dir + QStringLiteral("/idVendor")));
        const quint16 product = HexId(ReadText(dir + QStringLiteral("/idProduct")));
        if (FamilyOfIds(vendor, product) == AdapterFamily::None)
            continue;
        bool hasTty = false;
        for (const QString& iface : entries) {
            if (!iface.startsWith(name + QLatin1Char(':')))
                continue;
            const QDir interfaceDir(devices + QLatin1Char('/') + iface);
            // usb-serial drivers put ttyUSBn in the interface, cdc-acm puts tty/ttyACMn.
            if (!interfaceDir.entryList({QStringLiteral("ttyUSB*")}, QDir::Dirs).isEmpty() ||
                interfaceDir.exists(QStringLiteral("tty")))
                hasTty = true;
        }
        if (!hasTty)
            found << PortlessAdapter{name, vendor, product, ReadText(dir + QStringLiteral("/product"))};
    }
    return found;
}

} // namespace

std::span<const KnownAdapter> KnownAdapters() {
    return kKnownAdapters;
}

AdapterFamily FamilyOfIds(quint16 vendorId, quint16 productId) {
    for (const KnownAdapter& a : kKnownAdapters)
        if (a.vendorId == vendorId && a.productId == productId)
            return a.family;
    return AdapterFamily::None;
}

AdapterFamily FamilyOfDriver(const QString& driver) {
    if (driver == QLatin1String("ftdi_sio"))
        return F::Ftdi;
    if (driver == QLatin1String("ch341") || driver == QLatin1String("ch341-uart"))
        return F::Ch34x;
    if (driver == QLatin1String("cp210x"))
        return F::Cp210x;
    if (driver == QLatin1String("pl2303"))
        return F::Pl2303;
    return F::None;
}

QString FamilyName(AdapterFamily family) {
    switch (family) {
    case F::Ftdi:
        return QStringLiteral("FTDI");
    case F::Ch34x:
        return QStringLiteral("CH340/CH341");
    case F::Cp210x:
        return QStringLiteral("CP210x");
    case F::Pl2303:
        return QStringLiteral("PL2303");
    case F::OtherUsb:
        return QStringLiteral("USB");
    case F::None:
        break;
    }
    return {};
}

QString UsbIdText(quint16 vendorId, quint16 productId) {
    return QStringLiteral("%1:%2").arg(vendorId, 4, 16, QLatin1Char('0')).arg(productId, 4, 16, QLatin1Char('0'));
}

QList<PortRecord> SystemPortRecords() {
    return PortRecords(SerialPortList());
}

QList<PortRecord> PortRecords(const QStringList& paths) {
    const QList<QSerialPortInfo> infos = SystemSerialPorts();
    QList<PortRecord> records;
    for (const QString& path : paths) {
        PortRecord record;
        record.path = path;
        // A symbolic link (/dev/serial/by-id/…) names the device it points to.
        const QString target = path.isEmpty() ? QString() : QFileInfo(path).canonicalFilePath();
        const auto info = std::find_if(infos.begin(), infos.end(), [&](const QSerialPortInfo& i) {
            return i.systemLocation() == path || i.portName() == path ||
                   (!target.isEmpty() && i.systemLocation() == target);
        });
        if (info != infos.end() && info->hasVendorIdentifier() && info->hasProductIdentifier()) {
            record.usb = true;
            record.vendorId = info->vendorIdentifier();
            record.productId = info->productIdentifier();
            record.manufacturer = info->manufacturer();
            record.product = info->description();
            record.serialNumber = info->serialNumber();
        }
#ifdef Q_OS_WIN
        // Windows numbers every COMn whether or not it exists.
        if (info == infos.end())
            record.path.clear();
#endif
        records << record;
    }
    return records;
}

DeviceFile ReadDeviceFile(const QString& path) {
    DeviceFile file;
    file.canonicalPath = path;
    if (path.isEmpty())
        return file;
#ifdef Q_OS_UNIX
    const QByteArray name = QFile::encodeName(path);
    struct stat st {};
    if (::stat(name.constData(), &st) != 0)
        return file;
    file.exists = true;
    const QString canonical = QFileInfo(path).canonicalFilePath();
    if (!canonical.isEmpty())
        file.canonicalPath = canonical;
    file.accessErrno = DeviceAccessErrno(path);
    file.groupMayReadWrite = (st.st_mode & (S_IRGRP | S_IWGRP)) == (S_IRGRP | S_IWGRP);
    if (const group* owner = ::getgrgid(st.st_gid)) {
        file.group = QString::fromLocal8Bit(owner->gr_name);
        const passwd* user = ::getpwuid(::geteuid());
        file.userListedInGroup = user && user->pw_gid == st.st_gid;
        for (char** member = owner->gr_mem; user && member && *member && !file.userListedInGroup; ++member)
            file.userListedInGroup = qstrcmp(*member, user->pw_name) == 0;
    }
    std::vector<gid_t> groups(size_t(std::max(::getgroups(0, nullptr), 0)));
    groups.resize(size_t(std::max(::getgroups(int(groups.size()), groups.data()), 0)));
    groups.push_back(::getegid());
    file.sessionHasGroup = std::find(groups.begin(), groups.end(), st.st_gid) != groups.end();
#else
    file.exists = true; // Windows: the port came from the system's list
#endif
    return file;
}

bool PortFacts::IsUsbTty() const {
    const QString name = DeviceName();
    return name.startsWith(QLatin1String("ttyUSB")) || name.startsWith(QLatin1String("ttyACM"));
}

QString PortFacts::DeviceName() const {
    return QFileInfo(file.canonicalPath.isEmpty() ? record.path : file.canonicalPath).fileName();
}

SystemRoots SystemRoots::FromEnvironment() {
    const QString root = qEnvironmentVariable("WAYPATCH_SYSTEM_ROOT");
    if (root.isEmpty())
        return {};
    SystemRoots roots;
    roots.proc = root + roots.proc;
    roots.sys = root + roots.sys;
    roots.udevData = root + roots.udevData;
    return roots;
}

SystemFacts GatherFacts(const QList<PortRecord>& records, const SystemRoots& roots,
                        const DeviceFileReader& readDeviceFile) {
    SystemFacts facts;
    QSet<QString> devices;
    for (int i = 0; i < records.size(); ++i) {
        PortFacts port;
        port.com = i + 1;
        port.record = records[i];
        port.file = readDeviceFile(port.record.path);
        if (port.file.exists) {
            devices.insert(port.file.canonicalPath);
            const QString tty = roots.sys + QStringLiteral("/class/tty/") + port.DeviceName();
            port.driver = QFileInfo(LinkTarget(tty + QStringLiteral("/device/driver"))).fileName();
            const QString number = ReadText(tty + QStringLiteral("/dev"));
            if (!number.isEmpty()) {
                QFile udev(roots.udevData + QStringLiteral("/c") + number);
                if (udev.open(QIODevice::ReadOnly))
                    port.mmIgnored = udev.readAll().split('\n').contains("E:ID_MM_DEVICE_IGNORE=1");
            }
        }
        if (port.record.usb)
            port.family = FamilyOfIds(port.record.vendorId, port.record.productId);
        if (port.family == AdapterFamily::None)
            port.family = FamilyOfDriver(port.driver);
        if (port.family == AdapterFamily::None && port.record.usb)
            port.family = AdapterFamily::OtherUsb;
        facts.ports << port;
    }

    const ProcessScan scan = ScanProcesses(roots.proc, devices);
    facts.hiddenProcesses = scan.hidden;
    facts.modemManager = Named(scan.processes, QStringLiteral("ModemManager"));
    facts.brltty = Named(scan.processes, QStringLiteral("brltty"));
    for (PortFacts& port : facts.ports) {
        if (!port.file.exists)
            continue;
        port.holders = scan.holders.value(port.file.canonicalPath);
        if (IsPermissionErrno(port.file.accessErrno))
            port.state = PortState::NoPermission;
        else if (port.file.accessErrno != 0)
            port.state = PortState::Missing;
        else if (!port.holders.isEmpty())
            port.state = PortState::InUse;
        else
            port.state = PortState::Free;
    }
    facts.portlessAdapters = FindPortlessAdapters(roots.sys);
    return facts;
}

QString StableName(const QString& path, const QString& serialRoot) {
    if (path.isEmpty())
        return {};
    const QString device = QFileInfo(path).canonicalFilePath();
    if (device.isEmpty())
        return {};
    for (const char* kind : {"by-path", "by-id"}) {
        const QDir dir(serialRoot + QLatin1Char('/') + QLatin1String(kind));
        const QStringList names = dir.entryList(QDir::System | QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
        for (const QString& name : names) {
            if (QFileInfo(dir.filePath(name)).canonicalFilePath() == device)
                return dir.filePath(name);
        }
    }
    return {};
}

QString ChineseText(const char* utf8, Language language) {
    return language == Language::Shown || language == Language::Command ? lang::Tr(utf8) : QString::fromUtf8(utf8);
}

QString Said(const char* utf8, Language language) {
    return language == Language::English ? lang::English(utf8) : ChineseText(utf8, language);
}

QString PermissionFix(const DeviceFile& file, Language language) {
    const QString group = file.group;
    if (group.isEmpty() || group == QLatin1String("root"))
        return Said(causes::kFixRootOnly, language).arg(file.canonicalPath);
    if (!file.groupMayReadWrite)
        return Said(causes::kFixGroupMode, language).arg(group, file.canonicalPath);
    if (file.sessionHasGroup)
        return Said(causes::kFixAccessList, language).arg(group, file.canonicalPath);
    if (file.userListedInGroup)
        return Said(causes::kFixLogInAgain, language).arg(group);
    if (language == Language::English)
        return QString::fromUtf8(causes::kEnFixJoinGroup).arg(group);
    return ChineseText(causes::kFixJoinGroup, language).arg(group);
}

QString HoldersText(const QList<ProcessRef>& processes, Language language) {
    QStringList parts;
    for (const ProcessRef& p : processes) {
        const QString name = p.name.isEmpty() ? QStringLiteral("?") : p.name;
        parts << (language != Language::English
                      ? ChineseText(QT_TRANSLATE_NOOP("waypatch", "%1（进程 %2）"), language).arg(name).arg(p.pid)
                      : QStringLiteral("%1 %2").arg(p.pid).arg(name));
    }
    return parts.join(language != Language::English ? ChineseText(QT_TRANSLATE_NOOP("waypatch", "、"), language)
                                                    : QStringLiteral(", "));
}

} // namespace waypatch
