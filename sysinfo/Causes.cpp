// SPDX-License-Identifier: Apache-2.0
#include "sysinfo/Causes.h"

#include "sysinfo/Doctor.h"
#include "sysinfo/PortFacts.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace waypatch {

namespace {

QString DamageText(const char* name, std::uint32_t offset, std::uint32_t length) {
    if (SectionIsSound(offset, length))
        return {};
    return QStringLiteral("%1 at offset %2, %3 bytes, reaches past 2^31")
        .arg(QLatin1String(name))
        .arg(offset)
        .arg(length);
}

} // namespace

QString PackageCause(const QString& path) {
    const QFileInfo file(path);
    const QString shown = file.absoluteFilePath();
    if (!file.exists())
        return QStringLiteral("%1: no such file").arg(shown);
    if (file.isDir())
        return QStringLiteral("%1: is a folder, not a package file").arg(shown);
    const PackageInfo info = ReadPackageInfo(path);
    switch (info.error) {
    case PackageError::CannotOpen:
        return QStringLiteral("%1: cannot be read: %2").arg(shown, info.reason);
    case PackageError::TooSmall:
        return QStringLiteral("%1: %2 bytes, shorter than the %3-byte header")
            .arg(shown)
            .arg(info.fileSize)
            .arg(kHeaderSize);
    case PackageError::Damaged: {
        const PackageHeader& h = info.header;
        QStringList parts; // a damaged header has at least one
        for (const QString& part : {DamageText("program data", h.programOffset, h.programLength),
                                    DamageText("GPS data", h.gpsOffset, h.gpsLength)}) {
            if (!part.isEmpty())
                parts << part;
        }
        return QStringLiteral("%1: the header cannot be right: %2").arg(shown, parts.join(QStringLiteral("; ")));
    }
    case PackageError::Untrusted: // TrustCause says which refusal, from the reading itself
    case PackageError::None:
        break;
    }
    return QStringLiteral("%1: cannot be used").arg(shown);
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
        warnings << QStringLiteral("warning: %1 runs %2 bytes past the end of %3 (%4 bytes); they are sent as 0xFF. "
                                   "A truncated download is the usual cause.")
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
        return zh ? QStringLiteral("升级文件的签名没有经过检查")
                  : QStringLiteral("the package's signature was not checked");
    case TrustVerdict::Unsigned:
        return zh ? QStringLiteral("本机已安装受信任的密钥，只接受带签名的升级文件，但没有找到签名文件 %1")
                        .arg(signature)
                  : QStringLiteral("a trusted key is installed and the package is not signed: %1 is missing")
                        .arg(signature);
    case TrustVerdict::UnreadableSignature:
        return zh ? QStringLiteral("签名文件 %1 无法读取或已损坏（%2）").arg(signature, trust.Problem())
                  : QStringLiteral("the signature %1 cannot be read: %2").arg(signature, trust.Problem());
    case TrustVerdict::UnknownKey:
        return zh ? QStringLiteral("签名所用的密钥（ID %1）不是本机受信任的密钥")
                        .arg(QLatin1String(trust.SignerKeyId()))
                  : QStringLiteral("signed with key %1, which is not a trusted key here")
                        .arg(QLatin1String(trust.SignerKeyId()));
    case TrustVerdict::FileChanged:
        return zh ? QStringLiteral("升级文件的签名不符，文件可能被改动过")
                  : QStringLiteral("the signature does not match the package: the file may have been changed");
    case TrustVerdict::CommentChanged:
        return zh ? QStringLiteral("签名中的可信注释被改动过，签名文件 %1 不可信").arg(signature)
                  : QStringLiteral("the trusted comment of %1 was changed after signing").arg(signature);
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
    return zh ? QStringLiteral("未通过签名验证") : QStringLiteral("refused: %1").arg(TrustCause(trust));
}

QString MissingBytesWarning(std::int64_t missing) {
    if (missing <= 0)
        return {};
    return QStringLiteral("注意：升级文件比文件头所写的短 %1 字节，可能没有下载完整；缺少的部分将以 FF 填充发送。")
        .arg(missing);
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
    const bool zh = language == Language::Chinese;
    switch (attempt.trial) {
    case PortTrial::Opened:
        if (zh)
            return attempt.answered ? QStringLiteral("设备已应答") : QStringLiteral("没有应答");
        return attempt.answered ? QStringLiteral("the device answered") : QStringLiteral("no answer");
    case PortTrial::Missing:
        return zh ? QStringLiteral("没有这个串口") : QStringLiteral("no such port");
    case PortTrial::InUse: {
        // Who holds it, where /proc tells.
        const SystemFacts facts = GatherFacts(PortRecords({attempt.path}));
        if (!facts.ports.isEmpty() && facts.ports[0].state == PortState::InUse) {
            if (zh)
                return QStringLiteral("被其他程序占用：%1").arg(HoldersText(facts.ports[0].holders, language));
            return QStringLiteral("busy, %1").arg(StateText(facts.ports[0]));
        }
        return zh ? QStringLiteral("被其他程序占用") : QStringLiteral("busy, another program has it open");
    }
    case PortTrial::PermissionDenied: {
        const QString fix = PermissionFix(ReadDeviceFile(attempt.path), language);
        return zh ? QStringLiteral("没有访问权限。%1").arg(fix) : QStringLiteral("no permission: %1").arg(fix);
    }
    case PortTrial::Failed:
        break;
    }
    return zh ? QStringLiteral("无法打开") : QStringLiteral("cannot be opened");
}

