// SPDX-License-Identifier: Apache-2.0
#include "package/Trust.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace waypatch {

namespace {
constexpr char kSignatureSuffix[] = ".minisig";
constexpr char kKeySuffix[] = ".pub";
constexpr qint64 kMaxKeyFile = 64 * 1024;
} // namespace

QStringList KeyFolders() {
    const QString given = qEnvironmentVariable("WAYPATCH_KEYS");
    if (!given.isEmpty())
        return {given};
#ifdef Q_OS_WIN
    QStringList folders;
    if (QCoreApplication::instance())
        folders << QCoreApplication::applicationDirPath() + QStringLiteral("/keys");
    const QString appData = qEnvironmentVariable("APPDATA");
    if (!appData.isEmpty())
        folders << QDir::fromNativeSeparators(appData) + QStringLiteral("/Waypatch/keys");
    return folders;
#else
    return {QStringLiteral("/etc/waypatch/keys"), QDir::homePath() + QStringLiteral("/.config/waypatch/keys")};
#endif
}

TrustedKeys TrustedKeys::Load(const QStringList& folders) {
    TrustedKeys keys;
    for (const QString& folder : folders) {
        const QFileInfoList files =
            QDir(folder).entryInfoList({QStringLiteral("*") + QLatin1String(kKeySuffix)}, QDir::Files, QDir::Name);
        for (const QFileInfo& file : files) {
            TrustedKey key;
            key.name = file.fileName().chopped(int(qstrlen(kKeySuffix)));
            key.path = file.absoluteFilePath();
            QFile in(key.path);
            if (in.open(QIODevice::ReadOnly) && in.size() <= kMaxKeyFile)
                key.key = minisign::ParsePublicKey(in.readAll());
            keys.m_keys << key;
        }
    }
    return keys;
}

const TrustedKey* TrustedKeys::Find(const minisign::KeyId& id) const {
    for (const TrustedKey& key : m_keys)
        if (key.key && key.key->keyId == id)
            return &key;
    return nullptr;
}

TrustCheck::TrustCheck(const QString& path, const TrustedKeys& keys)
    : m_noKeys(keys.IsEmpty()), m_signaturePath(QFileInfo(path).absoluteFilePath() + QLatin1String(kSignatureSuffix)) {
    if (m_noKeys)
        return;
    QFile file(m_signaturePath);
    if (!file.exists()) {
        m_refusal = TrustVerdict::Unsigned;
        return;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        m_refusal = TrustVerdict::UnreadableSignature;
        m_problem = file.errorString();
        return;
    }
    const QByteArray text = file.read(kMaxSignatureFile + 1);
    if (file.error() != QFileDevice::NoError) {
        m_refusal = TrustVerdict::UnreadableSignature;
        m_problem = file.errorString();
        return;
    }
    m_signature = text.size() <= kMaxSignatureFile ? minisign::ParseSignature(text) : std::nullopt;
    if (!m_signature) {
        m_refusal = TrustVerdict::UnreadableSignature;
        m_problem = QStringLiteral("not a minisign signature");
        return;
    }
    if (const TrustedKey* key = keys.Find(m_signature->keyId))
        m_key = *key;
    else
        m_refusal = TrustVerdict::UnknownKey;
}

bool TrustCheck::NeedsWholeFile() const {
    return !m_refusal && m_signature && m_signature->algorithm == minisign::Algorithm::Legacy;
}

PackageTrust TrustCheck::Refuse(TrustVerdict verdict, const QString& problem) const {
    PackageTrust trust(verdict);
    trust.m_signaturePath = m_signaturePath;
    trust.m_problem = problem;
    if (m_signature)
        trust.m_keyId = minisign::KeyIdText(m_signature->keyId);
    return trust;
}

PackageTrust TrustCheck::Finish(const QByteArray& blake2b512, const QByteArray& whole) const {
    if (m_noKeys)
        return PackageTrust(TrustVerdict::NoKeys);
    if (m_refusal)
        return Refuse(*m_refusal, m_problem);
    if (!m_signature || !m_key || !m_key->key)
        return Refuse(TrustVerdict::UnreadableSignature); // cannot happen: the constructor refused
    const bool legacy = m_signature->algorithm == minisign::Algorithm::Legacy;
    if (legacy && whole.size() > minisign::kMaxMessage)
        return Refuse(TrustVerdict::UnreadableSignature,
                      QStringLiteral("a legacy signature (minisign -l) can be checked on packages of at most %1 "
                                     "bytes; sign it with minisign's default")
                          .arg(minisign::kMaxMessage));
    switch (minisign::Verify(*m_key->key, *m_signature, legacy ? whole : blake2b512)) {
    case minisign::Check::Valid:
        break;
    case minisign::Check::OtherKey:
        return Refuse(TrustVerdict::UnknownKey);
    case minisign::Check::FileMismatch:
        return Refuse(TrustVerdict::FileChanged);
    case minisign::Check::CommentMismatch:
        return Refuse(TrustVerdict::CommentChanged);
    }
    PackageTrust trust(TrustVerdict::Verified);
    trust.m_signaturePath = m_signaturePath;
    trust.m_keyName = m_key->name;
    trust.m_keyId = minisign::KeyIdText(m_key->key->keyId);
    trust.m_fingerprint = QCryptographicHash::hash(QByteArrayView(reinterpret_cast<const char*>(m_key->key->key.data()),
                                                                  minisign::kPublicKeySize),
                                                   QCryptographicHash::Sha256)
                              .toHex();
    trust.m_comment = QString::fromUtf8(m_signature->trustedComment);
    return trust;
}

} // namespace waypatch
