// SPDX-License-Identifier: Apache-2.0
#pragma once
// A vendor's feed: feed.json, the list of its packages, newest first, signed with minisign as
// feed.json.minisig. The text is untrusted input until its signature verified; this only reads it.
//
//   {"format": 1, "sequence": 42, "issued": "2026-12-20T08:00:00Z", "expires": "2027-01-19T08:00:00Z",
//    "packages": [{"version": "V210", "file": "gps-v210.dat", "size": 123456, "sha256": "…",
//                  "date": "2026-12-20", "notes": "…"}]}
//
// Unknown fields are ignored, so that a later tool can add some without breaking this one.

#include "update/Words.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QList>
#include <QString>

#include <cstdint>
#include <optional>

namespace waypatch::update {

inline constexpr int kFeedFormat = 1;
// The largest feed.json and signature read; anything longer is refused before any check.
inline constexpr qint64 kMaxFeedBytes = 1024 * 1024;
inline constexpr qint64 kMaxSignatureBytes = 4 * 1024;
// A feed may expire at most this far ahead of the clock: a list held back cannot stay good for long.
inline constexpr int kMaxExpiresDays = 90;
inline constexpr int kDefaultExpiresDays = 30;
// The largest package a feed may list (the header's sections stay below 2^31 each).
inline constexpr qint64 kMaxPackageSize = qint64(1) << 32;
// The feed's file names.
inline constexpr char kFeedFile[] = "feed.json";
inline constexpr char kSignatureSuffix[] = ".minisig";

struct FeedEntry {
    QString version;   // the package header's version text, as the window shows it
    QString file;      // a plain file name in the feed's folder (IsSafeFileName)
    qint64 size = 0;   // bytes, 1 … kMaxPackageSize
    QByteArray sha256; // 64 lower-case hexadecimal digits
    QString date;      // YYYY-MM-DD, as the vendor wrote it; may be empty
    QString notes;     // plain text; may be empty
};

struct Feed {
    int format = kFeedFormat;
    qint64 sequence = 0;       // 0 … 2^53
    QDateTime issued;          // UTC
    QDateTime expires;         // UTC
    QList<FeedEntry> packages; // newest first; the first is the feed's current package
};

// Why a text is no feed.json this tool can use.
enum class FeedFault {
    None,
    NotJson,     // not a JSON object (or not UTF-8)
    WrongFormat, // "format" missing or not 1
    BadField,    // a field missing, of the wrong type or out of range: `detail` names it
};

struct FeedParse {
    FeedFault fault = FeedFault::None;
    Words detail;             // the field and what is wrong with it
    int format = 0;           // as read, for WrongFormat
    std::optional<Feed> feed; // only when fault is None
};

// Reads feed.json. Whole numbers only for format, sequence and size (2.0 is not one), times as
// RFC 3339 in UTC with a Z, sha256 as 64 hex digits, every `file` a safe name.
FeedParse ParseFeed(QByteArrayView json);

// A plain file name in the feed's own folder: not empty, at most 255 characters, no separator
// (/ \), no "." or "..", no colon (drives, streams), no control characters, none of the names
// Windows reserves (CON, PRN, AUX, NUL, COM1…9, LPT1…9, with any extension), no trailing dot or
// space, none of < > " | ? *.
bool IsSafeFileName(const QString& name);

// feed.json as `publish` writes it: UTF-8, indented (the keys of each object in alphabetical order).
QByteArray FeedJson(const Feed& feed);

// "2026-12-20T08:00:00Z"; the reverse, empty (invalid) for anything else.
QString FeedTime(const QDateTime& time);
QDateTime ParseFeedTime(const QString& text);

} // namespace waypatch::update
