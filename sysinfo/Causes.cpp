// SPDX-License-Identifier: Apache-2.0
#include "sysinfo/Causes.h"

#include "sysinfo/CauseTexts.h"

#include "sysinfo/Doctor.h"
#include "sysinfo/PortFacts.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace waypatch {

namespace {

QString Text(const char* utf8) {
    return QString::fromUtf8(utf8);
}

QString DamageText(const char* name, std::uint32_t offset, std::uint32_t length) {
    if (SectionIsSound(offset, length))
        return {};
    return Text(causes::kEnSectionTooLong).arg(QLatin1String(name)).arg(offset).arg(length);
}

} // namespace

QString PackageCause(const QString& path) {
    const QFileInfo file(path);
    const QString shown = file.absoluteFilePath();
    if (!file.exists())
        return Text(causes::kEnNoSuchFile).arg(shown);
    if (file.isDir())
        return Text(causes::kEnFolder).arg(shown);
    const PackageInfo info = ReadPackageInfo(path);
    switch (info.error) {
    case PackageError::CannotOpen:
        return Text(causes::kEnCannotRead).arg(shown, info.reason);
    case PackageError::TooSmall:
        return Text(causes::kEnTooSmall).arg(shown).arg(info.fileSize).arg(kHeaderSize);
    case PackageError::Damaged: {
        const PackageHeader& h = info.header;
        QStringList parts; // a damaged header has at least one
        for (const QString& part : {DamageText("program data", h.programOffset, h.programLength),
                                    DamageText("GPS data", h.gpsOffset, h.gpsLength)}) {
            if (!part.isEmpty())
                parts << part;
        }
        return Text(causes::kEnDamaged).arg(shown, parts.join(QStringLiteral("; ")));
    }
    case PackageError::Untrusted: // TrustCause says which refusal, from the reading itself
    case PackageError::None:
        break;
    }
    return Text(causes::kEnCannotUse).arg(shown);
}

QStringList PackageWarnings(const QString& path, const PackageInfo& info) {
    QStringList warnings;
    if (info.error != PackageError::None)
        return warnings;
    const PackageHeader& h = info.header;
    const struct {
        const char* name;
        std::uint32_t offset, length;
    } sections[] = {{"program data", h.programOffset, h.programLength}, {"GPS data", h.gpsOffset, h.gpsLength}};
    for (const auto& s : sections) {
        if (!SectionPresent(s.offset, s.length))
            continue;
        const std::int64_t end = std::int64_t(s.offset) + s.length;
        if (end <= info.fileSize)
            continue;
        const std::int64_t missing = end - std::max<std::int64_t>(info.fileSize, s.offset);
        warnings << Text(causes::kEnPastEnd)
                        .arg(QLatin1String(s.name))
                        .arg(missing)
                        .arg(QFileInfo(path).fileName())
                        .arg(info.fileSize);
    }
    return warnings;
}

QString TrustCause(const PackageTrust& trust, Language language) {
    const bool zh = language == Language::Chinese;
    const QString signature = QDir::toNativeSeparators(trust.SignaturePath());
    switch (trust.Verdict()) {
    case TrustVerdict::NoKeys:
    case TrustVerdict::Verified:
        return {};
    case TrustVerdict::Unchecked:
        return zh ? Text(causes::kSignatureUnchecked) : Text(causes::kEnSignatureUnchecked);
    case TrustVerdict::Unsigned:
        return zh ? Text(causes::kUnsigned).arg(signature) : Text(causes::kEnUnsigned).arg(signature);
    case TrustVerdict::UnreadableSignature:
        return zh ? Text(causes::kSignatureUnreadable).arg(signature, trust.Problem())
                  : Text(causes::kEnSignatureUnreadable).arg(signature, trust.Problem());
    case TrustVerdict::UnknownKey:
        return zh ? Text(causes::kUnknownKey).arg(QLatin1String(trust.SignerKeyId()))
                  : Text(causes::kEnUnknownKey).arg(QLatin1String(trust.SignerKeyId()));
    case TrustVerdict::FileChanged:
        return zh ? Text(causes::kFileChanged) : Text(causes::kEnFileChanged);
    case TrustVerdict::CommentChanged:
        return zh ? Text(causes::kCommentChanged).arg(signature) : Text(causes::kEnCommentChanged).arg(signature);
    }
    return {};
}

QString TrustSummary(const PackageTrust& trust, Language language) {
    const bool zh = language == Language::Chinese;
    if (trust.Verified())
        return zh ? QStringLiteral("已验证：%1").arg(trust.KeyName())
                  : QStringLiteral("verified by %1 (key %2)").arg(trust.KeyName(), QLatin1String(trust.KeyId()));
    if (trust.Verdict() == TrustVerdict::NoKeys)
        return zh ? QStringLiteral("未验证来源") : QStringLiteral("not verified (no trusted key installed)");
    return zh ? Text(causes::kTrustRefused) : Text(causes::kEnTrustRefused).arg(TrustCause(trust));
}

