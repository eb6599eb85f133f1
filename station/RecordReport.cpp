// SPDX-License-Identifier: Apache-2.0
#include "station/RecordReport.h"

#include "lang/Language.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QSet>

#include <algorithm>
#include <numeric>
#include <tuple>

namespace waypatch {

namespace {

QString Field(const QJsonObject& record, const char* name) {
    return record.value(QLatin1String(name)).toString();
}

} // namespace

bool DayRange::Contains(const QDate& day) const {
    return (!from.isValid() || day >= from) && (!to.isValid() || day <= to);
}

std::optional<QDate> ParseDay(const QString& text) {
    const QDate day = QDate::fromString(text.trimmed(), QStringLiteral("yyyy-MM-dd"));
    if (!day.isValid())
        return std::nullopt;
    return day;
}

std::optional<QStringList> RecordFiles(const QStringList& paths, QString* error) {
    QStringList files;
    for (const QString& path : paths) {
        const QFileInfo info(path);
        if (!info.exists()) {
            *error = QStringLiteral("%1: no such file or folder").arg(path);
            return std::nullopt;
        }
        if (!info.isDir()) {
            files << info.absoluteFilePath();
            continue;
        }
        // Each PC's folder copied into a shared one, perhaps a folder a PC: any depth.
        QDirIterator it(info.absoluteFilePath(), {QStringLiteral("*.jsonl")}, QDir::Files | QDir::Readable,
                        QDirIterator::Subdirectories | QDirIterator::FollowSymlinks);
        while (it.hasNext())
            files << it.next();
    }
    files.sort();
    files.removeDuplicates();
    return files;
}

QDateTime RecordTime(const QJsonObject& record) {
    const QDateTime when = QDateTime::fromString(Field(record, "time"), Qt::ISODateWithMs);
    return when.isValid() ? when.toLocalTime() : QDateTime();
}

namespace {

class Reader {
public:
    Reader(const DayRange& days, RecordSet& set) : m_days(days), m_set(set) {}

    void Line(const QByteArray& raw) {
        const QByteArray line = raw.trimmed();
        if (line.isEmpty())
            return;
        ++m_set.lines;
        const QJsonDocument doc = QJsonDocument::fromJson(line);
        const QJsonObject record = doc.object();
        const QDateTime when = RecordTime(record);
        if (!doc.isObject() || !when.isValid() || Field(record, "outcome").isEmpty()) {
            // A damaged line in two copies of a file is one damaged line.
            if (m_seen.contains(line)) {
                ++m_set.duplicates;
                return;
            }
            m_seen.insert(line);
            ++m_set.unreadable;
            return;
        }
        // The same line in two copies of a file; a key of its own fields, whatever the spacing.
        const QByteArray key = QJsonDocument(record).toJson(QJsonDocument::Compact);
        if (m_seen.contains(key)) {
            ++m_set.duplicates;
            return;
        }
        m_seen.insert(key);
        if (!m_days.Contains(when.date())) {
            ++m_set.outside;
            return;
        }
        m_set.records << record;
        m_times << when;
    }

    void Finish() {
        // In time order, whichever file a line came from; lines of the same moment as read.
        QList<int> order(m_set.records.size());
        std::iota(order.begin(), order.end(), 0);
        std::stable_sort(order.begin(), order.end(), [this](int a, int b) { return m_times[a] < m_times[b]; });
        QList<QJsonObject> sorted;
        sorted.reserve(order.size());
        for (int i : order)
            sorted << m_set.records[i];
        m_set.records = sorted;
    }

private:
    DayRange m_days;
    RecordSet& m_set;
    QSet<QByteArray> m_seen;
    QList<QDateTime> m_times;
};

} // namespace

RecordSet ReadRecords(const QStringList& files, const DayRange& days, const QList<QByteArray>& extraLines) {
    RecordSet set;
    Reader reader(days, set);
    for (const QString& path : files) {
        // A device or a pipe as the record (/dev/full, say) could be read for ever.
        if (!QFileInfo(path).isFile()) {
            set.problems << QStringLiteral("%1: not a file").arg(path);
            continue;
        }
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            set.problems << QStringLiteral("%1: %2").arg(path, file.errorString());
            continue;
        }
        ++set.files;
        for (const QByteArray& line : file.readAll().split('\n'))
            reader.Line(line);
    }
    for (const QByteArray& lines : extraLines) {
        for (const QByteArray& line : lines.split('\n'))
            reader.Line(line);
    }
    reader.Finish();
    return set;
}

