// SPDX-License-Identifier: Apache-2.0
#pragma once
// The words of `waypatch-cli doctor` and `ports` that are theirs alone, as UTF-8: written in English
// in the command's catalogue (context WaypatchCli, lang/Language.h) and said in the command's
// language. The causes they share with a failed run are sysinfo/CauseTexts.h's.

#include <QtGlobal>

namespace waypatch::doctortexts {

// On Windows: a port that will not open, a port held, no port at all, only the computer's own
// ports, and a device tree that could not be read.
inline constexpr char kInUseWindows[] =
    QT_TRANSLATE_NOOP("WaypatchCli", "%1: in use by another program (opening it gives ERROR_ACCESS_DENIED)");
inline constexpr char kCloseHolder[] = QT_TRANSLATE_NOOP(
    "WaypatchCli",
    "close the program that has it open (a serial terminal, a phone suite, another upgrade tool), then try again");
inline constexpr char kCannotOpenWindows[] =
    QT_TRANSLATE_NOOP("WaypatchCli", "%1: cannot be opened (Windows error %2)");
inline constexpr char kReplugOrRestart[] =
    QT_TRANSLATE_NOOP("WaypatchCli", "unplug the cable and plug it in again; if it stays so, restart the computer");
inline constexpr char kPlugCableIn[] =
    QT_TRANSLATE_NOOP("WaypatchCli", "plug the USB-serial cable in; Device Manager then lists it under Ports "
                                     "(COM & LPT), or under Other devices while it has no driver");
inline constexpr char kOnlyBuiltInFinding[] =
    QT_TRANSLATE_NOOP("WaypatchCli", "no USB-serial adapter is plugged in; %1 is the computer's own serial port");
inline constexpr char kPlugInIfOnCable[] =
    QT_TRANSLATE_NOOP("WaypatchCli", "if the device is on a USB-serial cable, plug the cable in");
inline constexpr char kNoAdapterListed[] =
    QT_TRANSLATE_NOOP("WaypatchCli", "Windows' device tree lists no USB-serial adapter");
inline constexpr char kNothingIfOnPort[] = QT_TRANSLATE_NOOP(
    "WaypatchCli", "nothing, if the device is on one of the ports above; else plug its USB-serial cable in");
inline constexpr char kTreeUnread[] = QT_TRANSLATE_NOOP(
    "WaypatchCli",
    "Windows' device tree could not be read (%1): whether an adapter lacks its driver is not known here");
inline constexpr char kTreePartlyUnread[] =
    QT_TRANSLATE_NOOP("WaypatchCli", "of Windows' device tree, these could not be read: %1");
inline constexpr char kLookInDeviceManager[] = QT_TRANSLATE_NOOP(
    "WaypatchCli", "open Device Manager (devmgmt.msc) and look under Ports (COM & LPT) and Other devices");

// Every finding above a user can be shown; the user's guide explains each (its troubleshooting
// page; tst_guide holds the two together).
inline constexpr const char* kFindings[] = {
    kInUseWindows,    kCloseHolder,     kCannotOpenWindows, kReplugOrRestart, kPlugCableIn,      kOnlyBuiltInFinding,
    kPlugInIfOnCable, kNoAdapterListed, kNothingIfOnPort,   kTreeUnread,      kTreePartlyUnread, kLookInDeviceManager,
};

} // namespace waypatch::doctortexts
