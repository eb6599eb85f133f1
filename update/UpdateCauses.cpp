// SPDX-License-Identifier: Apache-2.0
#include "update/UpdateCauses.h"

#include "update/UpdateTexts.h"

#include "sysinfo/Causes.h"

namespace waypatch::update {

namespace {

QString Text(const char* utf8) {
    return QString::fromUtf8(utf8);
}

QString Day(const QDateTime& time) {
    return time.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm 'UTC'"));
}

} // namespace

QString UpdateCause(const Problem& problem, Language language) {
    const bool zh = language == Language::Chinese;
    auto pick = [&](const char* chinese, const char* english) { return zh ? Text(chinese) : Text(english); };
    const QString& detail = problem.detail;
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
        return zh ? Text(texts::kSignatureUnreadable) : Text(texts::kEnSignatureUnreadable).arg(detail);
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
        return pick(texts::kRollback, texts::kEnRollback).arg(problem.sequence).arg(problem.highest);
    case Refusal::Expired:
        return pick(texts::kExpired, texts::kEnExpired).arg(Day(problem.expires));
    case Refusal::ExpiresTooFar:
        return pick(texts::kExpiresTooFar, texts::kEnExpiresTooFar).arg(Day(problem.expires));
    case Refusal::NoPackage:
        return pick(texts::kNoPackage, texts::kEnNoPackage);
    case Refusal::LongerThanSize:
        return pick(texts::kLongerThanSize, texts::kEnLongerThanSize)
            .arg(problem.expected.isEmpty() ? detail : problem.expected);
    case Refusal::SizeMismatch:
        return pick(texts::kSizeMismatch, texts::kEnSizeMismatch).arg(problem.expected, problem.found);
    case Refusal::HashMismatch:
        return zh ? Text(texts::kHashMismatch) : Text(texts::kEnHashMismatch).arg(problem.expected, problem.found);
    case Refusal::PackageSignature:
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
    return {};
}

} // namespace waypatch::update
