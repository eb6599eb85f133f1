// SPDX-License-Identifier: Apache-2.0
#include "update/Verify.h"

#include "package/Minisign.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>

namespace waypatch::update {

namespace {

// Checks a signed feed, then a package file downloaded for one of its entries, and gives either a
// verified value or the first refusal met. Both checks are chains of early returns over a default
// result, and the feed or package is filled in only after the last step. The order of steps
// matters: the feed is parsed only once its signature has verified, and later steps rely on what
// earlier ones ruled out. Nothing is kept between calls, so the caller passes in the keys and, for
// a feed, the clock and the accepted sequences.
Problem Refuse(Refusal refusal, const Words& detail = {}) {
    Problem problem;
    problem.refusal = refusal;
    problem.detail = detail;
    return problem;
}

} // namespace

FeedCheck FeedCheck::Verify(const QByteArray& json, const QByteArray& signature, const TrustedKeys& keys,
                            const AcceptedSequences& accepted, const QDateTime& now) {
    FeedCheck check;
    // 1. A feed is never taken on trust: with no key there is nothing to check it against.
    if (keys.IsEmpty()) {
        check.problem = Refuse(Refusal::NoKeys);
        return check;
    }
    // 2. The sizes before anything reads them, then the signature over these very bytes.
    if (json.size() > kMaxFeedBytes) {
        check.problem = Refuse(Refusal::FeedTooLarge);
        return check;
    }
    if (signature.size() > kMaxSignatureBytes) {
        check.problem = Refuse(Refusal::SignatureTooLarge);
        return check;
    }
    // Told apart from a signature that does not parse: empty bytes are reported as FeedUnsigned
    // and do not reach the parser.
    if (signature.isEmpty()) {
        check.problem = Refuse(Refusal::FeedUnsigned);
        return check;
    }
    const std::optional<minisign::Signature> parsed = minisign::ParseSignature(signature);
    if (!parsed) {
        check.problem = Refuse(Refusal::SignatureUnreadable, Say(QT_TRANSLATE_NOOP("waypatch", "不是 minisign 签名")));
        return check;
    }
    const QByteArray keyId = minisign::KeyIdText(parsed->keyId);
    const TrustedKey* key = keys.Find(parsed->keyId);
    // An entry that holds no key counts as unknown too, which also guards the dereference of
    // key->key below.
    if (!key || !key->key) {
        check.problem = Refuse(Refusal::UnknownKey);
        check.problem.keyId = keyId;
        return check;
    }
    const bool legacy = parsed->algorithm == minisign::Algorithm::Legacy;
    if (legacy && json.size() > minisign::kMaxMessage) {
        check.problem = Refuse(Refusal::SignatureUnreadable,
                               Say(QT_TRANSLATE_NOOP("waypatch", "旧式签名（minisign -l）只能验证不超过 %1 字节的列表，"
                                                                 "请用 minisign 的默认方式签名"),
                                   minisign::kMaxMessage));
        check.problem.key = key->name;
        check.problem.keyId = keyId;
        return check;
    }
    // By default minisign signs the 64-byte BLAKE2b-512 hash of the file, while a legacy signature
    // covers the file itself. Handing over the wrong one would make a good signature fail.
    const QByteArray message = legacy ? json : QCryptographicHash::hash(json, QCryptographicHash::Blake2b_512);
    const minisign::Check verdict = minisign::Verify(*key->key, *parsed, message);
    // Every verdict but Valid stops here; one that is not CommentMismatch is reported as
    // SignatureMismatch.
    if (verdict != minisign::Check::Valid) {
        check.problem =
            Refuse(verdict == minisign::Check::CommentMismatch ? Refusal::CommentChanged : Refusal::SignatureMismatch);
        check.problem.key = key->name;
        check.problem.keyId = keyId;
        return check;
    }
    // Only now is the text the vendor's: read it. 3. The format.
    FeedParse parse = ParseFeed(json);
    // Replaces the whole problem, so sequence, highest and expires have to be set after the call.
    // It returns a copy of check, which those steps ignore before returning check themselves.
    auto refuse = [&](Refusal refusal, const Words& detail = {}) {
        check.problem = Refuse(refusal, detail);
        check.problem.key = key->name;
        check.problem.keyId = keyId;
        return check;
    };
    // Tested before the general fault, which would otherwise report another format as FeedDamaged.
    if (parse.fault == FeedFault::WrongFormat)
        return refuse(Refusal::WrongFormat, Words::Plain(QString::number(parse.format)));
    if (parse.fault != FeedFault::None || !parse.feed)
        return refuse(Refusal::FeedDamaged, parse.detail);
    const Feed& feed = *parse.feed;
    // 4. Rollback: never below what this PC took from this key before, whatever the address.
    const qint64 highest = accepted.value(keyId, -1);
    // An equal sequence passes, so the same feed can be checked again: with 7 accepted, 7 goes on
    // and 6 is refused. A key with no entry counts as -1, so even sequence 0 passes for it.
    if (feed.sequence < highest) {
        refuse(Refusal::Rollback);
        check.problem.sequence = feed.sequence;
        check.problem.highest = highest;
        return check;
    }
    // 5. Freeze: an expired list, or one made to stay good for long, may be an old one held back.
    const QDateTime clock = now.toUTC();
    if (feed.expires <= clock) {
        refuse(Refusal::Expired);
        check.problem.expires = feed.expires;
        return check;
    }
    // The limit itself still passes: with 90 days and a clock at noon UTC on 1 January of a common
    // year, noon on 1 April is accepted and anything later is refused.
    if (feed.expires > clock.addDays(kMaxExpiresDays)) {
        refuse(Refusal::ExpiresTooFar);
        check.problem.expires = feed.expires;
        return check;
    }
    // VerifiedFeed::Current() takes the front of this list, so an empty one must not get past
    // here.
    if (feed.packages.isEmpty())
        return refuse(Refusal::NoPackage);

    VerifiedFeed verified;
    // The reference feed names the object moved from here, so nothing may read it after this line.
    verified.m_feed = std::move(*parse.feed);
    verified.m_json = json;
    verified.m_signature = signature;
    verified.m_keyName = key->name;
    verified.m_keyId = keyId;
    check.feed = std::move(verified);
    return check;
}

DownloadCheck DownloadCheck::Verify(const QString& path, const FeedEntry& entry, const TrustedKeys& keys) {
    DownloadCheck check;
    // Starts the problem afresh, so expected, found and trust are filled in after the call.
    auto refuse = [&](Refusal refusal, const Words& detail = {}) {
        check.problem = Refuse(refusal, detail);
        return check;
    };
    const QFileInfo info(path);
    if (!info.isFile())
        return refuse(Refusal::LibraryFailed, Say(QT_TRANSLATE_NOOP("waypatch", "%1 不存在"), path));
    // The download stops at the entry's size, so a longer file was not written here; a shorter
    // one ended early.
    if (info.size() > entry.size) {
        refuse(Refusal::LongerThanSize);
        check.problem.expected = QString::number(entry.size);
        check.problem.found = QString::number(info.size());
        return check;
    }
    if (info.size() != entry.size) {
        refuse(Refusal::SizeMismatch);
        check.problem.expected = QString::number(entry.size);
        check.problem.found = QString::number(info.size());
        return check;
    }
    // A feed is only ever taken with a key, so its packages are never "no key installed".
    if (keys.IsEmpty())
        return refuse(Refusal::NoKeys);
    PackageSnapshot snapshot;
    QString reason;
    // The hash, the header and the signature verdict used below come from this one snapshot, so
    // they describe the same bytes.
    const PackageError error = TakeSnapshot(path, keys, snapshot, &reason);
    if (error == PackageError::CannotOpen)
        return refuse(Refusal::LibraryFailed, Words::Plain(reason));
    // The hash first: a file that is not the vendor's says so plainly, whatever else is wrong.
    if (error == PackageError::None || error == PackageError::Untrusted) {
        const QByteArray sha256 = snapshot.sha256.toHex();
        // toHex() gives lowercase digits and the comparison is exact, so entry.sha256 has to be
        // lowercase hex to match.
        if (sha256 != entry.sha256) {
            refuse(Refusal::HashMismatch);
            check.problem.expected = QString::fromLatin1(entry.sha256);
            check.problem.found = QString::fromLatin1(sha256);
            return check;
        }
    }
    // With these errors the file is hashed anew instead of using the snapshot's hash. If it cannot
    // be read, or its hash does match the entry, the refusal is NotAPackage.
    if (error == PackageError::TooSmall || error == PackageError::Damaged) {
        QFile file(path);
        QCryptographicHash hash(QCryptographicHash::Sha256);
        if (file.open(QIODevice::ReadOnly) && hash.addData(&file) && hash.result().toHex() != entry.sha256) {
            refuse(Refusal::HashMismatch);
            check.problem.expected = QString::fromLatin1(entry.sha256);
            check.problem.found = QString::fromLatin1(hash.result().toHex());
            return check;
        }
        return refuse(Refusal::NotAPackage, error == PackageError::TooSmall
                                                ? Say(QT_TRANSLATE_NOOP("waypatch", "比文件头还短"))
                                                : Say(QT_TRANSLATE_NOOP("waypatch", "文件头不可能正确")));
    }
    // Either the error or the verdict alone is enough to refuse.
    if (error == PackageError::Untrusted || !snapshot.trust.Verified()) {
        refuse(Refusal::PackageSignature);
        check.problem.trust = snapshot.trust;
        return check;
    }
    const QString version = DecodeGbk(VersionText(snapshot.header.version.data(), 4));
    if (version != entry.version) {
        refuse(Refusal::VersionMismatch);
        check.problem.expected = entry.version;
        check.problem.found = version;
        return check;
    }
    VerifiedPackage package;
    package.m_path = info.absoluteFilePath();
    package.m_signaturePath = package.m_path + QLatin1String(kSignatureSuffix);
    package.m_entry = entry;
    package.m_trust = snapshot.trust;
    // Set only here, so a package is present only while the problem is still None.
    check.package = std::move(package);
    return check;
}

} // namespace waypatch::update
