// SPDX-License-Identifier: Apache-2.0
#pragma once
// The upgrade state as front ends and tests may read it: a copy, so nothing read here can change
// the engine.

#include "package/Package.h"

#include <QByteArray>
#include <QString>

#include <cstdint>

namespace waypatch {

// What is being sent. The values are those of the packets' kind byte; 3 is never used.
enum class Phase : std::int32_t { Version = 0, Program = 1, Gps = 2, Finished = 4 };

// How a choice of package ended.
enum class SelectionOutcome {
    Ready,         // blocks prepared, Upgrade enabled
    NothingToSend, // neither section present: reported as up to date
    Cancelled,     // the Open dialog was cancelled
    Busy,          // refused while a run is under way
    OpenFailed,    // the file cannot be opened or read
    TooSmall,      // shorter than the header
    Damaged,       // a header whose numbers no file can hold
    Untrusted,     // refused by its signature (State().packageTrust says why); nothing was sent
};

struct UpgradeState {
    QString log;
    QByteArray packageVersion; // raw version bytes without zero bytes, shown as GBK
    QByteArray deviceVersion;  // likewise, as the device reported it
    QString packagePath;       // the chosen package
    QByteArray packageSha256;  // of the chosen package as it was read
    // What the signature check said of the last file chosen, used or refused.
    PackageTrust packageTrust;
    std::int64_t packageMissingBytes = 0; // declared past the end of the file, sent as 0xFF
    PackageHeader header;                 // of the chosen package
    QString portStatus;                   // "端口状态：COM3,115200,n,8,1"
    int port = 1;                         // COM number in use or being tried; 21 when the scan ran out
    Phase phase = Phase::Version;
    std::int32_t block = 0;     // index of the block being sent in the phase
    std::int64_t sentBytes = 0; // acknowledged, padding included
    std::int64_t totalBytes = 0;
    int retry = 1;                 // transmissions of the packet being sent
    std::int64_t resends = 0;      // packets sent again in this run, after a refusal or a silence
    std::int64_t acknowledged = 0; // blocks the device took in this run
    bool upgradeEnabled = false;
    bool probing = false;      // looking for the device, port by port
    bool transferring = false; // a packet's reply is awaited under the watchdog
    bool awaitingFirstGpsBlock = false;
};

} // namespace waypatch
