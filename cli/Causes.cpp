#include "cli/Causes.h"

#include "cli/Doctor.h"
#include "cli/PortFacts.h"

#include <QFileInfo>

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

QString AttemptReason(const PortAttempt& attempt) {
    switch (attempt.trial) {
    case PortTrial::Opened:
        return attempt.answered ? QStringLiteral("the device answered") : QStringLiteral("no answer");
    case PortTrial::Missing:
        return QStringLiteral("no such port");
    case PortTrial::InUse: {
        // Who holds it, where /proc tells.
        const SystemFacts facts = GatherFacts(PortRecords({attempt.path}));
        if (!facts.ports.isEmpty() && facts.ports[0].state == PortState::InUse)
            return QStringLiteral("busy, %1").arg(StateText(facts.ports[0]));
        return QStringLiteral("busy, another program has it open");
    }
    case PortTrial::PermissionDenied:
        return QStringLiteral("no permission: %1").arg(PermissionFix(ReadDeviceFile(attempt.path)));
    case PortTrial::Failed:
        break;
    }
    return QStringLiteral("cannot be opened");
}

QString RunCause(RunOutcome outcome, const RunFacts& facts, const QString& lineError) {
    // The port the device answered on, or else the one being tried.
    QString port = PortText(facts.com, facts.port);
    if (port.isEmpty() && !facts.attempts.isEmpty())
        port = PortText(facts.attempts.last().com, facts.attempts.last().path);
    const bool sending = facts.phase == Phase::Program || facts.phase == Phase::Gps;
    switch (outcome) {
    case RunOutcome::NoDevice: {
        QStringList tried;
        for (const PortAttempt& a : facts.attempts) {
            if (a.path.isEmpty() && a.trial == PortTrial::Missing)
                continue; // a number past the end of the list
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
            .arg(port, WhereText(facts), lineError.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(lineError));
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

} // namespace waypatch
