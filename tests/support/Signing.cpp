// SPDX-License-Identifier: Apache-2.0
#include "Signing.h"

#include "PackageFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

namespace {

bool RunMinisign(const QStringList& arguments) {
    QProcess minisign;
    minisign.setProgram(QStringLiteral("minisign"));
    minisign.setArguments(arguments);
    minisign.setStandardInputFile(QProcess::nullDevice());
    minisign.start();
    return minisign.waitForFinished(30000) && minisign.exitStatus() == QProcess::NormalExit && minisign.exitCode() == 0;
}

QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

SigningKey::SigningKey(const QString& name) : m_name(name) {
    m_valid = QDir(m_dir.path()).mkdir(QStringLiteral("keys")) &&
              RunMinisign({QStringLiteral("-G"), QStringLiteral("-W"), QStringLiteral("-p"), PublicKeyFile(),
                           QStringLiteral("-s"), m_dir.filePath(QStringLiteral("secret.key"))});
}

QString SigningKey::PublicKeyFile() const {
    return KeysFolder() + QLatin1Char('/') + m_name + QStringLiteral(".pub");
}

bool SigningKey::Sign(const QString& file, const QString& trustedComment, bool legacy) const {
    QStringList arguments{QStringLiteral("-S"), QStringLiteral("-s"), m_dir.filePath(QStringLiteral("secret.key")),
                          QStringLiteral("-m"), file};
    if (!trustedComment.isEmpty())
        arguments << QStringLiteral("-t") << trustedComment;
    if (legacy)
        arguments << QStringLiteral("-l");
    return RunMinisign(arguments);
}

KeysVariable::KeysVariable(const QString& folder)
    : m_old(qgetenv("WAYPATCH_KEYS")), m_wasSet(qEnvironmentVariableIsSet("WAYPATCH_KEYS")) {
    qputenv("WAYPATCH_KEYS", QDir::toNativeSeparators(folder).toLocal8Bit());
}

KeysVariable::~KeysVariable() {
    if (m_wasSet)
        qputenv("WAYPATCH_KEYS", m_old);
    else
        qunsetenv("WAYPATCH_KEYS");
}

QList<RefusedPackage> RefusedPackages(const QString& folder, const QByteArray& bytes, const SigningKey& trusted,
                                      const SigningKey& other) {
    using waypatch::TrustVerdict;
    const auto write = [&](const char* name) {
        const QString path = QDir(folder).filePath(QString::fromLatin1(name) + QStringLiteral(".dat"));
        WriteFile(path, bytes);
        return path;
    };
    QByteArray changed = bytes;
    changed[changed.size() - 1] = char(changed.back() ^ 0x01);

    QList<RefusedPackage> cases;
    cases.append({"unsigned", write("unsigned"), TrustVerdict::Unsigned});

    for (const bool legacy : {false, true}) {
        const QString path = write(legacy ? "changed-legacy" : "changed");
        trusted.Sign(path, {}, legacy);
        WriteFile(path, changed);
        cases.append(
            {legacy ? "changed after a legacy signature" : "changed after signing", path, TrustVerdict::FileChanged});
    }

    const QString foreign = write("other-key");
    other.Sign(foreign);
    cases.append({"signed with another key", foreign, TrustVerdict::UnknownKey});

    const QString damaged = write("damaged");
    trusted.Sign(damaged);
    const QByteArray signature = ReadAll(damaged + QStringLiteral(".minisig"));
    WriteFile(damaged + QStringLiteral(".minisig"), signature.left(signature.size() / 2));
    cases.append({"damaged signature", damaged, TrustVerdict::UnreadableSignature});

    // An empty file is no signature at all; with a key installed that is no less a refusal than a
    // missing one.
    const QString empty = write("empty-signature");
    WriteFile(empty + QStringLiteral(".minisig"), QByteArray());
    cases.append({"empty signature", empty, TrustVerdict::UnreadableSignature});

    const QString folderSignature = write("folder-signature");
    QDir(folder).mkdir(QFileInfo(folderSignature).fileName() + QStringLiteral(".minisig"));
    cases.append({"signature that cannot be read", folderSignature, TrustVerdict::UnreadableSignature});

    const QString edited = write("edited-comment");
    trusted.Sign(edited, QStringLiteral("V200 for the M1"));
    QByteArray text = ReadAll(edited + QStringLiteral(".minisig"));
    text.replace("V200 for the M1", "V200 for the M2");
    WriteFile(edited + QStringLiteral(".minisig"), text);
    cases.append({"edited trusted comment", edited, TrustVerdict::CommentChanged});
    return cases;
}
