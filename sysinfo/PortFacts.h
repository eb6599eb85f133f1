// SPDX-License-Identifier: Apache-2.0
#pragma once
// What the system says about the serial ports, for `waypatch-cli ports` and `doctor`, the causes
// of failures and the window's permission line: the USB adapter behind each port, whether this
// user may open it, and which process holds it.
//
// Everything is read from /proc, /sys, udev's database and the device files; the roots and the
// device-file reader are parameters, so tests run against small trees instead of this machine.
// Nothing here opens a port: opening a tty raises DTR, which resets some devices.

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <span>

namespace waypatch {

struct DeviceTree;

// The words of a text meant for a person: English, the English translation whatever is installed
// (the record's `cause`, --json); Chinese as written (Simplified, the record's `cause_zh`); or
// Shown, in the language the windows speak now (the catalogue waypatch, lang/Language.h); or
// Command, the same for a line of the command, whose advice names its own options where a window's
// names its buttons.
enum class Language { English, Chinese, Shown, Command };

// A text of the Chinese causes (sysinfo/CauseTexts.h) in `language` (Chinese, Shown or Command).
QString ChineseText(const char* utf8, Language language);
// The same in any of the three: English is the text's English translation whatever is installed.
QString Said(const char* utf8, Language language);

// One port as the program numbers it: the index in the list is COM number - 1.
struct PortRecord {
    QString path; // empty: this number has no port (an empty entry of WAYPATCH_PORTS)
    bool usb = false;
    quint16 vendorId = 0;
    quint16 productId = 0;
    QString manufacturer;
    QString product;
    QString serialNumber;
};

// COM1..COM20 as SerialPortList() numbers them, with what QSerialPortInfo knows of each.
QList<PortRecord> SystemPortRecords();
// The same for the given paths, in their order.
QList<PortRecord> PortRecords(const QStringList& paths);

enum class AdapterFamily { None, Ftdi, Ch34x, Cp210x, Pl2303, OtherUsb };

struct KnownAdapter {
    quint16 vendorId;
    quint16 productId;
    AdapterFamily family;
};

// The VID:PIDs of the common USB-serial adapters. res/60-waypatch.rules lists the same ones.
std::span<const KnownAdapter> KnownAdapters();
// By VID:PID; None when the pair is not in the table.
AdapterFamily FamilyOfIds(quint16 vendorId, quint16 productId);
// By the kernel driver's name (ftdi_sio, ch341-uart, cp210x, pl2303); None for any other.
AdapterFamily FamilyOfDriver(const QString& driver);
// "FTDI", "CH340/CH341", "CP210x", "PL2303", "USB"; empty for None.
QString FamilyName(AdapterFamily family);
// "0403:6001".
QString UsbIdText(quint16 vendorId, quint16 productId);

// The device file of a port, as this user sees it.
struct DeviceFile {
    bool exists = false;
    QString canonicalPath;          // symbolic links resolved; the path itself when it does not exist
    int accessErrno = 0;            // errno of access(read and write); 0 when allowed
    QString group;                  // the group owning the file; empty when unknown
    bool groupMayReadWrite = false; // the file's mode gives its group read and write
    bool sessionHasGroup = false;   // this process runs with that group
    bool userListedInGroup = false; // the group database lists this user in it
};
using DeviceFileReader = std::function<DeviceFile(const QString& path)>;
DeviceFile ReadDeviceFile(const QString& path);

struct SystemRoots {
    QString proc = QStringLiteral("/proc");
    QString sys = QStringLiteral("/sys");
    QString udevData = QStringLiteral("/run/udev/data");

    // This machine's, or the same tree under the folder WAYPATCH_SYSTEM_ROOT names: another
    // machine's /sys and /proc copied from a report, or a test's, read as if they were this one's.
    static SystemRoots FromEnvironment();
};

struct ProcessRef {
    qint64 pid = 0;
    QString name; // /proc/PID/comm
};

enum class PortState { Free, InUse, NoPermission, Missing };

struct PortFacts {
    int com = 0;
    PortRecord record;
    DeviceFile file;
    QString driver; // the kernel driver, from /sys; empty when unknown
    AdapterFamily family = AdapterFamily::None;
    QList<ProcessRef> holders;     // processes with the device open
    std::optional<bool> mmIgnored; // udev marks it ID_MM_DEVICE_IGNORE; nullopt when unknown
    PortState state = PortState::Missing;
    quint32 openError = 0; // Windows: the error of opening it for a moment; 0 when it opened

    bool IsUsbTty() const; // ttyUSB* or ttyACM*: the ports ModemManager probes
    QString DeviceName() const;
};

// A USB device with a known adapter's VID:PID that has no serial port: no driver is bound to it,
// or another program (brltty) has taken its interface from the driver.
struct PortlessAdapter {
    QString usbName; // "1-1.2"
    quint16 vendorId = 0;
    quint16 productId = 0;
    QString product;
};

struct SystemFacts {
    QList<PortFacts> ports;
    QList<ProcessRef> modemManager; // running ModemManager processes
    QList<ProcessRef> brltty;       // running brltty processes
    int hiddenProcesses = 0;        // processes whose open files this user may not see
    QList<PortlessAdapter> portlessAdapters;
    // Windows' device tree (sysinfo/DeviceTree.h), or a fixture of one; null on other systems.
    std::shared_ptr<const DeviceTree> deviceTree;
};

SystemFacts GatherFacts(const QList<PortRecord>& records, const SystemRoots& roots = {},
                        const DeviceFileReader& readDeviceFile = ReadDeviceFile);

// The name the system gives the port's adapter for good: /dev/serial/by-path/… (its place on the
// hub), else /dev/serial/by-id/…; empty where there is none (Windows, pseudo-terminals).
QString StableName(const QString& path, const QString& serialRoot = QStringLiteral("/dev/serial"));

// The usual fix for a port this user may not open, as one line: the exact command to run.
QString PermissionFix(const DeviceFile& file, Language language = Language::English);
// "123 screen, 456 minicom"; "screen（进程 123）、minicom（进程 456）".
QString HoldersText(const QList<ProcessRef>& processes, Language language = Language::English);

} // namespace waypatch