namespace {

// A number the scan tried with no port behind it: past the end of the system's list, or on
// Windows a COM name of the scan's own that no adapter has taken. Twenty of those say nothing a
// user can act on; a port someone named that is missing does.
bool NothingThere(const PortAttempt& a) {
    return a.trial == PortTrial::Missing &&
           (a.path.isEmpty() || a.path.compare(QStringLiteral("COM%1").arg(a.com), Qt::CaseInsensitive) == 0);
}

QString EnglishCause(const RunEnd& end) {
    const RunFacts& facts = end.facts;
    const PortAttempt at = PortOfRun(facts);
    const QString port = PortText(at.com, at.path);
    const bool sending = facts.phase == Phase::Program || facts.phase == Phase::Gps;
    switch (end.outcome) {
    case RunOutcome::NoDevice: {
        QStringList tried;
        for (const PortAttempt& a : facts.attempts) {
            if (NothingThere(a))
                continue;
            tried << QStringLiteral("%1: %2").arg(PortText(a.com, a.path), AttemptReason(a));
        }
        if (tried.isEmpty())
            return QStringLiteral("there is no serial port to try (see waypatch-cli ports, or give one with -p)");
        return QStringLiteral("no device answered: %1").arg(tried.join(QStringLiteral("; ")));
    }
    case RunOutcome::NoResponse:
        return QStringLiteral("%1: no answer to %2 after 4 transmissions").arg(port, WhereText(facts));
    case RunOutcome::Refused:
        return QStringLiteral("%1: the device refused %2 four times").arg(port, WhereText(facts));
    case RunOutcome::PortLost:
        return QStringLiteral("%1: the port went away during %2%3")
            .arg(port, WhereText(facts),
                 facts.lineError.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(facts.lineError));
    case RunOutcome::Interrupted:
        return QStringLiteral("%1: stopped during %2; %3")
            .arg(port, WhereText(facts),
                 sending ? QStringLiteral("the device must be upgraded again")
                         : QStringLiteral("nothing of the package was sent yet"));
    case RunOutcome::Upgraded:
    case RunOutcome::UpToDate:
        break;
    }
    return {};
}

// A port's name before the Chinese words about it: a space after a Latin name, none after a
// closing full-width bracket.
QString Before(const QString& port) {
    return port.endsWith(QChar(0xFF09)) ? port : port + QLatin1Char(' ');
}

// Short, for one line of a window's log or a tile: the port and what happened to it.
QString ChineseCause(const RunEnd& end) {
    const RunFacts& facts = end.facts;
    const PortAttempt at = PortOfRun(facts);
    const QString port = Before(PortShown(at.com, at.path));
    const QString where = WhereText(facts, Language::Chinese);
    switch (end.outcome) {
    case RunOutcome::NoDevice: {
        QStringList tried;
        for (const PortAttempt& a : facts.attempts) {
            if (NothingThere(a))
                continue;
            tried << Before(PortShown(a.com, a.path)) + AttemptReason(a, Language::Chinese);
        }
        if (tried.isEmpty())
            return QStringLiteral("电脑上没有串口：请插好 USB 串口线，并确认已装好驱动");
        return tried.join(QStringLiteral("；"));
    }
    case RunOutcome::NoResponse:
        return QStringLiteral("%1上的设备对%2发送 4 次都没有应答").arg(port, where);
    case RunOutcome::Refused:
        return QStringLiteral("%1上的设备 4 次拒收%2").arg(port, where);
    case RunOutcome::PortLost:
        return QStringLiteral("%1在%2时断开：串口线或 USB 转串口适配器被拔出").arg(port, where);
    case RunOutcome::Interrupted:
        return QStringLiteral("%1在%2时被停止").arg(port, where);
    case RunOutcome::Upgraded:
    case RunOutcome::UpToDate:
        break;
    }
    return {};
}

} // namespace

QString CauseText(const RunEnd& end, Language language) {
    return language == Language::Chinese ? ChineseCause(end) : EnglishCause(end);
}

} // namespace waypatch
