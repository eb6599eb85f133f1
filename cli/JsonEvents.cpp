// SPDX-License-Identifier: Apache-2.0
#include "cli/JsonEvents.h"

#include "sysinfo/DeviceTree.h"

#include "sysinfo/Doctor.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <cmath>

namespace waypatch {

namespace {

void AddSection(QJsonObject& o, const RunFacts& facts) {
    o[QStringLiteral("section")] = TextOrNull(SectionKey(facts.phase));
    o[QStringLiteral("section_blocks")] = qint64(facts.blocks);
}

} // namespace

QJsonObject PortTriedEvent(const PortAttempt& attempt) {
    return {{QStringLiteral("com"), attempt.com > 0 ? QJsonValue(attempt.com) : QJsonValue()},
            {QStringLiteral("port"), TextOrNull(attempt.path)},
            {QStringLiteral("result"), TrialKey(attempt.trial)}};
}

QJsonObject DeviceFoundEvent(const RunFacts& facts) {
    QJsonObject o;
    AddPort(o, facts);
    o[QStringLiteral("version")] = VersionValue(facts.deviceKnown, facts.deviceVersion);
    o[QStringLiteral("package_version")] = DecodeGbk(facts.packageVersion);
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
    o[QStringLiteral("percent")] = facts.percent;
    return o;
}

QList<QByteArray> PortsJsonLines(const SystemFacts& facts) {
    QList<QByteArray> lines;
    for (const PortFacts& port : facts.ports) {
        QJsonObject o;
        o[QStringLiteral("com")] = port.com;
        o[QStringLiteral("path")] = TextOrNull(port.record.path);
        o[QStringLiteral("device")] = port.file.exists ? QJsonValue(port.file.canonicalPath) : QJsonValue();
        if (port.record.usb) {
            o[QStringLiteral("usb")] = QJsonObject{
                {QStringLiteral("vid"), QStringLiteral("%1").arg(port.record.vendorId, 4, 16, QLatin1Char('0'))},
                {QStringLiteral("pid"), QStringLiteral("%1").arg(port.record.productId, 4, 16, QLatin1Char('0'))},
                {QStringLiteral("manufacturer"), TextOrNull(port.record.manufacturer)},
                {QStringLiteral("product"), TextOrNull(port.record.product)},
                {QStringLiteral("serial"), TextOrNull(port.record.serialNumber)},
            };
        } else {
            o[QStringLiteral("usb")] = QJsonValue();
        }
        o[QStringLiteral("adapter")] = TextOrNull(FamilyName(port.family));
        o[QStringLiteral("driver")] = TextOrNull(port.driver);
        o[QStringLiteral("state")] = StateKey(port.state);
        QJsonArray holders;
        for (const ProcessRef& p : port.holders)
            holders.append(QJsonObject{{QStringLiteral("pid"), p.pid}, {QStringLiteral("name"), p.name}});
        o[QStringLiteral("holders")] = holders;
        o[QStringLiteral("group")] = TextOrNull(port.file.group);
        o[QStringLiteral("fix")] =
            port.state == PortState::NoPermission ? QJsonValue(PermissionFix(port.file)) : QJsonValue();
        if (facts.deviceTree) {
            // Windows: what Device Manager shows of the port, and the error of opening it.
            o[QStringLiteral("open_error")] = qint64(port.openError);
            const DeviceNode* node = PortNode(*facts.deviceTree, port.record.path);
            o[QStringLiteral("device_manager")] =
                node ? QJsonValue(QJsonObject{
                           {QStringLiteral("id"), node->instanceId},
                           {QStringLiteral("name"), node->name},
                           {QStringLiteral("class"), node->className},
                           {QStringLiteral("problem"), node->problem},
                           {QStringLiteral("driver"),
                            QJsonObject{{QStringLiteral("provider"), TextOrNull(node->driverProvider)},
                                        {QStringLiteral("version"), TextOrNull(node->driverVersion)},
                                        {QStringLiteral("date"), TextOrNull(node->driverDate)}}},
                       })
                     : QJsonValue();
        }
        lines << QJsonDocument(o).toJson(QJsonDocument::Compact);
    }
    return lines;
}

void JsonLines::Write(const QString& event, QJsonObject object) {
    object[QStringLiteral("event")] = event;
    object[QStringLiteral("t")] = std::round(Seconds() * 1000) / 1000;
    const QByteArray line = QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
    std::fwrite(line.constData(), 1, std::size_t(line.size()), m_out);
    std::fflush(m_out);
}

} // namespace waypatch
