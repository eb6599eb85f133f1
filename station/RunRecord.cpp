// SPDX-License-Identifier: Apache-2.0
#include "station/RunRecord.h"

#include "package/Package.h"
#include "sysinfo/Causes.h"

#include <QSysInfo>

#include <cmath>

namespace waypatch {

QJsonValue TextOrNull(const QString& text) {
    return text.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(text);
}

QString OutcomeKey(RunOutcome outcome) {
    switch (outcome) {
    case RunOutcome::Upgraded:
        return QStringLiteral("upgraded");
    case RunOutcome::UpToDate:
        return QStringLiteral("up-to-date");
    case RunOutcome::NoDevice:
        return QStringLiteral("no-device");
    case RunOutcome::NoResponse:
        return QStringLiteral("no-response");
    case RunOutcome::Refused:
        return QStringLiteral("refused");
    case RunOutcome::PortLost:
        return QStringLiteral("port-lost");
    case RunOutcome::Interrupted:
        return QStringLiteral("interrupted");
    }
    return QStringLiteral("failed");
}

QString TrialKey(PortTrial trial) {
    switch (trial) {
    case PortTrial::Opened:
        return QStringLiteral("opened");
    case PortTrial::Missing:
        return QStringLiteral("missing");
    case PortTrial::InUse:
        return QStringLiteral("in-use");
    case PortTrial::PermissionDenied:
        return QStringLiteral("no-permission");
    case PortTrial::Failed:
        break;
    }
    return QStringLiteral("failed");
}

QString SectionKey(Phase phase) {
    switch (phase) {
    case Phase::Program:
        return QStringLiteral("program");
    case Phase::Gps:
        return QStringLiteral("gps");
    case Phase::Version:
    case Phase::Finished:
        break;
    }
    return {};
}

QJsonValue VersionValue(bool known, const QByteArray& raw) {
    return known ? QJsonValue(DecodeGbk(raw)) : QJsonValue();
}

void AddPort(QJsonObject& o, const RunFacts& facts) {
    const PortAttempt at = PortOfRun(facts);
    o[QStringLiteral("com")] = at.com > 0 ? QJsonValue(at.com) : QJsonValue();
    o[QStringLiteral("port")] = TextOrNull(at.path);
}

QString ThisComputerName() {
    return QSysInfo::machineHostName();
}

QJsonObject RunRecord(const RunEnd& end, const QString& cause, const QString& usbSerial, const QDateTime& when,
                      const Workplace& workplace) {
    const RunFacts& facts = end.facts;
    QJsonObject o;
    o[QStringLiteral("time")] = when.toUTC().toString(Qt::ISODateWithMs);
    o[QStringLiteral("station")] =
        TextOrNull(workplace.station.isEmpty() ? ThisComputerName() : workplace.station.trimmed());
    o[QStringLiteral("operator")] = TextOrNull(workplace.operatorName.trimmed());
    AddPort(o, facts);
    o[QStringLiteral("usb_serial")] = TextOrNull(usbSerial);
    o[QStringLiteral("package")] = TextOrNull(facts.packagePath);
    o[QStringLiteral("package_version")] = VersionValue(!facts.packagePath.isEmpty(), facts.packageVersion);
    o[QStringLiteral("package_sha256")] = TextOrNull(QString::fromLatin1(facts.packageSha256.toHex()));
    // Which trusted key vouched for the package: with the record a shop can show later which
    // vendor's package went into which device. Null when no key was installed.
    const PackageTrust& trust = facts.packageTrust;
    o[QStringLiteral("key")] = trust.Verified() ? QJsonValue(trust.KeyName()) : QJsonValue();
    o[QStringLiteral("key_fingerprint")] =
        trust.Verified() ? QJsonValue(QString::fromLatin1(trust.KeyFingerprint())) : QJsonValue();
    o[QStringLiteral("outcome")] = OutcomeKey(end.outcome);
    o[QStringLiteral("version_before")] = VersionValue(facts.deviceKnown, facts.deviceVersion);
    // After a run that did not finish the device's version is not known.
    const bool afterKnown = end.outcome == RunOutcome::Upgraded || end.outcome == RunOutcome::UpToDate;
    o[QStringLiteral("version_after")] =
        VersionValue(afterKnown, end.outcome == RunOutcome::Upgraded ? facts.packageVersion : facts.deviceVersion);
    o[QStringLiteral("section")] = TextOrNull(SectionKey(facts.phase));
    o[QStringLiteral("block")] = facts.blocks > 0 ? QJsonValue(qint64(facts.block)) : QJsonValue();
    o[QStringLiteral("bytes")] = qint64(facts.sentBytes);
    o[QStringLiteral("blocks")] = qint64(facts.acknowledged);
    o[QStringLiteral("retries")] = qint64(facts.resends);
    o[QStringLiteral("seconds")] = std::round(facts.seconds * 1000) / 1000;
    o[QStringLiteral("message")] = TextOrNull(facts.lastBox);
    o[QStringLiteral("cause")] = TextOrNull(cause);
    // The spreadsheet a shop hands on is read in Chinese: the words of the tile.
    o[QStringLiteral("cause_zh")] = TextOrNull(CauseText(end, Language::Chinese));
    return o;
}

} // namespace waypatch
