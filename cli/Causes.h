#pragma once
// Why a run or a package failed, in one line that names the file or the port and gives the
// system's reason, printed after the window's own text of the failure.

#include "cli/ConsoleView.h"
#include "package/Package.h"

#include <QString>
#include <QStringList>

namespace waypatch {

// Why the package at `path` cannot be used: missing, a folder, no permission, too small, damaged.
QString PackageCause(const QString& path);
// Sections that run past the end of the file, and by how many bytes; those bytes go out as 0xFF.
QStringList PackageWarnings(const QString& path, const PackageInfo& info);
// Why one port of the scan did not lead to the device: no such port, busy, no permission, no answer.
QString AttemptReason(const PortAttempt& attempt);
// Why a run ended in `outcome`. `lineError` is the port's own words when it went away.
QString RunCause(RunOutcome outcome, const RunFacts& facts, const QString& lineError);

} // namespace waypatch
