// SPDX-License-Identifier: Apache-2.0
#pragma once
// Which packages may be sent: the trusted keys and the verdict on a package's signature.
//
// While no trusted key is installed every package is used, as it always was, and shown as of
// unverified origin. Once one is, a package is used only with a valid signature (PACKAGE.minisig)
// made by one of the installed keys; anything else is refused and says why. The verdict is a value
// that only a check can make: a PackageTrust nobody checked refuses, and only a signature that
// verified carries a key's name.

#include "package/Minisign.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace waypatch {

// A minisign public key file (*.pub) in a key folder.
struct TrustedKey {
    QString name; // the file's name without ".pub": what users see (the file's comment is anyone's)
    QString path;
    std::optional<minisign::PublicKey> key; // nothing when the file cannot be read as a key
};

// Where trusted keys are installed: the folder WAYPATCH_KEYS names, when it is set; else, on
// Windows, keys\ beside the programs and %APPDATA%\Waypatch\keys; elsewhere /etc/waypatch/keys and
// ~/.config/waypatch/keys.
QStringList KeyFolders();

class TrustedKeys {
public:
    // The *.pub files of `folders`, in name order; a folder that does not exist adds nothing. A file
    // that is not a key still counts as installed: whoever put it there wants packages checked.
    static TrustedKeys Load(const QStringList& folders);
    // The keys of KeyFolders(), read now.
    static TrustedKeys Installed() { return Load(KeyFolders()); }

    bool IsEmpty() const { return m_keys.isEmpty(); }
    const QList<TrustedKey>& Keys() const { return m_keys; }
    // The readable key with this id; nullptr when there is none.
    const TrustedKey* Find(const minisign::KeyId& id) const;

private:
    QList<TrustedKey> m_keys;
};

enum class TrustVerdict {
    Unchecked,           // no check was made: refused
    NoKeys,              // no trusted key installed: used, of unverified origin
    Verified,            // a valid signature by an installed key
    Unsigned,            // keys installed, but no PACKAGE.minisig
    UnreadableSignature, // PACKAGE.minisig cannot be read, or is no minisign signature
    UnknownKey,          // signed with a key that is not installed
    FileChanged,         // the signature does not match the file
    CommentChanged,      // the signature matches, but its trusted comment was edited
};

class PackageTrust {
public:
    PackageTrust() = default; // Unchecked

    TrustVerdict Verdict() const { return m_verdict; }
    // The package may be sent.
    bool Allows() const { return m_verdict == TrustVerdict::NoKeys || m_verdict == TrustVerdict::Verified; }
    bool Verified() const { return m_verdict == TrustVerdict::Verified; }

    // Of a verified signature: the key's name, minisign's id of it, the SHA-256 of the key (hex),
    // and the trusted comment (UTF-8, as signed).
    const QString& KeyName() const { return m_keyName; }
    const QByteArray& KeyId() const { return m_keyId; }
    const QByteArray& KeyFingerprint() const { return m_fingerprint; }
    const QString& TrustedComment() const { return m_comment; }
    // The signature file looked for; for UnknownKey the id of the key that signed; for
    // UnreadableSignature what is wrong with the file.
    const QString& SignaturePath() const { return m_signaturePath; }
    const QByteArray& SignerKeyId() const { return m_keyId; }
    const QString& Problem() const { return m_problem; }

private:
    friend class TrustCheck;
    explicit PackageTrust(TrustVerdict verdict) : m_verdict(verdict) {}

    TrustVerdict m_verdict = TrustVerdict::Unchecked;
    QString m_keyName;
    QByteArray m_keyId;
    QByteArray m_fingerprint;
    QString m_comment;
    QString m_signaturePath;
    QString m_problem;
};

// The signature check around the one reading of a package: made before the file is read (the
// signature file is read and its key looked up), finished with what the reading computed.
class TrustCheck {
public:
    // The signature of the package at `path` is PATH.minisig.
    TrustCheck(const QString& path, const TrustedKeys& keys);

    // The reading must keep the whole file: the signature is a legacy one, over the file itself.
    bool NeedsWholeFile() const;
    // The verdict, from the file's BLAKE2b-512 and, when NeedsWholeFile(), its bytes.
    PackageTrust Finish(const QByteArray& blake2b512, const QByteArray& whole) const;

    // The largest signature file read; minisign's are a few hundred bytes.
    static constexpr qint64 kMaxSignatureFile = 64 * 1024;

private:
    PackageTrust Refuse(TrustVerdict verdict, const QString& problem = {}) const;

    bool m_noKeys = false;
    QString m_signaturePath;
    std::optional<TrustVerdict> m_refusal; // known before the file is read
    QString m_problem;
    std::optional<minisign::Signature> m_signature;
    std::optional<TrustedKey> m_key; // the installed key that made the signature
};

} // namespace waypatch
