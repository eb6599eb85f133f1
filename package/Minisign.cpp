// SPDX-License-Identifier: Apache-2.0
#include "package/Minisign.h"

#include <gcrypt.h>

#include <QList>

#include <algorithm>
#include <mutex>

namespace waypatch::minisign {

namespace {

constexpr QByteArrayView kUntrustedPrefix = "untrusted comment: ";
constexpr QByteArrayView kTrustedPrefix = "trusted comment: ";
constexpr QByteArrayView kKeyAlgorithm = "Ed";
constexpr QByteArrayView kPrehashedAlgorithm = "ED";
constexpr QByteArrayView kLegacyAlgorithm = "Ed";
constexpr int kAlgorithmSize = 2;

// Lines without their ends ("\n" or "\r\n", as an editor on Windows may leave them). Blank lines
// after the last one are no line.
QList<QByteArrayView> Lines(QByteArrayView text) {
    QList<QByteArrayView> lines;
    while (!text.isEmpty()) {
        const qsizetype end = text.indexOf('\n');
        QByteArrayView line = end < 0 ? text : text.first(end);
        text = end < 0 ? QByteArrayView() : text.sliced(end + 1);
        if (line.endsWith('\r'))
            line.chop(1);
        lines << line;
    }
    while (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// Strict base64 of exactly `size` bytes; nothing otherwise.
std::optional<QByteArray> Base64(QByteArrayView line, qsizetype size) {
    const auto decoded = QByteArray::fromBase64Encoding(line.toByteArray(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.size() != size || decoded.decoded.toBase64() != line)
        return std::nullopt;
    return decoded.decoded;
}

template <std::size_t N> std::array<std::uint8_t, N> Take(const QByteArray& bytes, qsizetype from) {
    std::array<std::uint8_t, N> out{};
    std::copy_n(reinterpret_cast<const std::uint8_t*>(bytes.constData()) + from, N, out.begin());
    return out;
}

// libgcrypt 1.10 aborts the process (mulm_25519: different sizes) on a key whose y coordinate is
// below 2^192, that is whose bytes 24 to 31 are zero but for the sign bit. No key made by minisign
// is like that but with a chance of 2^-64; a damaged key file may be.
bool KeyIsWhole(const KeyBytes& key) {
    for (int i = 24; i < kPublicKeySize - 1; ++i)
        if (key[std::size_t(i)] != 0)
            return true;
    return (key[kPublicKeySize - 1] & 0x7F) != 0;
}

void InitialiseGcrypt() {
    static std::once_flag once;
    std::call_once(once, [] {
        // Only public keys are handled: no secure memory is needed, and none is asked for.
        gcry_check_version(nullptr);
        gcry_control(GCRYCTL_DISABLE_SECMEM, 0);
        gcry_control(GCRYCTL_INITIALIZATION_FINISHED, 0);
    });
}

// Frees an S-expression when it goes out of scope.
struct Sexp {
    gcry_sexp_t value = nullptr;
    Sexp() = default;
    Sexp(const Sexp&) = delete;
    Sexp& operator=(const Sexp&) = delete;
    ~Sexp() { gcry_sexp_release(value); }
};

} // namespace

std::optional<PublicKey> ParsePublicKey(QByteArrayView text) {
    QList<QByteArrayView> lines = Lines(text);
    if (!lines.isEmpty() && lines.first().startsWith(kUntrustedPrefix))
        lines.removeFirst();
    if (lines.size() != 1)
        return std::nullopt;
    const auto bytes = Base64(lines.first(), kAlgorithmSize + kKeyIdSize + kPublicKeySize);
    if (!bytes || !bytes->startsWith(kKeyAlgorithm))
        return std::nullopt;
    PublicKey key;
    key.keyId = Take<kKeyIdSize>(*bytes, kAlgorithmSize);
    key.key = Take<kPublicKeySize>(*bytes, kAlgorithmSize + kKeyIdSize);
    return key;
}

std::optional<Signature> ParseSignature(QByteArrayView text) {
    const QList<QByteArrayView> lines = Lines(text);
    if (lines.size() != 4 || !lines[0].startsWith(kUntrustedPrefix) || !lines[2].startsWith(kTrustedPrefix))
        return std::nullopt;
    const auto bytes = Base64(lines[1], kAlgorithmSize + kKeyIdSize + kSignatureSize);
    const auto global = Base64(lines[3], kSignatureSize);
    if (!bytes || !global)
        return std::nullopt;
    Signature signature;
    if (bytes->startsWith(kPrehashedAlgorithm))
        signature.algorithm = Algorithm::Prehashed;
    else if (bytes->startsWith(kLegacyAlgorithm))
        signature.algorithm = Algorithm::Legacy;
    else
        return std::nullopt;
    signature.keyId = Take<kKeyIdSize>(*bytes, kAlgorithmSize);
    signature.signature = Take<kSignatureSize>(*bytes, kAlgorithmSize + kKeyIdSize);
    signature.trustedComment = lines[2].sliced(kTrustedPrefix.size()).toByteArray();
    signature.globalSignature = Take<kSignatureSize>(*global, 0);
    return signature;
}

QByteArray KeyIdText(const KeyId& id) {
    QByteArray reversed(reinterpret_cast<const char*>(id.data()), kKeyIdSize);
    std::reverse(reversed.begin(), reversed.end());
    QByteArray text = reversed.toHex().toUpper();
    // The tool prints the number without leading zeros (one key in sixteen has one).
    while (text.size() > 1 && text.startsWith('0'))
        text.remove(0, 1);
    return text;
}

bool Ed25519Verify(const KeyBytes& key, QByteArrayView message, const SignatureBytes& signature) {
    if (message.size() > kMaxMessage)
        return false;
    if (!KeyIsWhole(key))
        return false;
    InitialiseGcrypt();
    static const char nothing = 0; // an empty message still needs an address
    const char* messageBytes = message.isEmpty() ? &nothing : message.data();
    Sexp publicKey, signatureValue, data;
    if (gcry_sexp_build(&publicKey.value, nullptr, "(public-key (ecc (curve Ed25519) (flags eddsa) (q %b)))",
                        int(key.size()), key.data()) != 0 ||
        gcry_sexp_build(&signatureValue.value, nullptr, "(sig-val (eddsa (r %b) (s %b)))", kSignatureSize / 2,
                        signature.data(), kSignatureSize / 2, signature.data() + kSignatureSize / 2) != 0 ||
        gcry_sexp_build(&data.value, nullptr, "(data (flags eddsa) (hash-algo sha512) (value %b))", int(message.size()),
                        messageBytes) != 0)
        return false;
    return gcry_pk_verify(signatureValue.value, data.value, publicKey.value) == 0;
}

Check Verify(const PublicKey& key, const Signature& signature, QByteArrayView message) {
    if (key.keyId != signature.keyId)
        return Check::OtherKey;
    if (!Ed25519Verify(key.key, message, signature.signature))
        return Check::FileMismatch;
    QByteArray global(reinterpret_cast<const char*>(signature.signature.data()), kSignatureSize);
    global += signature.trustedComment;
    if (!Ed25519Verify(key.key, global, signature.globalSignature))
        return Check::CommentMismatch;
    return Check::Valid;
}

} // namespace waypatch::minisign
