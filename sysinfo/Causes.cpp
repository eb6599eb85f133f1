// SPDX-License-Identifier: Apache-2.0
#include "sysinfo/Causes.h"

#include "lang/Language.h"

#include "sysinfo/CauseTexts.h"
#include "upgrade/Texts.h"

#include "sysinfo/Doctor.h"
#include "sysinfo/PortFacts.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace waypatch {

namespace {

// Makes a new QString at each call, so the arg() calls that follow fill in a copy and the constant
// keeps its markers.
QString Text(const char* utf8) {
    return QString::fromUtf8(utf8);
}

QString DamageText(Phase section, std::uint32_t offset, std::uint32_t length, Language language) {
    if (SectionIsSound(offset, length))
        return {};
    return Said(causes::kSectionTooLong, language).arg(SectionName(section, language)).arg(offset).arg(length);
}

} // namespace

QString PackageCause(const QString& path, Language language) {
    const QFileInfo file(path);
    const QString shown = file.absoluteFilePath();
    if (!file.exists())
        return Said(causes::kNoSuchFile, language).arg(shown);
    if (file.isDir())
        return Said(causes::kFolder, language).arg(shown);
    const PackageInfo info = ReadPackageInfo(path);
    switch (info.error) {
    case PackageError::CannotOpen:
        return Said(causes::kCannotRead, language).arg(shown, info.reason);
    case PackageError::TooSmall:
        return Said(causes::kTooSmall, language).arg(shown).arg(info.fileSize).arg(kHeaderSize);
    case PackageError::Damaged: {
        const PackageHeader& h = info.header;
        QStringList parts; // a damaged header has at least one
        for (const QString& part : {DamageText(Phase::Program, h.programOffset, h.programLength, language),
                                    DamageText(Phase::Gps, h.gpsOffset, h.gpsLength, language)}) {
            if (!part.isEmpty())
                parts << part;
        }
        return Said(causes::kDamaged, language)
            .arg(shown, parts.join(Said(QT_TRANSLATE_NOOP("waypatch", "；"), language)));
    }
    case PackageError::Untrusted: // TrustCause says which refusal, from the reading itself
    case PackageError::None:
        break;
    }
    return Said(causes::kCannotUse, language).arg(shown);
}

// `info` must be the reading of `path`: the sizes and the header come from `info`, and `path` only
// supplies the name shown. A package with an error gets no warnings, since its header may not hold
// usable values.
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
        // Widened before adding, because two 32-bit values can wrap: 0xFFFFFF00 + 0x200 would come
        // out as 0x100 and look as if it lay inside the file.
        const std::int64_t end = std::int64_t(s.offset) + s.length;
        // A section that ends exactly at the end of the file is complete, hence <= and not <.
        if (end <= info.fileSize)
            continue;
        // Counts only bytes of this section. With a file of 1000 bytes, a section at 800 of length
        // 500 ends at 1300 and lacks 300. One at 1200 of length 500 ends at 1700 and lacks its
        // whole 500, not 700, because the gap before it does not belong to it.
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
    const QString signature = QDir::toNativeSeparators(trust.SignaturePath());
    switch (trust.Verdict()) {
    case TrustVerdict::NoKeys:
    case TrustVerdict::Verified:
        return {};
    case TrustVerdict::Unchecked:
        return Said(causes::kSignatureUnchecked, language);
    case TrustVerdict::Unsigned:
        return Said(causes::kUnsigned, language).arg(signature);
    case TrustVerdict::UnreadableSignature:
        return Said(causes::kSignatureUnreadable, language).arg(signature, trust.Problem());
    case TrustVerdict::UnknownKey:
        return Said(causes::kUnknownKey, language).arg(QLatin1String(trust.SignerKeyId()));
    case TrustVerdict::FileChanged:
        return Said(causes::kFileChanged, language);
    case TrustVerdict::CommentChanged:
        return Said(causes::kCommentChanged, language).arg(signature);
    }
    return {};
}

