// SPDX-License-Identifier: Apache-2.0
#pragma once
// What Windows' device tree says about the USB-serial adapters: each one as 设备管理器 shows it,
// with its COM name, its problem code and its driver. On Windows the most common reason why no
// device answers is the adapter's driver (none installed, one that refuses the chip, one Windows
// blocked), and an adapter without a working driver has no COM name: only the device tree knows
// it is there.
//
// The tree is read through SetupAPI and CfgMgr32 on Windows only. Anywhere, a fixture (a JSON file
// named by WAYPATCH_DEVICE_TREE) stands in for it, the way WAYPATCH_SYSTEM_ROOT stands in for /proc
// and /sys: the same diagnosis then runs on Linux, for the tests and for a tree copied from a
// user's report.

#include "sysinfo/PortFacts.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace waypatch {

inline constexpr char kDeviceTreeVariable[] = "WAYPATCH_DEVICE_TREE";

// Windows' problem codes that the diagnosis tells apart (CM_PROB_…); any other is shown by number.
inline constexpr int kProblemCannotStart = 10;   // CM_PROB_FAILED_START
inline constexpr int kProblemDisabled = 22;      // CM_PROB_DISABLED
inline constexpr int kProblemNoDriver = 28;      // CM_PROB_FAILED_INSTALL
inline constexpr int kProblemDriverBlocked = 48; // CM_PROB_DRIVER_BLOCKED
inline constexpr int kProblemUnsigned = 52;      // CM_PROB_UNSIGNED_DRIVER

// One device of the tree, as far as it concerns serial ports.
struct DeviceNode {
    QString instanceId; // "USB\VID_1A86&PID_7523\5&2C1D7E3&0&2"
    QString parentId;
    QString name;      // the friendly name, else the description: what 设备管理器 shows
    QString className; // "Ports", "USB"; empty for a device without a driver (其他设备)
    QString comName;   // "COM3"; empty when it has none
    int problem = 0;   // 0: none
    QString driverProvider;
    QString driverVersion;
    QString driverDate;
};

struct DeviceTree {
    bool listed = false;     // the list of devices was read: what it lacks is not there
    QList<DeviceNode> nodes; // the USB devices of known adapters and every serial port
    QStringList unread;      // what could not be read, in words
    // A fixture's: the port list standing in for the system's, and the Windows error of opening
    // each port (ERROR_ACCESS_DENIED: held by another program); no port is opened for real.
    bool fixture = false;
    QList<PortRecord> ports;
    QHash<QString, quint32> openErrors;
};

enum class AdapterProblem { None, NoDriver, CannotStart, Disabled, DriverBlocked, Other, NoPort };

// A USB-serial adapter in the tree: the USB device, or the port its driver made of it.
struct UsbSerialAdapter {
    DeviceNode node;
    quint16 vendorId = 0;
    quint16 productId = 0;
    AdapterFamily family = AdapterFamily::None;

    AdapterProblem Problem() const;
    bool Working() const { return Problem() == AdapterProblem::None; }
};

// The vendor and product of an instance id ("USB\VID_0403&PID_6001\…", "FTDIBUS\VID_0403+PID_6001+…");
// false when it names none.
bool IdsOfInstance(const QString& instanceId, quint16* vendorId, quint16* productId);
// Every adapter of a known VID:PID, once: where a driver made ports of a USB device (FTDI's bus
// driver, the interfaces of a dual adapter), the ports stand for it.
QList<UsbSerialAdapter> UsbSerialAdapters(const DeviceTree& tree);
// The serial port of the tree with that COM name; nullptr when there is none.
const DeviceNode* PortNode(const DeviceTree& tree, const QString& comName);
// A port on the computer itself (the motherboard's 16550, "通信端口 (COM1)").
bool IsBuiltInPort(const DeviceNode& node);

// The tree from the fixture at `path`; `unread` says what is wrong with it when it cannot be used.
DeviceTree LoadDeviceTree(const QString& path);
// Windows' own tree (Windows only: empty and unlisted elsewhere).
DeviceTree ReadDeviceTree();
// Opens COMn for a moment, changing none of its settings: 0, or the Windows error
// (ERROR_ACCESS_DENIED: another program holds it). Windows only; 0 elsewhere.
quint32 TryOpenComPort(const QString& comName);
// The tree the diagnosis and the causes use: the fixture WAYPATCH_DEVICE_TREE names, else Windows'
// own; nullopt on other systems. Windows' own is read again at most once a second.
std::optional<DeviceTree> SystemDeviceTree();

// The port list and the adapters merged: the ports as `records` lists them (on Windows wine's come
// from the registry's SERIALCOMM, not from the tree), each with its state from opening it, and the
// tree that tells what 设备管理器 shows.
SystemFacts GatherWindowsFacts(const QList<PortRecord>& records, const DeviceTree& tree);

// What 设备管理器 shows of an adapter, for doctor: "\"USB2.0-Serial\" (CH340/CH341 1a86:7523) has no
// driver: Device Manager shows it under Other devices …"; empty for one that works.
QString AdapterStateText(const UsbSerialAdapter& adapter);
// What to do about it, for doctor; empty for one that works.
QString AdapterAction(const UsbSerialAdapter& adapter);
// Both as the cause of a search that found nothing: the state and the fix, in one sentence for the
// windows (USB-SERIAL CH340 没有安装驱动程序（…代码 28）。请安装 …), joined by ": " for the command.
QString AdapterCause(const UsbSerialAdapter& adapter, Language language = Language::English);
// The adapter as a person recognises it: "\"USB2.0-Serial\" (CH340/CH341 1a86:7523)".
QString AdapterShown(const UsbSerialAdapter& adapter);
// Where the guide says to get the family's driver: "www.wch.cn (CH341SER)".
QString DriverSource(AdapterFamily family);

} // namespace waypatch
