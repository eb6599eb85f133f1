// SPDX-License-Identifier: Apache-2.0
#pragma once
// Packages signed as a vendor signs them: key pairs made and files signed with the `minisign`
// tool itself, and the packages each refusal of the signature check needs.

#include "package/Trust.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QTemporaryDir>

// A key pair made with `minisign -G` (no password), in a folder of its own.
class SigningKey {
public:
    explicit SigningKey(const QString& name = QStringLiteral("vendor"));

    // minisign is there and made the pair.
    bool IsValid() const { return m_valid; }
    const QString& Name() const { return m_name; }
    // A folder holding only this key's NAME.pub, as a distributor installs it.
    QString KeysFolder() const { return m_dir.filePath(QStringLiteral("keys")); }
    QString PublicKeyFile() const;
    // The secret key (no password), for handing to a tool that signs with it.
    QString SecretKeyFile() const { return m_dir.filePath(QStringLiteral("secret.key")); }
    // Writes FILE.minisig: minisign's default signature, or with `legacy` its -l one over the file
    // itself; with the trusted comment given, or minisign's own.
    bool Sign(const QString& file, const QString& trustedComment = {}, bool legacy = false) const;

private:
    QString m_name;
    QTemporaryDir m_dir;
    bool m_valid = false;
};

// Sets WAYPATCH_KEYS for the life of the object, and puts back what was there before.
class KeysVariable {
public:
    explicit KeysVariable(const QString& folder);
    ~KeysVariable();
    KeysVariable(const KeysVariable&) = delete;
    KeysVariable& operator=(const KeysVariable&) = delete;

private:
    QByteArray m_old;
    bool m_wasSet;
};

struct RefusedPackage {
    const char* name;
    QString path;
    waypatch::TrustVerdict verdict;
};

// In `folder`, one copy of `bytes` for each way the check refuses a package while `trusted` is
// installed: unsigned, changed after signing (both kinds of signature), signed by `other`, a
// damaged signature, an empty signature file, a signature that is a folder, an edited trusted
// comment.
QList<RefusedPackage> RefusedPackages(const QString& folder, const QByteArray& bytes, const SigningKey& trusted,
                                      const SigningKey& other);
