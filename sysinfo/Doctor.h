// SPDX-License-Identifier: Apache-2.0
#pragma once
// The diagnosis behind `waypatch-cli ports` and `doctor`: the port facts as one line per port, and
// the findings that say what stands in the way of an upgrade and what to do.

#include "sysinfo/PortFacts.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace waypatch {

// doctor's exit status; 2 stays the command's "wrong command line".
inline constexpr int kDoctorClear = 0;   // nothing blocks an upgrade (warnings may remain)
inline constexpr int kDoctorBlocked = 1; // something blocks an upgrade on a port
inline constexpr int kDoctorNoPort = 3;  // nothing blocks, but there is no serial port at all

enum class Severity { Ok, Note, Warning, Problem };

struct Finding {
    Severity severity = Severity::Ok;
    QString what;   // what was found, one line
    QString action; // what to do, one line
};

// Whether the port can be opened: "free", "in use by 123 (screen)", "no permission (group dialout)",
// "missing".
QString StateText(const PortFacts& port);

// One line per port, COM number first.
QStringList PortsText(const SystemFacts& facts);
// "free", "in-use", "no-permission", "missing".
QString StateKey(PortState state);

QList<Finding> Diagnose(const SystemFacts& facts);
int DoctorExitCode(const SystemFacts& facts, const QList<Finding>& findings);
// The findings, each ending in its "do:" line, and a last summary line.
QStringList DoctorText(const QList<Finding>& findings, int exitCode);

} // namespace waypatch
