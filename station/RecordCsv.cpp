// SPDX-License-Identifier: Apache-2.0
#include "station/RecordCsv.h"

#include "lang/Language.h"
#include "station/RecordReport.h"
#include "upgrade/Texts.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QSaveFile>
#include <QStringList>

namespace waypatch {

namespace {

struct Column {
    const char* title;
    const char* field;
};

constexpr Column kColumns[] = {
    {QT_TRANSLATE_NOOP("waypatch", "时间"), "time"},
    {QT_TRANSLATE_NOOP("waypatch", "电脑"), "station"},
    {QT_TRANSLATE_NOOP("waypatch", "操作员"), "operator"},
    {QT_TRANSLATE_NOOP("waypatch", "端口"), "port"},
    {QT_TRANSLATE_NOOP("waypatch", "USB序列号"), "usb_serial"},
    {QT_TRANSLATE_NOOP("waypatch", "结果"), "outcome"},
    {QT_TRANSLATE_NOOP("waypatch", "失败类型"), "failure"},
    {QT_TRANSLATE_NOOP("waypatch", "升级前版本"), "version_before"},
    {QT_TRANSLATE_NOOP("waypatch", "升级后版本"), "version_after"},
    {QT_TRANSLATE_NOOP("waypatch", "停在数据段"), "section"},
    {QT_TRANSLATE_NOOP("waypatch", "停在块"), "block"},
    {QT_TRANSLATE_NOOP("waypatch", "已确认字节数"), "bytes"},
    {QT_TRANSLATE_NOOP("waypatch", "已确认块数"), "blocks"},
    {QT_TRANSLATE_NOOP("waypatch", "重发次数"), "retries"},
    {QT_TRANSLATE_NOOP("waypatch", "用时（秒）"), "seconds"},
    {QT_TRANSLATE_NOOP("waypatch", "提示"), "message"},
    {QT_TRANSLATE_NOOP("waypatch", "原因"), "cause"},
    {QT_TRANSLATE_NOOP("waypatch", "升级文件"), "package"},
    {QT_TRANSLATE_NOOP("waypatch", "升级文件版本"), "package_version"},
    {QT_TRANSLATE_NOOP("waypatch", "升级文件SHA-256"), "package_sha256"},
};

QString Text(const QJsonObject& record, const char* field) {
    const QString name = QLatin1String(field);
    if (name == QLatin1String("failure"))
        return FailureKindWords(record.value(QLatin1String("outcome")).toString());
    // The record keeps the cause in English and in Simplified Chinese (the tile's words), not in
    // 繁體中文: an English sheet shows the English, a Chinese one the Chinese, and a line written
    // before the Chinese was recorded has the English only.
    if (name == QLatin1String("cause") && lang::Installed() != lang::Language::English &&
        record.value(QLatin1String("cause_zh")).isString())
        return record.value(QLatin1String("cause_zh")).toString();
    const QJsonValue value = record.value(QLatin1String(field));
    if (value.isNull() || value.isUndefined())
        return {};
    if (name == QLatin1String("outcome"))
        return OutcomeWords(value.toString());
    if (name == QLatin1String("time")) {
        // The shop's own clock, as the rest of the sheet reads.
        const QDateTime when = QDateTime::fromString(value.toString(), Qt::ISODateWithMs);
        return when.isValid() ? when.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) : value.toString();
    }
    if (name == QLatin1String("section"))
        return lang::Tr(value.toString() == QLatin1String("program") ? texts::kProgramSection : texts::kGpsSection);
    // The box's text as the tables hold it, said in the sheet's language (a line of any age).
    if (name == QLatin1String("message"))
        return lang::Tr(value.toString().toUtf8().constData());
    if (name == QLatin1String("block"))
        return QString::number(value.toInteger() + 1); // counted from 1, as the window says it
    if (value.isDouble())
        return name == QLatin1String("seconds") ? QString::number(value.toDouble(), 'f', 1)
                                                : QString::number(value.toInteger());
    return value.toString();
}

} // namespace

QString OutcomeWords(const QString& key) {
    return ShownWords(ShownOf(key));
}

QString CsvCell(const QString& text) {
    QString cell = text;
    // A spreadsheet runs a cell that begins with one of these as a formula (CSV injection).
    static const QString kFormulaStarts = QStringLiteral("=+-@\t\r");
    if (!cell.isEmpty() && kFormulaStarts.contains(cell.front()))
        cell.prepend(QLatin1Char('\''));
    if (cell.contains(QLatin1Char(',')) || cell.contains(QLatin1Char('"')) || cell.contains(QLatin1Char('\n')) ||
        cell.contains(QLatin1Char('\r')) || cell != text) {
        cell.replace(QLatin1Char('"'), QStringLiteral("\"\""));
        cell = QLatin1Char('"') + cell + QLatin1Char('"');
    }
    return cell;
}

QByteArray RecordAsCsv(const QByteArray& recordLines, int* skipped) {
    int left = 0;
    QList<QJsonObject> records;
    for (const QByteArray& line : recordLines.split('\n')) {
        if (line.trimmed().isEmpty())
            continue;
        const QJsonDocument doc = QJsonDocument::fromJson(line);
        if (!doc.isObject()) {
            ++left;
            continue;
        }
        records << doc.object();
    }
    if (skipped)
        *skipped = left;
    return RecordsAsCsv(records);
}

QByteArray RecordsAsCsv(const QList<QJsonObject>& records) {
    QStringList rows;
    QStringList titles;
    for (const Column& c : kColumns)
        titles << CsvCell(lang::Tr(c.title));
    rows << titles.join(QLatin1Char(','));
    for (const QJsonObject& record : records) {
        QStringList cells;
        for (const Column& c : kColumns)
            cells << CsvCell(Text(record, c.field));
        rows << cells.join(QLatin1Char(','));
    }
    // Excel takes a file for UTF-8 only with its byte order mark; CRLF is what it writes itself.
    return QByteArray("\xEF\xBB\xBF") + rows.join(QStringLiteral("\r\n")).toUtf8() + "\r\n";
}

bool WriteRecordsCsv(const QString& path, const QList<QJsonObject>& records, QString* error) {
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(RecordsAsCsv(records)) < 0 || !out.commit()) {
        *error = out.errorString();
        return false;
    }
    return true;
}

} // namespace waypatch
