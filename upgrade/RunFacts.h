// SPDX-License-Identifier: Apache-2.0
#pragma once
// What is known of one device's run, as DeviceRun tells it to front ends: the ports the scan tried,
// the device that answered, the section and block, the bytes, and how the run ended. Plain data;
// the words for it (English for the command, Chinese for the window) are the front ends' and
// sysinfo's.

#include "upgrade/UpgradeState.h"
#include "upgrade/UpgradeView.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstdint>

namespace waypatch {

// One port the scan tried.
struct PortAttempt {
    int com = 0;
    QString path; // empty when the number has no port
    PortTrial trial = PortTrial::Failed;
    bool answered = false; // the device answered on it
};

struct RunFacts {
    QList<PortAttempt> attempts;
    int com = 0;  // where the device answered (0: not yet)
    QString port; // its device path
    bool deviceKnown = false;
    QByteArray deviceVersion;  // raw bytes as the device reported them
    QByteArray packageVersion; // raw bytes of the chosen package
    QString packagePath;
    QByteArray packageSha256;
    PackageTrust packageTrust;    // its signature: verified by which key, or no key installed
    Phase phase = Phase::Version; // the section being sent; Version before the first block
    std::int64_t block = 0;       // index of the block being sent
    std::int64_t blocks = 0;      // blocks in the section being sent
    std::int64_t sentBytes = 0;   // acknowledged, padding included
    std::int64_t totalBytes = 0;
    int percent = 0;           // of totalBytes acknowledged, 0..100
    double bytesPerSecond = 0; // since the run started; 0 in its first fifth of a second
    std::int64_t acknowledged = 0;
    std::int64_t resends = 0;
    double seconds = 0; // since the run started
    QString lastBox;    // the last message box's text, in Simplified Chinese whatever was shown
    QString lineError;  // the port's own words when it went away
};

// How a run ended, with the facts that say why.
struct RunEnd {
    RunOutcome outcome = RunOutcome::NoDevice;
    RunFacts facts;
};

// Blocks of `blockSize` in a section of `length` bytes.
inline std::int64_t BlockCount(std::uint32_t length, int blockSize) {
    return (std::int64_t(length) + blockSize - 1) / blockSize;
}

// The port the device answered on, or else the last one the scan tried.
inline PortAttempt PortOfRun(const RunFacts& facts) {
    if (facts.com > 0 || !facts.port.isEmpty() || facts.attempts.isEmpty())
        return PortAttempt{facts.com, facts.port, PortTrial::Opened, facts.com > 0};
    // Numbers with no port behind them are passed over on the way: the last port that exists
    // says more than "COM20, nothing there".
    for (auto at = facts.attempts.crbegin(); at != facts.attempts.crend(); ++at)
        if (!at->path.isEmpty())
            return *at;
    return facts.attempts.last();
}

} // namespace waypatch
