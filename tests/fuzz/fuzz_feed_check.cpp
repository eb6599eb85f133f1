// SPDX-License-Identifier: Apache-2.0
// The feed's verifier on its own: any public key, signature and feed.json. It may not crash, and
// it calls a feed verified only when minisign's check of that key, signature and text, made here
// apart from it, says valid, and the text is a format 1 list within its dates whose sequence is
// not below the one accepted before. A verified text one byte longer must not verify.

#include "FuzzSupport.h"
#include "package/Minisign.h"
#include "update/Feed.h"
#include "update/Verify.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace waypatch;
using namespace waypatch::update;

namespace {

const QDateTime kNow = QDateTime(QDate(2027, 1, 1), QTime(0, 0), Qt::UTC);

// The key of the input installed as the one trusted key.
TrustedKeys Install(const QByteArray& keyText) {
    static QTemporaryDir dir;
    QFile file(QDir(dir.path()).filePath(QStringLiteral("vendor.pub")));
    FUZZ_CHECK(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(keyText);
    file.close();
    return TrustedKeys::Load({dir.path()});
}

bool SignatureHolds(const QByteArray& keyText, const QByteArray& signatureText, const QByteArray& json) {
    const auto key = minisign::ParsePublicKey(keyText);
    const auto signature = minisign::ParseSignature(signatureText);
    if (!key || !signature)
        return false;
    const QByteArray message = signature->algorithm == minisign::Algorithm::Legacy
                                   ? json
                                   : QCryptographicHash::hash(json, QCryptographicHash::Blake2b_512);
    return minisign::Verify(*key, *signature, message) == minisign::Check::Valid;
}

} // namespace

// The input is the key file, a zero byte, the signature file, a zero byte, feed.json.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    const QList<QByteArray> parts = input.split('\0');
    const QByteArray keyText = parts.value(0);
    const QByteArray signatureText = parts.value(1);
    const QByteArray json = parts.mid(2).join('\0');
    const TrustedKeys keys = Install(keyText);

    // The seeds' key has accepted sequence 40 before.
    AcceptedSequences accepted;
    if (const auto key = minisign::ParsePublicKey(keyText))
        accepted.insert(minisign::KeyIdText(key->keyId), 40);
    const FeedCheck check = FeedCheck::Verify(json, signatureText, keys, accepted, kNow);
    FUZZ_CHECK(check.feed.has_value() == check.problem.Ok());
    if (!check.feed)
        return 0;
    FUZZ_CHECK(json.size() <= kMaxFeedBytes && signatureText.size() <= kMaxSignatureBytes);
    FUZZ_CHECK(SignatureHolds(keyText, signatureText, json));
    const FeedParse parse = ParseFeed(json);
    FUZZ_CHECK(parse.feed && parse.feed->format == kFeedFormat);
    FUZZ_CHECK(parse.feed->sequence >= 40);
    FUZZ_CHECK(parse.feed->expires > kNow && parse.feed->expires <= kNow.addDays(kMaxExpiresDays));
    FUZZ_CHECK(!parse.feed->packages.isEmpty());
    FUZZ_CHECK(check.feed->Json() == json);
    FUZZ_CHECK(!FeedCheck::Verify(json + ' ', signatureText, keys, accepted, kNow).feed);
    // Without any key nothing is verified, whatever the text.
    FUZZ_CHECK(FeedCheck::Verify(json, signatureText, TrustedKeys::Load({}), accepted, kNow).problem.refusal ==
               Refusal::NoKeys);
    return 0;
}
