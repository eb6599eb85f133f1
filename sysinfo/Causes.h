// SPDX-License-Identifier: Apache-2.0
#pragma once
// Why a run or a package failed, in one line that names the file or the port and gives the
// system's reason, in the language asked for (sysinfo/PortFacts.h's Language): the record's English
// and Simplified Chinese, or the language the windows and the command speak. Both front ends take
// their causes from here.

#include "package/Package.h"
#include "sysinfo/DeviceTree.h"
#include "sysinfo/PortFacts.h"
#include "upgrade/RunFacts.h"

#include <QString>
#include <QStringList>

namespace waypatch {

// Why the package at `path` cannot be used: missing, a folder, no permission, too small, damaged.
QString PackageCause(const QString& path, Language language = Language::English);
// Sections that run past the end of the file, and by how many bytes; those bytes go out as 0xFF.
QStringList PackageWarnings(const QString& path, const PackageInfo& info);

// Why a package's signature does not let it be used: unsigned, unreadable signature, unknown key,
// changed file, edited trusted comment, each with the file or key it concerns. Empty when it may
// be used.
QString TrustCause(const PackageTrust& trust, Language language = Language::English);
// How the signature check ended for a package that may be used: "verified by KEY (id …)" or "no
// trusted key installed, origin not verified"; 已验证：KEY / 未验证来源 in Chinese.
QString TrustSummary(const PackageTrust& trust, Language language = Language::English);
// The warning for bytes a package declares past its end (sent as 0xFF), in Chinese for the
// windows; empty when none are missing.
QString MissingBytesWarning(std::int64_t missing, Language language = Language::Shown);

// "program data" / "程序数据"; empty for the other phases.
QString SectionName(Phase phase, Language language = Language::English);
// "GPS data block 3 of 79", "the version query" before any section.
QString WhereText(const RunFacts& facts, Language language = Language::English);
// "COM1 /dev/pts/5", or the part that is known.
QString PortText(int com, const QString& path);
// The port for a line a person reads: COMn, and the device path after it where it adds something
// (not on Windows, where the path is the COM name itself).
QString PortShown(int com, const QString& path, Language language = Language::Chinese);

// Why one port of the scan did not lead to the device: no such port, busy (and by whom, where the
// system tells; on Windows, to close the program that holds it), no permission (and the fix), no
// answer.
QString AttemptReason(const PortAttempt& attempt, Language language = Language::English);
// Why a run ended as it did; empty for a run that upgraded the device or found it up to date. A
// search that found nothing says first what 设备管理器 shows of each USB-serial adapter that does
// not work (no driver, code 10, disabled, driver blocked), or that none is plugged in at all, or
// that the ports tried are the computer's own: from SystemDeviceTree().
QString CauseText(const RunEnd& end, Language language = Language::English);
// The same with the device tree given: nullopt for a system without one (Linux).
QString AttemptReason(const PortAttempt& attempt, Language language, const std::optional<DeviceTree>& tree);
QString CauseText(const RunEnd& end, Language language, const std::optional<DeviceTree>& tree);

} // namespace waypatch