QString MissingBytesWarning(std::int64_t missing) {
    if (missing <= 0)
        return {};
    return Text(causes::kMissingBytes).arg(missing);
}

QString SectionName(Phase phase, Language language) {
    const bool zh = language == Language::Chinese;
    switch (phase) {
    case Phase::Program:
        return zh ? QStringLiteral("程序数据") : QStringLiteral("program data");
    case Phase::Gps:
        return zh ? QStringLiteral("GPS数据") : QStringLiteral("GPS data");
    case Phase::Version:
    case Phase::Finished:
        break;
    }
    return {};
}

QString WhereText(const RunFacts& facts, Language language) {
    const bool zh = language == Language::Chinese;
    if (facts.phase != Phase::Program && facts.phase != Phase::Gps) {
        // Before a device has answered, the frame on the line is still the version query.
        return zh ? QStringLiteral("版本查询") : QStringLiteral("the version query");
    }
    if (zh)
        return QStringLiteral("%1第 %2/%3 块")
            .arg(SectionName(facts.phase, language))
            .arg(facts.block + 1)
            .arg(facts.blocks);
    return QStringLiteral("%1 block %2 of %3").arg(SectionName(facts.phase)).arg(facts.block + 1).arg(facts.blocks);
}

QString PortText(int com, const QString& path) {
    static const QRegularExpression windowsName(QStringLiteral("^COM\\d+$"));
    // On Windows the path is the port's own COM name, which says it all ("COM23", not "COM23 COM23").
    if (com <= 0 || windowsName.match(path).hasMatch())
        return path;
    return path.isEmpty() ? QStringLiteral("COM%1").arg(com) : QStringLiteral("COM%1 %2").arg(com).arg(path);
}

QString PortShown(int com, const QString& path) {
    static const QRegularExpression windowsName(QStringLiteral("^COM\\d+$"));
    if (windowsName.match(path).hasMatch() || com <= 0)
        return path;
    return path.isEmpty() ? QStringLiteral("COM%1").arg(com) : QStringLiteral("COM%1（%2）").arg(com).arg(path);
}

QString AttemptReason(const PortAttempt& attempt, Language language) {
    // Only a port held reads the device tree: it says whether this is a Windows.
    return AttemptReason(attempt, language, attempt.trial == PortTrial::InUse ? SystemDeviceTree() : std::nullopt);
}

QString AttemptReason(const PortAttempt& attempt, Language language, const std::optional<DeviceTree>& tree) {
    const bool zh = language == Language::Chinese;
    switch (attempt.trial) {
    case PortTrial::Opened:
        if (zh)
            return attempt.answered ? QStringLiteral("设备已应答") : Text(causes::kNoAnswer);
        return attempt.answered ? QStringLiteral("the device answered") : Text(causes::kEnNoAnswer);
    case PortTrial::Missing:
        return zh ? Text(causes::kNoSuchPort) : Text(causes::kEnNoSuchPort);
    case PortTrial::InUse: {
        // Windows tells no one without administrator rights who holds a port (opening it gives
        // ERROR_ACCESS_DENIED): the usual programs are named instead.
        if (tree)
            return zh ? Text(causes::kBusyClose) : Text(causes::kEnBusyClose);
        // Who holds it, where /proc tells.
        const SystemFacts facts = GatherFacts(PortRecords({attempt.path}));
        if (!facts.ports.isEmpty() && facts.ports[0].state == PortState::InUse) {
            if (zh)
                return Text(causes::kBusyBy).arg(HoldersText(facts.ports[0].holders, language));
            return Text(causes::kEnBusy).arg(StateText(facts.ports[0]));
        }
        return zh ? Text(causes::kBusy) : Text(causes::kEnBusyUnknown);
    }
    case PortTrial::PermissionDenied: {
        const QString fix = PermissionFix(ReadDeviceFile(attempt.path), language);
        return zh ? Text(causes::kNoPermission).arg(fix) : Text(causes::kEnNoPermission).arg(fix);
    }
    case PortTrial::Failed:
        break;
    }
    return zh ? Text(causes::kCannotOpen) : Text(causes::kEnCannotOpen);
}

