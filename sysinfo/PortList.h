// SPDX-License-Identifier: Apache-2.0
#pragma once
// The system's serial ports and the numbers COM1, COM2, … the program gives them: read here, and
// only here, for the scan, the station, `ports` and `doctor`.
//
// On Windows, the ports are COM1 … COM20 by their names, then every other COM port the system lists
// in number order. Elsewhere they are all the serial devices the system lists (USB adapters
// ttyUSB*/ttyACM* first, then the others, each group in name order). Bluetooth serial ports come
// last on both: opening one can take seconds, and the cable is never one. COMn is the n-th port of
// this list; on Windows it names the port by its own name wherever a person reads it. WAYPATCH_PORTS, a colon-separated
// list of device paths, replaces that list: COM1 is its first path, COM2 its second; an empty entry, and every number
// past the end, is a port that does not exist. An empty WAYPATCH_PORTS counts as not set.

#include <QList>
#include <QSerialPortInfo>
#include <QStringList>

#include <optional>

namespace waypatch {

inline constexpr int kMaxSerialPorts = 20;
// The station runs one device on each port it is given, not a scan: a shelf of hubs may hold more
// adapters than one upgrade scans.
inline constexpr int kMaxStationPorts = 64;
inline constexpr char kPortsVariable[] = "WAYPATCH_PORTS";

// What the system lists now, in the order above, with no limit on their number.
QList<QSerialPortInfo> SystemSerialPorts();
// Their device paths.
QStringList SystemPortPaths();
// A serial port over a Bluetooth link (rfcomm on Linux, "Standard Serial over Bluetooth link" on
// Windows): opening one can take seconds, and it is never the upgrade cable.
bool IsBluetoothPort(const QSerialPortInfo& info);
// The ports the station watches on its own: the system's, less the Bluetooth ones (named with -p
// they are watched all the same).
QStringList StationPortPaths();
// USB adapters first, then the others, each group in name order (ttyS2 before ttyS10); at most
// `limit`.
QStringList OrderedPortPaths(QStringList paths, int limit = kMaxSerialPorts);
// A port as the system lists it, for ScanOrder.
struct ListedPort {
    QString path; // COMn on Windows, the device path elsewhere
    bool bluetooth = false;
};
// The order a run asks the ports in, as described above; `windowsNames` puts COM1 … COM20 first
// whether listed or not (a run asks them all).
QStringList ScanOrder(const QList<ListedPort>& listed, bool windowsNames);
// The device paths behind COM1, COM2, … in order (index 0 is COM1).
QStringList SerialPortList();

// The ports a run scans, from -p: COMn is the n-th port of `numbered` (the list COM1, COM2, …
// stand for without -p), anything else a device path taken as it is. On Windows COMn is the
// port's own name. Nullopt, with `error` set, when a COMn has no port.
std::optional<QStringList> ResolvePorts(const QStringList& given, const QStringList& numbered, QString* error);

} // namespace waypatch