ShownOutcome ShownOf(const QString& key) {
    if (key == QLatin1String("upgraded"))
        return ShownOutcome::Upgraded;
    if (key == QLatin1String("up-to-date"))
        return ShownOutcome::UpToDate;
    if (key == QLatin1String("interrupted"))
        return ShownOutcome::Interrupted;
    // The cable or adapter went away in the middle: the tile says so once the port is gone.
    if (key == QLatin1String("port-lost"))
        return ShownOutcome::Unplugged;
    return ShownOutcome::Failed;
}

QString ShownWords(ShownOutcome outcome) {
    switch (outcome) {
    case ShownOutcome::Upgraded:
        return lang::Tr(QT_TRANSLATE_NOOP("waypatch", "升级成功"));
    case ShownOutcome::UpToDate:
        return lang::Tr(QT_TRANSLATE_NOOP("waypatch", "已是最新版本"));
    case ShownOutcome::Failed:
        break;
    case ShownOutcome::Interrupted:
        return lang::Tr(QT_TRANSLATE_NOOP("waypatch", "已中断"));
    case ShownOutcome::Unplugged:
        return lang::Tr(QT_TRANSLATE_NOOP("waypatch", "已拔出"));
    }
    return lang::Tr(QT_TRANSLATE_NOOP("waypatch", "升级失败"));
}

QString FailureKindWords(const QString& key) {
    if (key == QLatin1String("no-device"))
        return lang::Tr(QT_TRANSLATE_NOOP("waypatch", "设备无法连线"));
    if (key == QLatin1String("no-response"))
        return lang::Tr(QT_TRANSLATE_NOOP("waypatch", "设备没有响应"));
    if (key == QLatin1String("refused"))
        return lang::Tr(QT_TRANSLATE_NOOP("waypatch", "设备拒收数据"));
    if (key == QLatin1String("port-lost"))
        return lang::Tr(QT_TRANSLATE_NOOP("waypatch", "串口线被拔出"));
    return {};
}

void Tally::Add(const QString& key) {
    ++devices;
    ++outcomes[key];
}

int Tally::Shown(ShownOutcome outcome) const {
    int n = 0;
    for (auto it = outcomes.begin(); it != outcomes.end(); ++it) {
        if (ShownOf(it.key()) == outcome)
            n += it.value();
    }
    return n;
}

void DaySummary::Add(const QJsonObject& record) {
    const QString outcome = Field(record, "outcome");
    all.Add(outcome);

    const QString sha = Field(record, "package_sha256");
    // Lines written before the package's version was recorded say it only when they upgraded.
    QString version = Field(record, "package_version");
    if (version.isEmpty() && outcome == QLatin1String("upgraded"))
        version = Field(record, "version_after");
    auto package = std::find_if(packages.begin(), packages.end(), [&](const Package& p) { return p.sha256 == sha; });
    if (package == packages.end()) {
        packages << Package{sha, version, {}};
        package = packages.end() - 1;
    }
    if (package->version.isEmpty())
        package->version = version;
    package->tally.Add(outcome);

    // Lines of the time before PCs and operators were recorded have neither.
    const QString station = Field(record, "station");
    const QString operatorName = Field(record, "operator");
    auto bench = std::find_if(benches.begin(), benches.end(),
                              [&](const Bench& b) { return b.station == station && b.operatorName == operatorName; });
    if (bench == benches.end()) {
        benches << Bench{station, operatorName, {}};
        bench = benches.end() - 1;
    }
    bench->tally.Add(outcome);
    std::sort(benches.begin(), benches.end(), [](const Bench& a, const Bench& b) {
        return std::tie(a.station, a.operatorName) < std::tie(b.station, b.operatorName);
    });

    const QDateTime when = RecordTime(record);
    if (when.isValid())
        ++hours[std::size_t(when.time().hour())][std::size_t(ShownOf(outcome))];
}

Report Summarize(const QList<QJsonObject>& records) {
    Report report;
    for (const QJsonObject& record : records) {
        const QDate day = RecordTime(record).date();
        auto it =
            std::find_if(report.days.begin(), report.days.end(), [&](const DaySummary& d) { return d.day == day; });
        if (it == report.days.end()) {
            DaySummary summary;
            summary.day = day;
            report.days << summary;
            it = report.days.end() - 1;
        }
        it->Add(record);
        report.total.Add(record);
    }
    std::sort(report.days.begin(), report.days.end(),
              [](const DaySummary& a, const DaySummary& b) { return a.day < b.day; });
    return report;
}

} // namespace waypatch
