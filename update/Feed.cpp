// SPDX-License-Identifier: Apache-2.0
#include "update/Feed.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QRegularExpression>
#include <QStringDecoder>

#include <cmath>

namespace waypatch::update {

namespace {

// JSON numbers are doubles: whole numbers are exact up to 2^53.
constexpr double kMaxWhole = 9007199254740992.0;

// A whole number in [low, high]; 2.0 counts, 2.5, "2", 1e300 and true do not.
std::optional<qint64> WholeNumber(const QJsonValue& value, qint64 low, qint64 high) {
    // A missing key arrives as an undefined value, so an absent field fails here just like one of
    // the wrong type.
    if (!value.isDouble())
        return std::nullopt;
    const double d = value.toDouble();
    // The 2^53 bound has to come before the cast below: converting a double that does not fit into
    // qint64 is undefined behaviour.
    if (!std::isfinite(d) || d != std::floor(d) || std::fabs(d) > kMaxWhole)
        return std::nullopt;
    const auto n = qint64(d);
    if (n < low || n > high)
        return std::nullopt;
    return n;
}

FeedParse Fault(FeedFault fault, const Words& detail) {
    FeedParse parse;
    parse.fault = fault;
    parse.detail = detail;
    return parse;
}

// ASCII digits only, compared by range: QChar::isDigit() would also take the digits of other
// scripts, which toLatin1() in ParseFeed could not carry over.
bool IsLowerHex(const QString& text, int length) {
    if (text.size() != length)
        return false;
    for (const QChar c : text)
        if (!((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('f'))))
            return false;
    return true;
}

bool IsReservedWindowsName(const QString& name) {
    // The part before the first dot is what Windows looks at ("CON.txt" is CON), trailing spaces
    // dropped.
    const QString stem = name.section(QLatin1Char('.'), 0, 0).trimmed().toUpper();
    static const QStringList reserved{QStringLiteral("CON"), QStringLiteral("PRN"),    QStringLiteral("AUX"),
                                      QStringLiteral("NUL"), QStringLiteral("CONIN$"), QStringLiteral("CONOUT$")};
    if (reserved.contains(stem))
        return true;
    // "COM1" and "lpt9.txt" are caught here; "COM10" has five characters and is an ordinary name.
    if (stem.size() == 4 && (stem.startsWith(QLatin1String("COM")) || stem.startsWith(QLatin1String("LPT")))) {
        const QChar digit = stem[3];
        // COM0 and LPT0 too, and the superscript digits Windows also reserves.
        return (digit >= QLatin1Char('0') && digit <= QLatin1Char('9')) || digit == QChar(0x00B9) ||
               digit == QChar(0x00B2) || digit == QChar(0x00B3);
    }
    return false;
}

} // namespace

// ParseFeed and the library's ReadManifest both rely on this before a name becomes part of a path,
// so loosening a rule affects names from either. The rules do not depend on the system: a feed is
// accepted or refused alike on Linux and Windows.
bool IsSafeFileName(const QString& name) {
    if (name.isEmpty() || name.size() > 255 || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    for (const QChar c : name) {
        const char16_t u = c.unicode();
        if (u < 0x20 || u == 0x7F || (u >= 0x80 && u < 0xA0))
            return false;
        if (QStringView(u"/\\:<>\"|?*").contains(c))
            return false;
        // Characters that do not show in a name, such as U+202E, which turns round the text after
        // it on screen: "gps", U+202E, "tad.exe" would be displayed as "gpsexe.dat".
        if (c.isNonCharacter() || c.category() == QChar::Other_Format || c.category() == QChar::Separator_Line ||
            c.category() == QChar::Separator_Paragraph)
            return false;
    }
    // Two dots in a row are refused anywhere, so "a..b.dat" goes too, not just a step to the
    // parent folder.
    if (name.contains(QLatin1String("..")))
        return false;
    // Windows drops trailing dots and spaces, so "a.dat." would name the same file as "a.dat".
    if (name.endsWith(QLatin1Char('.')) || name.endsWith(QLatin1Char(' ')) || name.startsWith(QLatin1Char(' ')))
        return false;
    return !IsReservedWindowsName(name);
}

QString FeedTime(const QDateTime& time) {
    return time.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ssZ"));
}

QDateTime ParseFeedTime(const QString& text) {
    // RFC 3339 in UTC, with or without fractions of a second; nothing else.
    static const QRegularExpression shape(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}(\\.\\d{1,9})?Z$"));
    // The pattern checks the shape only; month 13 passes it and is caught by isValid() below.
    if (!shape.match(text).hasMatch())
        return {};
    // The first 19 characters run up to the seconds: "2026-12-20T08:00:00.750Z" is read as
    // 08:00:00, its fraction dropped and not rounded.
    QDateTime time = QDateTime::fromString(text.left(19), QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
    if (!time.isValid())
        return {};
    // fromString() took the text as local time; this relabels the same clock reading as UTC, where
    // toUTC() would shift it by the machine's offset.
    time.setTimeSpec(Qt::UTC);
    return time;
}

// The checks stop at the first fault: encoding, JSON, format, then the fields. The format is
// judged before the other fields so that a feed of another format is reported as WrongFormat and
// not for some field it shapes differently. The feed goes into the result only at the very end, so
// a caller never gets a half-read one.
FeedParse ParseFeed(QByteArrayView json) {
    // QJsonDocument replaces invalid UTF-8 without a word; a feed that is not UTF-8 is refused.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    (void)QString(utf8(json));
    // The decoder works lazily: hasError() means something only because the cast to QString above
    // made it decode the whole text.
    if (utf8.hasError())
        return Fault(FeedFault::NotJson, Say(QT_TRANSLATE_NOOP("waypatch", "不是 UTF-8 编码")));
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(json.toByteArray(), &error);
    if (error.error != QJsonParseError::NoError)
        return Fault(FeedFault::NotJson,
                     Say(QT_TRANSLATE_NOOP("waypatch", "%1（第 %2 字节）"), error.errorString(), error.offset));
    if (!document.isObject())
        return Fault(FeedFault::NotJson, Say(QT_TRANSLATE_NOOP("waypatch", "不是 JSON 对象")));
    const QJsonObject root = document.object();

    const auto format = WholeNumber(root.value(QLatin1String("format")), 0, qint64(kMaxWhole));
    if (!format || *format != kFeedFormat) {
        FeedParse parse =
            Fault(FeedFault::WrongFormat, Say(QT_TRANSLATE_NOOP("waypatch", "format 不是 %1"), kFeedFormat));
        // -1 stands for a format that is missing, negative or not a whole number. A larger one is
        // capped to fit an int: 3000000000 is reported as 2147483647.
        parse.format = format ? int(std::min<qint64>(*format, INT_MAX)) : -1;
        return parse;
    }
    Feed feed;
    const auto sequence = WholeNumber(root.value(QLatin1String("sequence")), 0, qint64(kMaxWhole));
    if (!sequence)
        return Fault(FeedFault::BadField, Say(QT_TRANSLATE_NOOP("waypatch", "sequence 不是 0 到 2^53 之间的整数")));
    feed.sequence = *sequence;
    // A missing or non-text time becomes an empty string, which ParseFeedTime answers with an
    // invalid time, so it ends as BadField too.
    for (const auto& [name, time] : {std::pair{"issued", &feed.issued}, std::pair{"expires", &feed.expires}}) {
        *time = ParseFeedTime(root.value(QLatin1String(name)).toString());
        if (!time->isValid())
            return Fault(FeedFault::BadField,
                         Say(QT_TRANSLATE_NOOP("waypatch", "%1 不是 2026-12-20T08:00:00Z 这样的时间"),
                             QString::fromLatin1(name)));
    }
    const QJsonValue packages = root.value(QLatin1String("packages"));
    // The list has to be there, but it may be empty: a good parse can hold no packages, so check
    // before taking the first.
    if (!packages.isArray())
        return Fault(FeedFault::BadField, Say(QT_TRANSLATE_NOOP("waypatch", "packages 不是列表")));
    const QJsonArray list = packages.toArray();
    // One bad entry refuses the whole feed. Skipping it would move the next entry up, perhaps into
    // first place, which marks the current package.
    for (qsizetype i = 0; i < list.size(); ++i) {
        const QString where = QStringLiteral("packages[%1]").arg(i);
        if (!list[i].isObject())
            return Fault(FeedFault::BadField, Say(QT_TRANSLATE_NOOP("waypatch", "%1 不是对象"), where));
        const QJsonObject item = list[i].toObject();
        FeedEntry entry;
        const QJsonValue version = item.value(QLatin1String("version"));
        const QJsonValue file = item.value(QLatin1String("file"));
        const QJsonValue sha256 = item.value(QLatin1String("sha256"));
        if (!version.isString())
            return Fault(FeedFault::BadField, Say(QT_TRANSLATE_NOOP("waypatch", "%1.version 不是文本"), where));
        entry.version = version.toString();
        if (!file.isString() || !IsSafeFileName(file.toString()))
            return Fault(FeedFault::BadField, Say(QT_TRANSLATE_NOOP("waypatch", "%1.file 不是单纯的文件名"), where));
        entry.file = file.toString();
        const auto size = WholeNumber(item.value(QLatin1String("size")), 1, kMaxPackageSize);
        if (!size)
            return Fault(FeedFault::BadField,
                         Say(QT_TRANSLATE_NOOP("waypatch", "%1.size 不是 1 到 %2 之间的整数"), where, kMaxPackageSize));
        entry.size = *size;
        if (!sha256.isString() || !IsLowerHex(sha256.toString().toLower(), 64))
            return Fault(FeedFault::BadField,
                         Say(QT_TRANSLATE_NOOP("waypatch", "%1.sha256 不是 64 位十六进制数"), where));
        // Upper-case digits are accepted but stored in lower case, because the library compares
        // this text with what toHex() gives.
        entry.sha256 = sha256.toString().toLower().toLatin1();
        for (const auto& [name, text] : {std::pair{"date", &entry.date}, std::pair{"notes", &entry.notes}}) {
            const QJsonValue value = item.value(QLatin1String(name));
            // Missing and null both leave the field empty; a number or a list is a fault.
            if (value.isUndefined() || value.isNull())
                continue;
            if (!value.isString())
                return Fault(FeedFault::BadField,
                             Say(QT_TRANSLATE_NOOP("waypatch", "%1.%2 不是文本"), where, QString::fromLatin1(name)));
            *text = value.toString();
        }
        feed.packages << entry;
    }
    FeedParse parse;
    parse.format = kFeedFormat;
    parse.feed = std::move(feed);
    return parse;
}

// Nothing is checked here: an entry that ParseFeed would refuse is written as it stands.
QByteArray FeedJson(const Feed& feed) {
    QJsonArray packages;
    for (const FeedEntry& entry : feed.packages) {
        QJsonObject item;
        item.insert(QLatin1String("version"), entry.version);
        item.insert(QLatin1String("file"), entry.file);
        // A size up to 2^32 and a sequence up to 2^53 are both exact as doubles.
        item.insert(QLatin1String("size"), double(entry.size));
        item.insert(QLatin1String("sha256"), QString::fromLatin1(entry.sha256));
        // An empty text is left out; ParseFeed reads the missing field back as empty.
        if (!entry.date.isEmpty())
            item.insert(QLatin1String("date"), entry.date);
        if (!entry.notes.isEmpty())
            item.insert(QLatin1String("notes"), entry.notes);
        packages.append(item);
    }
    QJsonObject root;
    root.insert(QLatin1String("format"), feed.format);
    root.insert(QLatin1String("sequence"), double(feed.sequence));
    root.insert(QLatin1String("issued"), FeedTime(feed.issued));
    root.insert(QLatin1String("expires"), FeedTime(feed.expires));
    root.insert(QLatin1String("packages"), packages);
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

} // namespace waypatch::update
