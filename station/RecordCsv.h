// SPDX-License-Identifier: Apache-2.0
#pragma once
// A record as a spreadsheet: CSV in UTF-8 with a byte order mark and Chinese column names, so that
// Excel opens it as it is. Package names and causes come from outside; no cell is ever taken for a
// formula.

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>

namespace waypatch {

// One cell as CSV: quoted where it must be, and a text that a spreadsheet would run as a formula
// (it begins with =, +, -, @, a tab or a carriage return) led by an apostrophe.
QString CsvCell(const QString& text);
// Records as a whole CSV file, a row each, in the order given.
QByteArray RecordsAsCsv(const QList<QJsonObject>& records);
// Writes them to `path` whole or not at all; false, with `error` set, when it cannot.
bool WriteRecordsCsv(const QString& path, const QList<QJsonObject>& records, QString* error);
// The record's lines (JSON objects, one a line) as a whole CSV file; lines that are not JSON
// objects are left out and counted in `skipped`.
QByteArray RecordAsCsv(const QByteArray& recordLines, int* skipped = nullptr);
// The outcome as a tile says it: "升级成功", "已是最新版本", "升级失败", "已中断", "已拔出".
QString OutcomeWords(const QString& outcomeKey);

} // namespace waypatch