QString TrustSummary(const PackageTrust& trust, Language language) {
    const bool zh = language != Language::English;
    if (trust.Verified())
        return zh ? ChineseText(QT_TRANSLATE_NOOP("waypatch", "已验证：%1"), language).arg(trust.KeyName())
                  : QStringLiteral("verified by %1 (key %2)").arg(trust.KeyName(), QLatin1String(trust.KeyId()));
    if (trust.Verdict() == TrustVerdict::NoKeys)
        return zh ? ChineseText(QT_TRANSLATE_NOOP("waypatch", "未验证来源"), language)
                  : QStringLiteral("not verified (no trusted key installed)");
    return zh ? ChineseText(causes::kTrustRefused, language) : Text(causes::kEnTrustRefused).arg(TrustCause(trust));
}

QString MissingBytesWarning(std::int64_t missing, Language language) {
    if (missing <= 0)
        return {};
    return ChineseText(causes::kMissingBytes, language).arg(missing);
}

QString SectionName(Phase phase, Language language) {
    const bool zh = language != Language::English;
    switch (phase) {
    case Phase::Program:
        return zh ? ChineseText(texts::kProgramSection, language) : QStringLiteral("program data");
    case Phase::Gps:
        return zh ? ChineseText(texts::kGpsSection, language) : QStringLiteral("GPS data");
    case Phase::Version:
    case Phase::Finished:
        break;
    }
    return {};
}

QString WhereText(const RunFacts& facts, Language language) {
    const bool zh = language != Language::English;
    if (facts.phase != Phase::Program && facts.phase != Phase::Gps) {
        // Before a device has answered, the frame on the line is still the version query.
        return zh ? ChineseText(texts::kStoppedAtVersion, language) : QStringLiteral("the version query");
    }
    if (zh)
        return ChineseText(texts::kStoppedAtBlock, language)
            .arg(SectionName(facts.phase, language))
            .arg(facts.block + 1)
            .arg(facts.blocks);
    return QStringLiteral("%1 block %2 of %3").arg(SectionName(facts.phase)).arg(facts.block + 1).arg(facts.blocks);
}

// Com 7 with /dev/ttyUSB0 gives "COM7 /dev/ttyUSB0", com 7 with no path "COM7", and com 0 or less
// just the path, even when that is empty.
QString PortText(int com, const QString& path) {
    static const QRegularExpression windowsName(QStringLiteral("^COM\\d+$"));
    // On Windows the path is the port's own COM name, which says it all ("COM23", not "COM23 COM23").
    if (com <= 0 || windowsName.match(path).hasMatch())
        return path;
    return path.isEmpty() ? QStringLiteral("COM%1").arg(com) : QStringLiteral("COM%1 %2").arg(com).arg(path);
}

QString PortShown(int com, const QString& path, Language language) {
    static const QRegularExpression windowsName(QStringLiteral("^COM\\d+$"));
    if (windowsName.match(path).hasMatch() || com <= 0)
        return path;
    return path.isEmpty() ? QStringLiteral("COM%1").arg(com)
                          : ChineseText(QT_TRANSLATE_NOOP("waypatch", "COM%1（%2）"), language).arg(com).arg(path);
}

QString AttemptReason(const PortAttempt& attempt, Language language) {
    // Only a port held reads the device tree: it says whether this is a Windows.
    return AttemptReason(attempt, language, attempt.trial == PortTrial::InUse ? SystemDeviceTree() : std::nullopt);
}

QString AttemptReason(const PortAttempt& attempt, Language language, const std::optional<DeviceTree>& tree) {
    switch (attempt.trial) {
    case PortTrial::Opened:
        return Said(attempt.answered ? QT_TRANSLATE_NOOP("waypatch", "设备已应答") : causes::kNoAnswer, language);
    case PortTrial::Missing:
        return Said(causes::kNoSuchPort, language);
    case PortTrial::InUse: {
        // Windows tells no one without administrator rights who holds a port (opening it gives
        // ERROR_ACCESS_DENIED): the usual programs are named instead.
        if (tree)
            return Said(causes::kBusyClose, language);
        // Who holds it, where /proc tells.
        const SystemFacts facts = GatherFacts(PortRecords({attempt.path}));
        if (!facts.ports.isEmpty() && facts.ports[0].state == PortState::InUse)
            return Said(causes::kBusyBy, language).arg(HoldersText(facts.ports[0].holders, language));
        return Said(causes::kBusy, language);
    }
    case PortTrial::PermissionDenied: {
        const QString fix = PermissionFix(ReadDeviceFile(attempt.path), language);
        return Said(causes::kNoPermission, language).arg(fix);
    }
    case PortTrial::Failed:
        break;
    }
    return Said(causes::kCannotOpen, language);
}

