// SPDX-License-Identifier: Apache-2.0
#include "cli/ReportCommand.h"

#include "cli/CliTexts.h"
#include "cli/Output.h"
#include "station/RecordCsv.h"
#include "station/RecordReport.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>

namespace waypatch {

namespace {

// The record's outcomes in the order a summary names them.
const char* const kOutcomeKeys[] = {"upgraded", "up-to-date", "no-device",  "no-response",
                                    "refused",  "port-lost",  "interrupted"};

QString TallyText(const Tally& tally) {
    QStringList parts;
    for (const char* key : kOutcomeKeys) {
        if (const int n = tally.outcomes.value(QLatin1String(key)); n > 0)
            parts << QStringLiteral("%1 %2").arg(n).arg(QLatin1String(key));
    }
    // Outcomes this program does not know (a newer one's lines) are counted under their own name.
    for (auto it = tally.outcomes.begin(); it != tally.outcomes.end(); ++it) {
        if (std::none_of(std::begin(kOutcomeKeys), std::end(kOutcomeKeys),
                         [&](const char* key) { return it.key() == QLatin1String(key); }))
            parts << QStringLiteral("%1 %2").arg(it.value()).arg(it.key());
    }
    return QStringLiteral("%1 %2: %3")
        .arg(tally.devices)
        .arg(tally.devices == 1 ? CommandTexts::tr("device") : CommandTexts::tr("devices"),
             parts.join(QStringLiteral(", ")));
}

QString Or(const QString& text, const char* otherwise) {
    return text.isEmpty() ? CommandTexts::tr(otherwise) : text;
}

void PrintSummary(const QString& title, const DaySummary& summary) {
    PrintLine(stdout, QStringLiteral("%1: %2").arg(title, TallyText(summary.all)));
    for (const DaySummary::Package& p : summary.packages)
        PrintLine(stdout, CommandTexts::tr("  package %1 %2: %3")
                              .arg(Or(p.version, QT_TRANSLATE_NOOP("WaypatchCli", "(version unknown)")),
                                   Or(p.sha256.left(12), QT_TRANSLATE_NOOP("WaypatchCli", "(no package)")),
                                   TallyText(p.tally)));
    for (const DaySummary::Bench& b : summary.benches)
        PrintLine(stdout, CommandTexts::tr("  PC %1, operator %2: %3")
                              .arg(Or(b.station, QT_TRANSLATE_NOOP("WaypatchCli", "(not recorded)")),
                                   Or(b.operatorName, QT_TRANSLATE_NOOP("WaypatchCli", "(none)")), TallyText(b.tally)));
}

QJsonObject TallyJson(const Tally& tally) {
    QJsonObject outcomes;
    for (auto it = tally.outcomes.begin(); it != tally.outcomes.end(); ++it)
        outcomes[it.key()] = it.value();
    return {{CommandTexts::tr("devices"), tally.devices}, {QStringLiteral("outcomes"), outcomes}};
}

QJsonValue TextOrNullValue(const QString& text) {
    return text.isEmpty() ? QJsonValue() : QJsonValue(text);
}

QJsonObject SummaryJson(const DaySummary& summary) {
    QJsonObject o = TallyJson(summary.all);
    o[QStringLiteral("day")] = summary.day.isValid() ? QJsonValue(summary.day.toString(Qt::ISODate)) : QJsonValue();
    QJsonArray packages;
    for (const DaySummary::Package& p : summary.packages) {
        QJsonObject po = TallyJson(p.tally);
        po[QStringLiteral("version")] = TextOrNullValue(p.version);
        po[QStringLiteral("sha256")] = TextOrNullValue(p.sha256);
        packages << po;
    }
    o[QStringLiteral("packages")] = packages;
    QJsonArray stations;
    for (const DaySummary::Bench& b : summary.benches) {
        QJsonObject bo = TallyJson(b.tally);
        bo[QStringLiteral("station")] = TextOrNullValue(b.station);
        bo[QStringLiteral("operator")] = TextOrNullValue(b.operatorName);
        stations << bo;
    }
    o[QStringLiteral("stations")] = stations;
    return o;
}

QString RangeText(const CommandLine& line) {
    if (!line.from.isValid() && !line.to.isValid())
        return CommandTexts::tr("any day");
    if (line.from == line.to)
        return line.from.toString(Qt::ISODate);
    return CommandTexts::tr("%1 to %2")
        .arg(line.from.isValid() ? line.from.toString(Qt::ISODate) : CommandTexts::tr("the first"),
             line.to.isValid() ? line.to.toString(Qt::ISODate) : CommandTexts::tr("the last"));
}

} // namespace

int RunReportCommand(const CommandLine& line) {
    QString error;
    const auto files = RecordFiles(line.paths, &error);
    if (!files) {
        PrintLine(stderr, QStringLiteral("waypatch-cli: %1").arg(error));
        return kExitUnusable;
    }
    const RecordSet set = ReadRecords(*files, {line.from, line.to});
    if (!set.problems.isEmpty()) {
        for (const QString& problem : set.problems)
            PrintLine(stderr, CommandTexts::tr("waypatch-cli: cannot read %1").arg(problem));
        return kExitUnusable;
    }
    if (!line.csv.isEmpty()) {
        if (!WriteRecordsCsv(line.csv, set.records, &error)) {
            PrintLine(
                stderr,
                CommandTexts::tr("waypatch-cli: cannot write %1: %2").arg(QDir::toNativeSeparators(line.csv), error));
            return kExitUnusable;
        }
    }
    const Report report = Summarize(set.records);
    const QString read =
        CommandTexts::tr("read %1 files, %2 lines: %3 seen twice and counted once, %4 unreadable left out, %5 of "
                         "other days")
            .arg(set.files)
            .arg(set.lines)
            .arg(set.duplicates)
            .arg(set.unreadable)
            .arg(set.outside);
    if (line.json) {
        QJsonArray days;
        for (const DaySummary& day : report.days)
            days << SummaryJson(day);
        const QJsonObject o{
            {QStringLiteral("days"), days},
            {QStringLiteral("total"), SummaryJson(report.total)},
            {QStringLiteral("files"), set.files},
            {QStringLiteral("lines"), set.lines},
            {QStringLiteral("duplicates"), set.duplicates},
            {QStringLiteral("unreadable"), set.unreadable},
            {QStringLiteral("other_days"), set.outside},
        };
        const QByteArray json = QJsonDocument(o).toJson(QJsonDocument::Compact) + '\n';
        std::fwrite(json.constData(), 1, std::size_t(json.size()), stdout);
        std::fflush(stdout);
        PrintLine(stderr, read);
        return kExitOk;
    }
    if (report.days.isEmpty())
        PrintLine(stdout, CommandTexts::tr("no devices recorded (%1)").arg(RangeText(line)));
    for (const DaySummary& day : report.days)
        PrintSummary(day.day.toString(Qt::ISODate), day);
    if (report.days.size() > 1)
        PrintSummary(CommandTexts::tr("total, %1 days").arg(report.days.size()), report.total);
    PrintLine(stdout, read);
    if (!line.csv.isEmpty())
        PrintLine(
            stdout,
            CommandTexts::tr("written: %1 (%2 rows)").arg(QDir::toNativeSeparators(line.csv)).arg(set.records.size()));
    return kExitOk;
}

} // namespace waypatch
