// SPDX-License-Identifier: Apache-2.0
#pragma once
// The shop's records read together: the day files of several PCs (each PC's record folder copied
// to a shared folder at the end of the day, or the shared folder itself), any range of days. A
// line copied twice counts once; a line that cannot be read is left out and counted. Both the
// command's `report` and the station window's export read records through here.

#include <QDate>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>

namespace waypatch {

// The days asked for, both ends included; a null end is open.
struct DayRange {
    QDate from;
    QDate to;
    bool Contains(const QDate& day) const;
};

// A day as the command line writes it, YYYY-MM-DD; nullopt when it is not a date.
std::optional<QDate> ParseDay(const QString& text);

// The record files under `paths`: a file as it is, a folder's *.jsonl files at any depth, each file
// once, sorted. Nullopt, with `error` naming the path, when a path does not exist.
std::optional<QStringList> RecordFiles(const QStringList& paths, QString* error);

struct RecordSet {
    QList<QJsonObject> records; // each line once, in time order
    int files = 0;              // files read
    int lines = 0;              // lines that were not empty
    int duplicates = 0;         // lines seen before (the same file copied twice), counted once
    int unreadable = 0;         // not a record: not JSON, no outcome or no time
    int outside = 0;            // records of days not asked for
    QStringList problems;       // files that could not be read, and why
};

// Reads `files` and then `extraLines` (lines not yet in a file, one a line), keeping the records of
// `days` (by the shop's own clock).
RecordSet ReadRecords(const QStringList& files, const DayRange& days, const QList<QByteArray>& extraLines = {});

// When a record's device finished, on this computer's clock; invalid when its time cannot be read.
QDateTime RecordTime(const QJsonObject& record);

// The outcome as the tiles say it, five words for the record's seven outcomes.
enum class ShownOutcome { Upgraded, UpToDate, Failed, Interrupted, Unplugged };
constexpr int kShownOutcomes = 5;
ShownOutcome ShownOf(const QString& outcomeKey);
// 升级成功, 已是最新版本, 升级失败, 已中断, 已拔出.
QString ShownWords(ShownOutcome outcome);
// The kind of failure beside the outcome: 设备无法连线, 设备没有响应, 设备拒收数据, 串口线被拔出;
// empty for the outcomes that are no failure of the device or its cable.
QString FailureKindWords(const QString& outcomeKey);

// Devices by outcome key ("upgraded", "refused", …).
struct Tally {
    int devices = 0;
    QMap<QString, int> outcomes;
    void Add(const QString& outcomeKey);
    int Shown(ShownOutcome outcome) const;
};

struct DaySummary {
    QDate day; // null for the total over every day
    Tally all;
    // By package: its SHA-256 (hex), with its version where a line says it.
    struct Package {
        QString sha256;
        QString version;
        Tally tally;
    };
    QList<Package> packages;
    // By PC, then operator.
    struct Bench {
        QString station;
        QString operatorName;
        Tally tally;
    };
    QList<Bench> benches;
    // Devices finished in each hour of the day, by the tiles' outcome.
    std::array<std::array<int, kShownOutcomes>, 24> hours{};

    void Add(const QJsonObject& record);
};

struct Report {
    QList<DaySummary> days; // in order, only days with records
    DaySummary total;
};

Report Summarize(const QList<QJsonObject>& records);

} // namespace waypatch