namespace {

// A number the scan tried with no port behind it: past the end of the system's list, or on
// Windows a COM name of the scan's own that no adapter has taken. Twenty of those say nothing a
// user can act on; a port someone named that is missing does.
bool NothingThere(const PortAttempt& a) {
    return a.trial == PortTrial::Missing &&
           (a.path.isEmpty() || a.path.compare(QStringLiteral("COM%1").arg(a.com), Qt::CaseInsensitive) == 0);
}

// A port's name before the Chinese words about it: a space after a Latin name, none after a
// closing full-width bracket.
QString Before(const QString& port) {
    return port.endsWith(QChar(0xFF09)) ? port : port + QLatin1Char(' ');
}

// Why a search found no device: each port tried, and where the device tree tells more, what it
// says of the adapters.
QString NoDeviceCause(const RunFacts& facts, Language language, const std::optional<DeviceTree>& tree) {
    const bool zh = language == Language::Chinese;
    QStringList tried;
    QStringList builtIn; // the computer's own ports, silent
    bool onlyBuiltIn = true;
    for (const PortAttempt& a : facts.attempts) {
        if (NothingThere(a))
            continue;
        tried << (zh ? Before(PortShown(a.com, a.path)) + AttemptReason(a, language, tree)
                     : QStringLiteral("%1: %2").arg(PortText(a.com, a.path), AttemptReason(a, language, tree)));
        const DeviceNode* node = tree ? PortNode(*tree, a.path) : nullptr;
        if (node && IsBuiltInPort(*node) && a.trial == PortTrial::Opened && !a.answered)
            builtIn << a.path;
        else
            onlyBuiltIn = false;
    }
    // An adapter that does not work has no port to try, or one that does not open: it explains
    // the search before any port does.
    QStringList adapters;
    bool anyAdapter = false;
    if (tree) {
        for (const UsbSerialAdapter& adapter : UsbSerialAdapters(*tree)) {
            anyAdapter = true;
            if (!adapter.Working())
                adapters << AdapterCause(adapter, language);
        }
    }
    if (!adapters.isEmpty()) {
        if (zh)
            return adapters.join(QString()) + tried.join(QStringLiteral("；"));
        return Text(causes::kEnNoDevice).arg((adapters + tried).join(QStringLiteral("; ")));
    }
    const bool noAdapter = tree && tree->listed && !anyAdapter;
    if (tried.isEmpty()) {
        if (noAdapter)
            return zh ? Text(causes::kNoAdapter) : Text(causes::kEnNoAdapter);
        return zh ? Text(causes::kNoPortAtAll) : Text(causes::kEnNoPortAtAll);
    }
    if (noAdapter && onlyBuiltIn)
        return (zh ? Text(causes::kOnlyBuiltIn) : Text(causes::kEnOnlyBuiltIn))
            .arg(builtIn.join(zh ? QStringLiteral("、") : QStringLiteral(", ")));
    return zh ? tried.join(QStringLiteral("；")) : Text(causes::kEnNoDevice).arg(tried.join(QStringLiteral("; ")));
}

QString EnglishCause(const RunEnd& end, const std::optional<DeviceTree>& tree) {
    const RunFacts& facts = end.facts;
    const PortAttempt at = PortOfRun(facts);
    const QString port = PortText(at.com, at.path);
    const bool sending = facts.phase == Phase::Program || facts.phase == Phase::Gps;
    switch (end.outcome) {
    case RunOutcome::NoDevice:
        return NoDeviceCause(facts, Language::English, tree);
    case RunOutcome::NoResponse:
        return Text(causes::kEnNoResponse).arg(port, WhereText(facts));
    case RunOutcome::Refused:
        return Text(causes::kEnRefused).arg(port, WhereText(facts));
    case RunOutcome::PortLost:
        return Text(causes::kEnPortLost)
            .arg(port, WhereText(facts),
                 facts.lineError.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(facts.lineError));
    case RunOutcome::Interrupted:
        return Text(causes::kEnInterrupted)
            .arg(port, WhereText(facts), sending ? Text(causes::kEnMustUpgradeAgain) : Text(causes::kEnNothingSent));
    case RunOutcome::Upgraded:
    case RunOutcome::UpToDate:
        break;
    }
    return {};
}

// Short, for one line of a window's log or a tile: the port and what happened to it.
QString ChineseCause(const RunEnd& end, const std::optional<DeviceTree>& tree) {
    const RunFacts& facts = end.facts;
    const PortAttempt at = PortOfRun(facts);
    const QString port = Before(PortShown(at.com, at.path));
    const QString where = WhereText(facts, Language::Chinese);
    switch (end.outcome) {
    case RunOutcome::NoDevice:
        return NoDeviceCause(facts, Language::Chinese, tree);
    case RunOutcome::NoResponse:
        return Text(causes::kNoResponse).arg(port, where);
    case RunOutcome::Refused:
        return Text(causes::kRefused).arg(port, where);
    case RunOutcome::PortLost:
        return Text(causes::kPortLost).arg(port, where);
    case RunOutcome::Interrupted:
        return Text(causes::kInterrupted).arg(port, where);
    case RunOutcome::Upgraded:
    case RunOutcome::UpToDate:
        break;
    }
    return {};
}

} // namespace

QString CauseText(const RunEnd& end, Language language) {
    return CauseText(end, language, end.outcome == RunOutcome::NoDevice ? SystemDeviceTree() : std::nullopt);
}

QString CauseText(const RunEnd& end, Language language, const std::optional<DeviceTree>& tree) {
    return language == Language::Chinese ? ChineseCause(end, tree) : EnglishCause(end, tree);
}

} // namespace waypatch
