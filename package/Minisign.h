// SPDX-License-Identifier: Apache-2.0
#pragma once
// minisign's public keys and signatures: reading their files and checking a signature. Vendors
// sign packages with the standard `minisign` tool; nothing here signs.
//
// A signature file has four lines: an untrusted comment, the signature (two bytes naming its kind,
// the signer's 8-byte key id, 64 bytes of Ed25519), the trusted comment, and the global signature
// over the signature and the trusted comment. "ED" signs the file's BLAKE2b-512, "Ed" (minisign -l)
// the file itself. Both files are untrusted input.

#include <QByteArray>
#include <QByteArrayView>

#include <array>
#include <cstdint>
#include <optional>

namespace waypatch::minisign {

inline constexpr int kKeyIdSize = 8;
inline constexpr int kPublicKeySize = 32;
inline constexpr int kSignatureSize = 64;

using KeyId = std::array<std::uint8_t, kKeyIdSize>;
using KeyBytes = std::array<std::uint8_t, kPublicKeySize>;
using SignatureBytes = std::array<std::uint8_t, kSignatureSize>;

struct PublicKey {
    KeyId keyId{};
    KeyBytes key{};
};

enum class Algorithm {
    Prehashed, // "ED": over the file's BLAKE2b-512, minisign's default
    Legacy,    // "Ed": over the whole file
};

struct Signature {
    Algorithm algorithm = Algorithm::Prehashed;
    KeyId keyId{};
    SignatureBytes signature{};
    QByteArray trustedComment; // the text after "trusted comment: ", as signed
    SignatureBytes globalSignature{};
};

// A public key file ("untrusted comment: …" and the key's line), or the key's line alone. Nothing
// when it is anything else.
std::optional<PublicKey> ParsePublicKey(QByteArrayView text);
// A signature file. Nothing when a line is missing, malformed, of another kind or length, or when
// the text is not one.
std::optional<Signature> ParseSignature(QByteArrayView text);

// The key id as minisign prints it: the id read as a little-endian number, in upper-case
// hexadecimal without leading zeros (up to 16 digits).
QByteArray KeyIdText(const KeyId& id);

// What checking a signature found; only Valid lets a package be used.
enum class Check {
    Valid,
    OtherKey,        // made with another key (key ids differ)
    FileMismatch,    // the signature does not match the file
    CommentMismatch, // the signature matches, the trusted comment was changed
};

// `message` is what the signature covers: the file's BLAKE2b-512 (Prehashed) or the whole file
// (Legacy). The key id first, then the signature, then the global signature, as minisign does.
Check Verify(const PublicKey& key, const Signature& signature, QByteArrayView message);

// The longest message Ed25519Verify takes. libgcrypt 1.10 holds the message in an S-expression,
// whose parts are at most 64 KiB long with everything around them; a longer one aborts the
// process. A prehashed signature's message is 64 bytes, a global one's 64 plus the trusted comment
// (the signature file is at most 64 KiB); only a legacy signature over a large file is longer.
constexpr qsizetype kMaxMessage = 64000;

// Ed25519 (RFC 8032) through libgcrypt; false for a message longer than kMaxMessage.
bool Ed25519Verify(const KeyBytes& key, QByteArrayView message, const SignatureBytes& signature);

} // namespace waypatch::minisign