namespace {

// A number the scan tried with no port behind it: past the end of the system's list, or on
// Windows a COM name of the scan's own that no adapter has taken. Twenty of those say nothing a
// user can act on; a port someone named that is missing does.
bool NothingThere(const PortAttempt& a) {
    // Com 12 with an empty path or with "com12" counts as nothing there. Com 3 with a missing
    // /dev/ttyUSB0 does not, and stays in the list of ports tried.
    return a.trial == PortTrial::Missing &&
           (a.path.isEmpty() || a.path.compare(QStringLiteral("COM%1").arg(a.com), Qt::CaseInsensitive) == 0);
}

// A port's name before the Chinese words about it: a space after a Latin name, none after a
// closing full-width bracket; said in English, `english` after it (the texts have their own spaces).
QString Before(const QString& port, Language language, const QString& english = {}) {
    if ((language == Language::Shown || language == Language::Command) && lang::Installed() == lang::Language::English)
        return port + english;
    return port.endsWith(QChar(0xFF09)) ? port : port + QLatin1Char(' ');
}

// Why a search found no device: each port tried, and where the device tree tells more, what it
// says of the adapters.
QString NoDeviceCause(const RunFacts& facts, Language language, const std::optional<DeviceTree>& tree) {
    const bool zh = language != Language::English;
    QStringList tried;
    QStringList builtIn; // the computer's own ports, silent
    bool onlyBuiltIn = true;
    for (const PortAttempt& a : facts.attempts) {
        if (NothingThere(a))
            continue;
        tried << (zh ? Before(PortShown(a.com, a.path, language), language, QStringLiteral(": ")) +
                           AttemptReason(a, language, tree)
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
            return adapters.join(QString()) + tried.join(ChineseText(QT_TRANSLATE_NOOP("waypatch", "；"), language));
        return Text(causes::kEnNoDevice).arg((adapters + tried).join(QStringLiteral("; ")));
    }
    const bool noAdapter = tree && tree->listed && !anyAdapter;
    if (tried.isEmpty()) {
        if (noAdapter)
            return Said(causes::kNoAdapter, language);
        // The command names its own ways to a port; a window, what to plug in.
        const bool command = language == Language::English || language == Language::Command;
        return Said(command ? causes::kNoPortToTry : causes::kNoPortAtAll, language);
    }
    if (noAdapter && onlyBuiltIn)
        return Said(causes::kOnlyBuiltIn, language)
            .arg(builtIn.join(zh ? ChineseText(QT_TRANSLATE_NOOP("waypatch", "、"), language) : QStringLiteral(", ")));
    return zh ? tried.join(ChineseText(QT_TRANSLATE_NOOP("waypatch", "；"), language))
              : Text(causes::kEnNoDevice).arg(tried.join(QStringLiteral("; ")));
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
        return lang::English(causes::kNoResponse).arg(port, WhereText(facts));
    case RunOutcome::Refused:
        return lang::English(causes::kRefused).arg(port, WhereText(facts));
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
QString ChineseCause(const RunEnd& end, Language language, const std::optional<DeviceTree>& tree) {
    const RunFacts& facts = end.facts;
    const PortAttempt at = PortOfRun(facts);
    const QString port = Before(PortShown(at.com, at.path, language), language);
    const QString where = WhereText(facts, language);
    switch (end.outcome) {
    case RunOutcome::NoDevice:
        return NoDeviceCause(facts, language, tree);
    case RunOutcome::NoResponse:
        return ChineseText(causes::kNoResponse, language).arg(port, where);
    case RunOutcome::Refused:
        return ChineseText(causes::kRefused, language).arg(port, where);
    case RunOutcome::PortLost:
        return ChineseText(causes::kPortLost, language).arg(port, where);
    case RunOutcome::Interrupted:
        return ChineseText(causes::kInterrupted, language).arg(port, where);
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
    return language != Language::English ? ChineseCause(end, language, tree) : EnglishCause(end, tree);
}

} // namespace waypatch
