#include "cli/JsonEvents.h"

#include "cli/Doctor.h"

#include <QJsonDocument>

#include <cmath>

namespace waypatch {

namespace {

double Rounded(double seconds) {
    return std::round(seconds * 1000) / 1000;
}

// Where the run is: the port the device answered on, or else the port being tried.
void AddPort(QJsonObject& o, const RunFacts& facts) {
    int com = facts.com;
    QString path = facts.port;
    if (com == 0 && path.isEmpty() && !facts.attempts.isEmpty()) {
        com = facts.attempts.last().com;
        path = facts.attempts.last().path;
    }
    o[QStringLiteral("com")] = com > 0 ? QJsonValue(com) : QJsonValue();
    o[QStringLiteral("port")] = TextOrNull(path);
}

void AddSection(QJsonObject& o, const RunFacts& facts) {
    o[QStringLiteral("section")] = TextOrNull(SectionKey(facts.phase));
    o[QStringLiteral("section_blocks")] = qint64(facts.blocks);
}

} // namespace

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

QJsonValue VersionValue(bool known, const QByteArray& raw) {
    return known ? QJsonValue(VersionShown(raw)) : QJsonValue();
}

QJsonObject PortTriedEvent(const PortAttempt& attempt) {
    return {{QStringLiteral("com"), attempt.com},
            {QStringLiteral("port"), TextOrNull(attempt.path)},
            {QStringLiteral("result"), TrialKey(attempt.trial)}};
}

QJsonObject DeviceFoundEvent(const RunFacts& facts) {
    QJsonObject o;
    AddPort(o, facts);
    o[QStringLiteral("version")] = VersionValue(facts.deviceKnown, facts.deviceVersion);
    o[QStringLiteral("package_version")] = VersionShown(facts.packageVersion);
    return o;
}

QJsonObject SectionStartedEvent(const RunFacts& facts) {
    QJsonObject o;
    AddPort(o, facts);
    AddSection(o, facts);
    return o;
}

QJsonObject ProgressEvent(const RunFacts& facts) {
    QJsonObject o;
    AddPort(o, facts);
    AddSection(o, facts);
    o[QStringLiteral("block")] = qint64(facts.block);
    o[QStringLiteral("sent_bytes")] = qint64(facts.sentBytes);
    o[QStringLiteral("total_bytes")] = qint64(facts.totalBytes);
    o[QStringLiteral("percent")] =
        facts.totalBytes > 0 ? int(std::min<std::int64_t>(100, facts.sentBytes * 100 / facts.totalBytes)) : 0;
    return o;
}

QJsonObject FinishedEvent(RunOutcome outcome, const RunFacts& facts, const QString& cause) {
    QJsonObject o;
    AddPort(o, facts);
    o[QStringLiteral("outcome")] = OutcomeKey(outcome);
    o[QStringLiteral("version_before")] = VersionValue(facts.deviceKnown, facts.deviceVersion);
    // After a run that did not finish the device's version is not known.
    const bool afterKnown = outcome == RunOutcome::Upgraded || outcome == RunOutcome::UpToDate;
    o[QStringLiteral("version_after")] =
        VersionValue(afterKnown, outcome == RunOutcome::Upgraded ? facts.packageVersion : facts.deviceVersion);
    o[QStringLiteral("section")] = TextOrNull(SectionKey(facts.phase));
    o[QStringLiteral("block")] = facts.blocks > 0 ? QJsonValue(qint64(facts.block)) : QJsonValue();
    o[QStringLiteral("bytes")] = qint64(facts.sentBytes);
    o[QStringLiteral("blocks")] = qint64(facts.acknowledged);
    o[QStringLiteral("retries")] = qint64(facts.resends);
    o[QStringLiteral("seconds")] = Rounded(facts.seconds);
    o[QStringLiteral("message")] = TextOrNull(facts.lastBox);
    o[QStringLiteral("cause")] = TextOrNull(cause);
    return o;
}

void JsonLines::Write(const QString& event, QJsonObject object) {
    object[QStringLiteral("event")] = event;
    object[QStringLiteral("t")] = Rounded(Seconds());
    const QByteArray line = QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
    std::fwrite(line.constData(), 1, std::size_t(line.size()), m_out);
    std::fflush(m_out);
}

} // namespace waypatch
