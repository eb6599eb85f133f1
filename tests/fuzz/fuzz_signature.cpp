// SPDX-License-Identifier: Apache-2.0
// Any public key file, signature file and message through the minisign reader and the check:
// neither may crash (libgcrypt included, which aborts on some keys), a signature that is read must
// read back the same from its own fields written out again, and a signature that verifies (the
// seeds' do) must not verify a message one byte longer.

#include "FuzzSupport.h"
#include "package/Minisign.h"

#include <QByteArray>
#include <QCryptographicHash>

using namespace waypatch;

namespace {

QByteArray Base64Of(QByteArrayView head, const minisign::KeyId& id, const minisign::SignatureBytes& bytes) {
    QByteArray raw = head.toByteArray();
    raw.append(reinterpret_cast<const char*>(id.data()), minisign::kKeyIdSize);
    raw.append(reinterpret_cast<const char*>(bytes.data()), minisign::kSignatureSize);
    return raw.toBase64();
}

} // namespace

// The input is the key file, a zero byte, the signature file, a zero byte, the message; missing
// parts are empty.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    const QList<QByteArray> parts = input.split('\0');
    const QByteArray keyText = parts.value(0);
    const QByteArray signatureText = parts.value(1);
    const QByteArray message = parts.mid(2).join('\0');

    const auto key = minisign::ParsePublicKey(keyText);
    const auto signature = minisign::ParseSignature(signatureText);
    if (signature) {
        FUZZ_CHECK(!signature->trustedComment.contains('\n'));
        const QByteArrayView kind = signature->algorithm == minisign::Algorithm::Prehashed ? "ED" : "Ed";
        QByteArray global =
            QByteArray(reinterpret_cast<const char*>(signature->globalSignature.data()), minisign::kSignatureSize)
                .toBase64();
        const QByteArray again = "untrusted comment: again\n" + Base64Of(kind, signature->keyId, signature->signature) +
                                 "\ntrusted comment: " + signature->trustedComment + "\n" + global + "\n";
        const auto reread = minisign::ParseSignature(again);
        FUZZ_CHECK(reread);
        FUZZ_CHECK(reread->algorithm == signature->algorithm && reread->keyId == signature->keyId &&
                   reread->signature == signature->signature && reread->trustedComment == signature->trustedComment &&
                   reread->globalSignature == signature->globalSignature);
    }
    if (key) {
        // Any key against the message, with the signature read or with the message's first bytes.
        minisign::SignatureBytes bytes{};
        std::copy_n(message.constData(), std::min<qsizetype>(message.size(), minisign::kSignatureSize),
                    reinterpret_cast<char*>(bytes.data()));
        (void)minisign::Ed25519Verify(key->key, message, bytes);
        if (signature) {
            // What the signature covers: the message's BLAKE2b-512, or the message itself.
            const auto covered = [&](const QByteArray& bytes) {
                return signature->algorithm == minisign::Algorithm::Prehashed
                           ? QCryptographicHash::hash(bytes, QCryptographicHash::Blake2b_512)
                           : bytes;
            };
            if (minisign::Verify(*key, *signature, covered(message)) == minisign::Check::Valid)
                FUZZ_CHECK(minisign::Verify(*key, *signature, covered(message + 'x')) != minisign::Check::Valid);
        }
    }
    return 0;
}
