// SPDX-License-Identifier: Apache-2.0
#pragma once
// The checks of a feed and of a package downloaded from it, failing closed. A verified feed and a
// verified download are values only the success paths below can build: anything else is a
// Refusal with its detail, never a feed or a package with a flag.

#include "update/Feed.h"
#include "update/Words.h"

#include "package/Package.h"
#include "package/Trust.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QString>

#include <optional>

namespace waypatch::update {

// Every way an update stops, in the order the checks meet them. The causes in words:
// update/UpdateCauses.h.
enum class Refusal {
    None,
    // Where the feed is, and how it was reached.
    NoFeed,      // no address is set and no feed.url is installed
    BadAddress,  // the address is neither http(s), file: nor a folder
    Unreachable, // no connection, a timeout, a stall, an HTTP error: `detail` says which
    NotFound,    // the server or folder has no such file (HTTP 404, a missing file)
    // The feed (checks 1 to 6).
    NoKeys,              // no trusted key installed (or none in the feed.url's folder)
    FeedTooLarge,        // feed.json longer than kMaxFeedBytes
    SignatureTooLarge,   // a .minisig longer than kMaxSignatureBytes
    FeedUnsigned,        // no feed.json.minisig
    SignatureUnreadable, // the .minisig is no minisign signature
    UnknownKey,          // signed by a key that is not trusted here
    SignatureMismatch,   // the signature does not match feed.json as read
    CommentChanged,      // the signature matches, its trusted comment was edited
    FeedDamaged,         // signed, but no feed this tool reads (FeedFault::NotJson, BadField)
    WrongFormat,         // "format" is not 1
    Rollback,            // a sequence below the highest accepted from that key
    Expired,             // expires is not later than the clock
    ExpiresTooFar,       // expires more than kMaxExpiresDays ahead of the clock
    NoPackage,           // the feed lists no package
    // The package (checks 7 and 8).
    LongerThanSize,   // the body goes on past the entry's size
    SizeMismatch,     // the body ended before the entry's size
    HashMismatch,     // its SHA-256 is not the entry's
    PackageSignature, // its own .minisig does not let it be used: `trust` says why
    NotAPackage,      // too small or a damaged header
    VersionMismatch,  // its header's version is not the entry's
    LibraryFailed,    // the package library cannot be written: `detail` has the system's words
    LibraryEmpty,     // the library holds no package it downloaded
    Cancelled,        // stopped by the caller
};

// A refusal and what it concerns.
struct Problem {
    Refusal refusal = Refusal::None;
    Words detail;        // the system's or the parser's words; the field, the file, the URL
    QString key;         // the signing key's file name, where one is known
    QByteArray keyId;    // minisign's id of the signing key, where one is known
    qint64 sequence = 0; // Rollback: the feed's
    qint64 highest = 0;  // Rollback: the highest accepted before
    QDateTime expires;   // Expired, ExpiresTooFar: the feed's
    QString expected;    // Hash/Version/Size mismatch: the entry's value
    QString found;       // … and the file's
    PackageTrust trust;  // PackageSignature: the verdict
    bool Ok() const { return refusal == Refusal::None; }
    // A failure that may go away by itself (offline, a server down): a retry later may succeed.
    // Everything else is a refusal of what was served.
    bool Transient() const { return refusal == Refusal::Unreachable || refusal == Refusal::Cancelled; }
};

// The highest sequence accepted from each signing key (by minisign's key id in hex), as
// UpdateState keeps it.
using AcceptedSequences = QHash<QByteArray, qint64>;

// A feed whose signature verified with a trusted key and that passed every check. Only VerifyFeed
// makes one.
class VerifiedFeed {
public:
    const Feed& Contents() const { return m_feed; }
    const FeedEntry& Current() const { return m_feed.packages.front(); }
    const QByteArray& Json() const { return m_json; }           // the bytes that verified
    const QByteArray& Signature() const { return m_signature; } // feed.json.minisig as read
    const QString& KeyName() const { return m_keyName; }        // the .pub file's name without .pub
    const QByteArray& KeyId() const { return m_keyId; }         // minisign's id, hex, as it prints it

private:
    friend struct FeedCheck;
    VerifiedFeed() = default;
    Feed m_feed;
    QByteArray m_json;
    QByteArray m_signature;
    QString m_keyName;
    QByteArray m_keyId;
};

struct FeedCheck {
    Problem problem;
    std::optional<VerifiedFeed> feed; // only when the problem is None

    // Checks feed.json (`json`, exactly as read) and its signature against `keys`, the sequences
    // accepted before and the clock, in this order: a key installed; the sizes; the signature
    // over these bytes; format 1; the sequence; expires later than `now` and at most 90 days
    // ahead; at least one package. Accepting the sequence is the caller's (UpdateState::Accept),
    // once it took the feed.
    static FeedCheck Verify(const QByteArray& json, const QByteArray& signature, const TrustedKeys& keys,
                            const AcceptedSequences& accepted, const QDateTime& now);
};

// A package downloaded for a feed's entry that passed every check: its size, SHA-256, its own
// signature against the feed's keys, a sound header with the entry's version. Only
// CheckDownload makes one; PackageLibrary::Add takes only this.
class VerifiedPackage {
public:
    const QString& Path() const { return m_path; } // the complete file, not yet in the library
    const QString& SignaturePath() const { return m_signaturePath; }
    const FeedEntry& Entry() const { return m_entry; }
    const PackageTrust& Trust() const { return m_trust; }

private:
    friend struct DownloadCheck;
    VerifiedPackage() = default;
    QString m_path;
    QString m_signaturePath;
    FeedEntry m_entry;
    PackageTrust m_trust;
};

struct DownloadCheck {
    Problem problem;
    std::optional<VerifiedPackage> package;

    // The file at `path` (its signature beside it, PATH.minisig) against `entry`: exactly
    // `entry.size` bytes, its SHA-256, its signature verified with `keys` (one reading of the
    // file, as when a package is chosen), its header's version equal to the entry's.
    static DownloadCheck Verify(const QString& path, const FeedEntry& entry, const TrustedKeys& keys);
};

} // namespace waypatch::update
