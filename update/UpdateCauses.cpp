// SPDX-License-Identifier: Apache-2.0
#include "update/UpdateCauses.h"

#include "update/UpdateTexts.h"

#include "sysinfo/Causes.h"

namespace waypatch::update {

namespace {

// Turns a Problem into a line for people and its Refusal into a fixed name for JSON. UpdateCause
// picks the text by language and fills its markers from the fields which that refusal uses;
// RefusalName knows no language. Both switch over the same enum without a default, so a new
// Refusal needs a case in each, and a compiler can warn when one is left out. Without its case it
// would give an empty string, the same answer as None.
QString Text(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// The UTC in the format is quoted text and not computed, so the time must be converted first:
// 16:00 at +08:00 comes out as 08:00 UTC. Seconds are dropped.
QString Day(const QDateTime& time) {
    return time.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm 'UTC'"));
}

} // namespace

// Only the fields that a refusal's text names are read, so whoever fills a Problem must set those
// that its case below uses.
QString UpdateCause(const Problem& problem, Language language) {
    // Every language other than English takes the Chinese texts; `language` itself still goes on
    // to ChineseText.
    const bool zh = language != Language::English;
    // Returns the text with its markers still open; the cases below fill them with arg. The
    // Chinese and English texts of a case therefore need the same markers, since QString::arg
    // warns when it finds none to replace.
    auto pick = [&](const char* chinese, const char* english) {
        return zh ? ChineseText(chinese, language) : Text(english);
    };
    // The details in the same words as the cause around them.
    const QString detail = problem.detail.In(zh ? language : Language::English);
    switch (problem.refusal) {
    case Refusal::None:
        return {};
    case Refusal::NoFeed:
        return pick(texts::kNoFeed, texts::kEnNoFeed);
    case Refusal::BadAddress:
        return pick(texts::kBadAddress, texts::kEnBadAddress).arg(detail);
    case Refusal::Unreachable:
        return pick(texts::kUnreachable, texts::kEnUnreachable).arg(detail);
    case Refusal::NotFound:
        return pick(texts::kNotFound, texts::kEnNotFound).arg(detail);
    case Refusal::NoKeys:
        return pick(texts::kNoKeys, texts::kEnNoKeys);
    case Refusal::FeedTooLarge:
        return pick(texts::kFeedTooLarge, texts::kEnFeedTooLarge).arg(detail);
    case Refusal::SignatureTooLarge:
        return pick(texts::kSignatureTooLarge, texts::kEnSignatureTooLarge).arg(detail);
    case Refusal::FeedUnsigned:
        return pick(texts::kFeedUnsigned, texts::kEnFeedUnsigned).arg(detail);
    case Refusal::SignatureUnreadable:
        // Not done with pick because the arg belongs to the English branch alone: the Chinese line
        // is returned without the detail.
        return zh ? ChineseText(texts::kSignatureUnreadable, language)
                  : Text(texts::kEnSignatureUnreadable).arg(detail);
    case Refusal::UnknownKey:
        return pick(texts::kUnknownKey, texts::kEnUnknownKey).arg(QString::fromLatin1(problem.keyId));
    case Refusal::SignatureMismatch:
        return pick(texts::kSignatureMismatch, texts::kEnSignatureMismatch);
    case Refusal::CommentChanged:
        return pick(texts::kCommentChanged, texts::kEnCommentChanged);
    case Refusal::FeedDamaged:
        return pick(texts::kFeedDamaged, texts::kEnFeedDamaged).arg(detail);
    case Refusal::WrongFormat:
        return pick(texts::kWrongFormat, texts::kEnWrongFormat).arg(detail);
    case Refusal::Rollback:
        // Each arg fills the lowest marker left, so the list's own sequence goes in first and the
        // highest one second. Chaining is harmless here, as a number cannot bring in a new marker.
        return pick(texts::kRollback, texts::kEnRollback).arg(problem.sequence).arg(problem.highest);
    case Refusal::Expired:
        return pick(texts::kExpired, texts::kEnExpired).arg(Day(problem.expires));
    case Refusal::ExpiresTooFar:
        return pick(texts::kExpiresTooFar, texts::kEnExpiresTooFar).arg(Day(problem.expires));
    case Refusal::NoPackage:
        return pick(texts::kNoPackage, texts::kEnNoPackage);
    case Refusal::LongerThanSize:
        // `expected` is preferred, and `detail` stands in when it is empty, so the line needs only
        // one of them set.
        return pick(texts::kLongerThanSize, texts::kEnLongerThanSize)
            .arg(problem.expected.isEmpty() ? detail : problem.expected);
    case Refusal::SizeMismatch:
        // Both values go in with one call, which replaces the markers in a single pass. In a
        // chain, a %2 inside the first value would be taken for the second marker.
        return pick(texts::kSizeMismatch, texts::kEnSizeMismatch).arg(problem.expected, problem.found);
    case Refusal::HashMismatch:
        // As with the unreadable signature, only the English line takes values, here the two
        // hashes.
        return zh ? ChineseText(texts::kHashMismatch, language)
                  : Text(texts::kEnHashMismatch).arg(problem.expected, problem.found);
    case Refusal::PackageSignature:
        // The reason is a text of its own, made by TrustCause from `problem.trust` in the same
        // language and set into this one.
        return pick(texts::kPackageSignature, texts::kEnPackageSignature).arg(TrustCause(problem.trust, language));
    case Refusal::NotAPackage:
        return pick(texts::kNotAPackage, texts::kEnNotAPackage).arg(detail);
    case Refusal::VersionMismatch:
        return pick(texts::kVersionMismatch, texts::kEnVersionMismatch).arg(problem.expected, problem.found);
    case Refusal::LibraryFailed:
        return pick(texts::kLibraryFailed, texts::kEnLibraryFailed).arg(detail);
    case Refusal::LibraryEmpty:
        return pick(texts::kLibraryEmpty, texts::kEnLibraryEmpty).arg(detail);
    case Refusal::Cancelled:
        return pick(texts::kCancelled, texts::kEnCancelled);
    }
    // Reached only by a value that has no case above.
    return {};
}

// These names go into the command's JSON, so they are best left as they are when an enumerator or
// a text is reworded: a script may compare them.
QString RefusalName(Refusal refusal) {
    switch (refusal) {
    case Refusal::None:
        return {};
    case Refusal::NoFeed:
        return QStringLiteral("no-feed");
    case Refusal::BadAddress:
        return QStringLiteral("bad-address");
    case Refusal::Unreachable:
        return QStringLiteral("unreachable");
    case Refusal::NotFound:
        return QStringLiteral("not-found");
    case Refusal::NoKeys:
        return QStringLiteral("no-keys");
    case Refusal::FeedTooLarge:
        return QStringLiteral("feed-too-large");
    case Refusal::SignatureTooLarge:
        return QStringLiteral("signature-too-large");
    case Refusal::FeedUnsigned:
        return QStringLiteral("feed-unsigned");
    case Refusal::SignatureUnreadable:
        return QStringLiteral("signature-unreadable");
    case Refusal::UnknownKey:
        return QStringLiteral("unknown-key");
    case Refusal::SignatureMismatch:
        return QStringLiteral("signature-mismatch");
    case Refusal::CommentChanged:
        return QStringLiteral("comment-changed");
    case Refusal::FeedDamaged:
        return QStringLiteral("feed-damaged");
    case Refusal::WrongFormat:
        return QStringLiteral("wrong-format");
    case Refusal::Rollback:
        return QStringLiteral("rollback");
    case Refusal::Expired:
        return QStringLiteral("expired");
    case Refusal::ExpiresTooFar:
        return QStringLiteral("expires-too-far");
    case Refusal::NoPackage:
        return QStringLiteral("no-package");
    case Refusal::LongerThanSize:
        return QStringLiteral("longer-than-size");
    case Refusal::SizeMismatch:
        return QStringLiteral("size-mismatch");
    case Refusal::HashMismatch:
        return QStringLiteral("hash-mismatch");
    // One name for whatever `problem.trust` holds; the exact reason shows only in UpdateCause's
    // text.
    case Refusal::PackageSignature:
        return QStringLiteral("package-signature");
    case Refusal::NotAPackage:
        return QStringLiteral("not-a-package");
    case Refusal::VersionMismatch:
        return QStringLiteral("version-mismatch");
    case Refusal::LibraryFailed:
        return QStringLiteral("library-failed");
    case Refusal::LibraryEmpty:
        return QStringLiteral("library-empty");
    case Refusal::Cancelled:
        return QStringLiteral("cancelled");
    }
    return {};
}

} // namespace waypatch::update
