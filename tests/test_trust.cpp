// SPDX-License-Identifier: Apache-2.0
// Signatures in minisign's format and the verdict on a package: files made by the minisign tool
// itself, every refusal, and the engine refusing before a port is opened.

#include "PackageFile.h"
#include "Rig.h"
#include "Signing.h"
#include "package/Minisign.h"
#include "package/Package.h"
#include "package/Trust.h"
#include "upgrade/Texts.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace waypatch;

namespace {

// A file that cannot be opened comes back as an empty array, the same as an empty file, so a
// missing signature or key file only shows up later, as a failed parse.
QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray Hex(const char* text) {
    return QByteArray::fromHex(text);
}

// Copies exactly N bytes without looking at the length, so the input must hold at least N: a
// 32-byte key needs 64 hex digits. Bytes beyond N are dropped silently.
template <std::size_t N> std::array<std::uint8_t, N> Bytes(const QByteArray& bytes) {
    std::array<std::uint8_t, N> out{};
    std::copy_n(reinterpret_cast<const std::uint8_t*>(bytes.constData()), N, out.begin());
    return out;
}

// A package, signed with `key` in the folder's name `name`.
QString SignedPackage(const QTemporaryDir& dir, const SigningKey& key, const char* name, const QString& comment = {},
                      bool legacy = false) {
    // The signature ends up beside the package, at this path plus ".minisig", which is where the
    // tests read it. Each signing in one folder therefore needs its own name to keep an earlier
    // signature.
    const QString path = dir.filePath(QString::fromLatin1(name));
    // The tests compare the sections they read back with these two sizes, 300 for the program and
    // 700 for the GPS part, so a change here has to be made there as well.
    WriteFile(path, MakePackage(300, 700));
    // EXPECT and not ASSERT, because gtest's ASSERT macros return without a value and do not
    // compile in a function that returns one. A failed signing is recorded and the path is still
    // returned.
    EXPECT_TRUE(key.Sign(path, comment, legacy));
    return path;
}

} // namespace

// RFC 8032, 7.1, test 1 (the empty message) and test 2: the Ed25519 underneath, without minisign.
TEST(Ed25519, VerifiesTheRfcVectorsAndNothingElse) {
    const auto key1 = Bytes<32>(Hex("d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a"));
    const auto sig1 = Bytes<64>(Hex("e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc6"
                                    "1e39701cf9b46bd25bf5f0595bbe24655141438e7a100b"));
    const auto key2 = Bytes<32>(Hex("3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c"));
    const auto sig2 = Bytes<64>(Hex("92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da085ac1e43e15996e45"
                                    "8f3613d0f11d8c387b2eaeb4302aeeb00d291612bb0c00"));
    // Both vectors must pass first; otherwise the refusals below could come from a verifier that
    // refuses everything.
    EXPECT_TRUE(minisign::Ed25519Verify(key1, QByteArrayView(), sig1));
    EXPECT_TRUE(minisign::Ed25519Verify(key2, Hex("72"), sig2));

    EXPECT_FALSE(minisign::Ed25519Verify(key1, Hex("00"), sig1)); // another message
    EXPECT_FALSE(minisign::Ed25519Verify(key2, Hex("72"), sig1)); // another signature
    EXPECT_FALSE(minisign::Ed25519Verify(key1, QByteArrayView(), sig2));
    // One flipped bit, 0x45 to 0x41 in byte 40, lies in the second half of the signature. The
    // first 32 bytes stay right, so a check that looked only at those would wrongly accept it.
    auto bent = sig2;
    bent[40] ^= 0x04;
    EXPECT_FALSE(minisign::Ed25519Verify(key2, Hex("72"), bent));
    EXPECT_FALSE(minisign::Ed25519Verify({}, QByteArrayView(), {})); // all zeros is no signature
}

// The tool's own form: a little-endian number without leading zeros. A key made for a test has a
// leading zero only one time in sixteen, so the forms are fixed here.
TEST(Minisign, KeyIdsReadAsTheToolPrintsThem) {
    // The last byte of the array gives the first digits: 0x15 at the end prints as the leading
    // "15", and 0xD7 at the start as the closing "D7". With 0x05 at the end only one zero goes,
    // leaving 15 digits, and an id of all zeros still prints a single "0".
    const struct {
        minisign::KeyId id;
        const char* text;
    } cases[] = {
        {{0xD7, 0x96, 0xC1, 0x8E, 0x2D, 0x3D, 0x57, 0x15}, "15573D2D8EC196D7"},
        {{0xD7, 0x96, 0xC1, 0x8E, 0x2D, 0x3D, 0x57, 0x05}, "5573D2D8EC196D7"}, // a key seen in CI
        {{0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}, "1"},
        {{0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}, "0"},
        {{0xEF, 0xCD, 0xAB, 0x89, 0x67, 0x45, 0x23, 0xA1}, "A123456789ABCDEF"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(minisign::KeyIdText(c.id), QByteArray(c.text)) << c.text;
}

TEST(Minisign, ReadsTheToolsKeysAndBothKindsOfSignature) {
    const SigningKey key;
    // Without the tool the test fails here instead of being skipped, so a machine that lacks it
    // cannot report success.
    ASSERT_TRUE(key.IsValid()) << "minisign is needed (scripts/setup.sh installs it)";
    QTemporaryDir dir;
    const QByteArray publicText = ReadAll(key.PublicKeyFile());
    const auto publicKey = minisign::ParsePublicKey(publicText);
    ASSERT_TRUE(publicKey);
    // The id the tool writes into the key file's comment is the one we show.
    EXPECT_TRUE(
        publicText.startsWith("untrusted comment: minisign public key " + minisign::KeyIdText(publicKey->keyId) + "\n"))
        << publicText.toStdString();
    // The key's line alone is a key too.
    EXPECT_TRUE(minisign::ParsePublicKey(publicText.split('\n').value(1)));

    // The two kinds differ in what is signed, so each gets its own file name and its own expected
    // algorithm, while the key id and trusted comment must read the same for both.
    for (const bool legacy : {false, true}) {
        SCOPED_TRACE(legacy ? "legacy" : "prehashed");
        const QString path =
            SignedPackage(dir, key, legacy ? "l.dat" : "p.dat", QStringLiteral("V200 for the M1"), legacy);
        const auto signature = minisign::ParseSignature(ReadAll(path + ".minisig"));
        ASSERT_TRUE(signature);
        EXPECT_EQ(signature->algorithm, legacy ? minisign::Algorithm::Legacy : minisign::Algorithm::Prehashed);
        EXPECT_EQ(signature->keyId, publicKey->keyId);
        EXPECT_EQ(signature->trustedComment, "V200 for the M1");
        const QByteArray file = ReadAll(path);
        // Verify takes the message as it is given, so the caller has to prepare it by kind: the
        // file's own bytes for a legacy signature, the 64-byte BLAKE2b-512 digest of the file for
        // a prehashed one.
        const QByteArray message = legacy ? file : QCryptographicHash::hash(file, QCryptographicHash::Blake2b_512);
        EXPECT_EQ(minisign::Verify(*publicKey, *signature, message), minisign::Check::Valid);
        // The other kind's message never verifies.
        const QByteArray wrong = legacy ? QCryptographicHash::hash(file, QCryptographicHash::Blake2b_512) : file;
        // The key id still matches here, so the result has to be a mismatch of the file and not a
        // complaint about the key.
        EXPECT_EQ(minisign::Verify(*publicKey, *signature, wrong), minisign::Check::FileMismatch);
    }
}

TEST(Minisign, RefusesFilesThatAreNotExactlyOne) {
    const SigningKey key;
    ASSERT_TRUE(key.IsValid());
    QTemporaryDir dir;
    const QString path = SignedPackage(dir, key, "p.dat", QStringLiteral("ok"));
    const QByteArray good = ReadAll(path + ".minisig");
    const QList<QByteArray> lines = good.split('\n'); // four lines and the empty rest
    ASSERT_GE(lines.size(), 4);
    // Works on a copy, so each case differs from the good file in one line only. The index is not
    // checked; the size assertion above is what makes 0 to 3 valid.
    const auto with = [&](int index, const QByteArray& line) {
        QList<QByteArray> changed = lines;
        changed[index] = line;
        return changed.join('\n');
    };
    // The decoded line starts with a two-byte algorithm mark, followed by the key id and the
    // signature. Changing only the second byte keeps the length right, so the refusal has to come
    // from the mark.
    QByteArray otherKind = QByteArray::fromBase64(lines[1]);
    otherKind[1] = 'X';

    // The unchanged text must parse, or the refusals in the table would prove nothing about the
    // single change each one makes.
    ASSERT_TRUE(minisign::ParseSignature(good));
    // Line ends from an editor on Windows are still the same signature.
    QByteArray crlf = good;
    crlf.replace("\n", "\r\n");
    EXPECT_TRUE(minisign::ParseSignature(crlf));

    // Several cases need strict base64. Qt's default decoding skips characters outside the
    // alphabet, so "!" or extra padding could slip through. The short signature is valid base64:
    // 74 bytes and 73 bytes both encode to 100 characters, so only the decoded length tells them
    // apart.
    const struct {
        const char* name;
        QByteArray text;
    } bad[] = {
        {"empty", ""},
        {"the comment alone", lines[0]},
        {"three lines", lines.mid(0, 3).join('\n')},
        {"a fifth line", good + "extra\n"},
        {"no untrusted comment", with(0, "comment: x")},
        {"no trusted comment", with(2, "comment: ok")},
        {"signature not base64", with(1, "!" + lines[1].mid(1))},
        {"signature one byte short", with(1, QByteArray::fromBase64(lines[1]).chopped(1).toBase64())},
        {"signature padded twice", with(1, lines[1] + "==")},
        {"another kind of signature", with(1, otherKind.toBase64())},
        {"global signature short", with(3, lines[3].left(40))},
        {"a public key instead", ReadAll(key.PublicKeyFile())},
    };
    for (const auto& c : bad) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(minisign::ParseSignature(c.text));
    }
    // The parsers must not accept each other's files: a signature file is refused as a key here,
    // as the key file was refused as a signature in the table.
    EXPECT_FALSE(minisign::ParsePublicKey(""));
    EXPECT_FALSE(minisign::ParsePublicKey(good));
}

TEST(Trust, VerifiesBothKindsAndNamesTheKey) {
    const SigningKey key(QStringLiteral("星辰电子"));
    ASSERT_TRUE(key.IsValid());
    QTemporaryDir dir;
    // Load takes a list of folders. Exactly one key is expected, so the name, id and fingerprint
    // checked below can only belong to it.
    const TrustedKeys keys = TrustedKeys::Load({key.KeysFolder()});
    ASSERT_EQ(keys.Keys().size(), 1);
    const auto publicKey = minisign::ParsePublicKey(ReadAll(key.PublicKeyFile()));
    ASSERT_TRUE(publicKey);
    // The fingerprint is the SHA-256 of the 32 raw key bytes alone, without the key id or
    // algorithm mark, written as 64 lowercase hex digits.
    const QByteArray fingerprint =
        QCryptographicHash::hash(QByteArray(reinterpret_cast<const char*>(publicKey->key.data()), 32),
                                 QCryptographicHash::Sha256)
            .toHex();

    for (const bool legacy : {false, true}) {
        SCOPED_TRACE(legacy ? "legacy" : "prehashed");
        const QString path = SignedPackage(dir, key, legacy ? "l.dat" : "p.dat", QStringLiteral("V200 已测试"), legacy);
        PackageSnapshot snapshot;
        ASSERT_EQ(TakeSnapshot(path, keys, snapshot), PackageError::None);
        const PackageTrust& trust = snapshot.trust;
        EXPECT_EQ(trust.Verdict(), TrustVerdict::Verified);
        EXPECT_TRUE(trust.Allows());
        EXPECT_EQ(trust.KeyName(), QStringLiteral("星辰电子"));
        EXPECT_EQ(trust.TrustedComment(), QStringLiteral("V200 已测试"));
        EXPECT_EQ(trust.KeyId(), minisign::KeyIdText(publicKey->keyId));
        EXPECT_EQ(trust.KeyFingerprint(), fingerprint);
        // The sections were read on the way.
        EXPECT_EQ(snapshot.program, Pattern(300, 1));
        EXPECT_EQ(snapshot.gps, Pattern(700, 2));
    }
}

// A package is read in pieces of 64 KiB; the signature covers all of them. A package of 206 KB
// verifies, and one whose bytes past the first piece are not those that were signed is refused.
TEST(Trust, TheSignatureCoversEveryByteOfAPackageLargerThanOneRead) {
    const SigningKey key;
    ASSERT_TRUE(key.IsValid());
    QTemporaryDir dir;
    const TrustedKeys keys = TrustedKeys::Load({key.KeysFolder()});
    // With 20 bytes around the two sections this makes 300 + 210944 + 20 = 211264 bytes, which
    // takes four reads of 65536.
    const QByteArray package = MakePackage(300, 206 * 1024);
    constexpr qsizetype kOneRead = 64 * 1024;
    QByteArray changed = package;
    // The write detaches this copy, so `package` keeps its bytes. The changed offset is 65536 +
    // 1000 = 66536, so the first read is identical in both, and a check of that piece alone would
    // pass.
    changed[kOneRead + 1000] = char(changed[kOneRead + 1000] ^ 0x01);
    const struct {
        const char* name;
        QByteArray signedBytes; // what the signature was made over
        QByteArray fileBytes;   // what the file holds when it is checked
        bool legacy;
        TrustVerdict verdict;
    } cases[] = {
        {"the whole file signed", package, package, false, TrustVerdict::Verified},
        {"a byte changed past the first read", package, changed, false, TrustVerdict::FileChanged},
        {"signed when only the first read was written", package.left(kOneRead), package, false,
         TrustVerdict::FileChanged},
        {"the rest cut off after signing", package, package.left(kOneRead + 20), false, TrustVerdict::FileChanged},
        // libgcrypt takes a legacy signature's message whole, and aborts on one this long: refused.
        {"a legacy signature over the large file", package, package, true, TrustVerdict::UnreadableSignature},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new name for each case, so no signature left by an earlier one can be picked up.
        const QString path = dir.filePath(QStringLiteral("large-%1.dat").arg(++n));
        ASSERT_TRUE(WriteFile(path, c.signedBytes));
        ASSERT_TRUE(key.Sign(path, {}, c.legacy));
        // The order matters: the signature is made over signedBytes, and only then does the file
        // get the bytes to be checked. Signing after this write would make every signature fit its
        // file.
        ASSERT_TRUE(WriteFile(path, c.fileBytes));
        PackageSnapshot snapshot;
        const PackageError error = TakeSnapshot(path, keys, snapshot);
        EXPECT_EQ(snapshot.trust.Verdict(), c.verdict) << snapshot.trust.Problem().toStdString();
        if (c.verdict == TrustVerdict::Verified) {
            EXPECT_EQ(error, PackageError::None);
            EXPECT_EQ(snapshot.gps, Pattern(206 * 1024, 2));
        } else {
            // A refusal must also leave the section empty, so a caller that overlooks the error
            // has no data to send.
            EXPECT_EQ(error, PackageError::Untrusted);
            EXPECT_TRUE(snapshot.gps.isEmpty());
        }
        if (c.legacy)
            EXPECT_TRUE(snapshot.trust.Problem().contains("minisign's default"))
                << snapshot.trust.Problem().toStdString();
    }
    // The largest legacy one that can be checked is.
    const QString most = dir.filePath(QStringLiteral("most.dat"));
    // 300 for the program, 20 around the sections and the rest for GPS data add up to exactly
    // kMaxMessage. The limit is inclusive: a legacy message of that very size must still verify.
    ASSERT_TRUE(WriteFile(most, MakePackage(300, minisign::kMaxMessage - 300 - 20)));
    ASSERT_EQ(QFileInfo(most).size(), minisign::kMaxMessage);
    ASSERT_TRUE(key.Sign(most, {}, true));
    PackageSnapshot snapshot;
    EXPECT_EQ(TakeSnapshot(most, keys, snapshot), PackageError::None);
    EXPECT_TRUE(snapshot.trust.Verified());
}

TEST(Trust, RefusesEachCaseOnceAKeyIsInstalledAndNoneWithout) {
    const SigningKey trusted, other(QStringLiteral("other"));
    ASSERT_TRUE(trusted.IsValid() && other.IsValid());
    QTemporaryDir dir;
    const QByteArray package = MakePackage(300, 700);
    const TrustedKeys keys = TrustedKeys::Load({trusted.KeysFolder()});
    // A folder that does not exist is no error; it simply adds no keys, which gives the empty set
    // for the second half of the loop.
    const TrustedKeys none = TrustedKeys::Load({dir.filePath(QStringLiteral("no such folder"))});
    ASSERT_TRUE(none.IsEmpty());
    // Only the first key is in `keys`; `other` stands for a signer who is not installed. Each
    // entry brings its own path and the verdict expected for it.
    for (const RefusedPackage& c : RefusedPackages(dir.path(), package, trusted, other)) {
        SCOPED_TRACE(c.name);
        PackageSnapshot snapshot;
        ASSERT_EQ(TakeSnapshot(c.path, keys, snapshot), PackageError::Untrusted);
        EXPECT_EQ(snapshot.trust.Verdict(), c.verdict);
        EXPECT_FALSE(snapshot.trust.Allows());
        EXPECT_TRUE(snapshot.trust.KeyName().isEmpty());
        EXPECT_TRUE(snapshot.program.isEmpty() && snapshot.gps.isEmpty()); // nothing that could be sent
        // The digest of the file is filled in even on a refusal, unlike the sections and the key
        // name.
        EXPECT_EQ(snapshot.sha256, QCryptographicHash::hash(ReadAll(c.path), QCryptographicHash::Sha256));

        // Without a key, as before: used, of unverified origin.
        PackageSnapshot unchecked;
        // The same file reads without error here, so the refusal above came from the trust check
        // and not from a damaged package.
        ASSERT_EQ(TakeSnapshot(c.path, none, unchecked), PackageError::None);
        EXPECT_EQ(unchecked.trust.Verdict(), TrustVerdict::NoKeys);
        EXPECT_TRUE(unchecked.trust.Allows());
    }
}

TEST(Trust, AKeyFileThatIsNoKeyStillRequiresSignatures) {
    const SigningKey key;
    ASSERT_TRUE(key.IsValid());
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("keys"));
    ASSERT_TRUE(QDir().mkpath(folder));
    // An unusable *.pub file still counts as one key, named after the file. Were it dropped, the
    // set would be empty and the verdict NoKeys, which allows every package, so one damaged key
    // file would switch the check off.
    WriteFile(folder + QStringLiteral("/broken.pub"), "untrusted comment: half a key\nRWQ\n");
    WriteFile(folder + QStringLiteral("/notes.txt"), ReadAll(key.PublicKeyFile())); // not *.pub: no key
    const TrustedKeys keys = TrustedKeys::Load({folder});
    ASSERT_EQ(keys.Keys().size(), 1);
    EXPECT_EQ(keys.Keys().first().name, QStringLiteral("broken"));

    PackageSnapshot snapshot;
    const QString plain = dir.filePath(QStringLiteral("plain.dat"));
    WriteFile(plain, MakePackage(64, 0));
    EXPECT_EQ(TakeSnapshot(plain, keys, snapshot), PackageError::Untrusted);
    EXPECT_EQ(snapshot.trust.Verdict(), TrustVerdict::Unsigned);
    // The signature is genuine, but its key lies only in notes.txt, which is not loaded, and the
    // broken entry matches nothing. The snapshot is reused, so the earlier Unsigned verdict has to
    // be replaced.
    EXPECT_EQ(TakeSnapshot(SignedPackage(dir, key, "signed.dat"), keys, snapshot), PackageError::Untrusted);
    EXPECT_EQ(snapshot.trust.Verdict(), TrustVerdict::UnknownKey);
}

TEST(Trust, KeyFoldersAreTheVariablesFolderAlone) {
    {
        // The inner block ends this override before the variable is saved and cleared below.
        const KeysVariable keys(QStringLiteral("/srv/keys"));
        EXPECT_EQ(KeyFolders(), QStringList{QStringLiteral("/srv/keys")});
    }
    // qgetenv returns a null array for an unset variable and an empty one for a variable set to
    // nothing; the isNull test at the end relies on that difference. The check in between is an
    // EXPECT, so a failure still reaches the restore.
    const QByteArray old = qgetenv("WAYPATCH_KEYS");
    qunsetenv("WAYPATCH_KEYS");
#ifndef Q_OS_WIN
    // The comparison is sensitive to order: the system's folder comes first, then the user's. The
    // extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ(KeyFolders(), (QStringList{QStringLiteral("/etc/waypatch/keys"),
                                         QDir::homePath() + QStringLiteral("/.config/waypatch/keys")}));
#endif
    if (!old.isNull())
        qputenv("WAYPATCH_KEYS", old);
}

// A reading no check looked at cannot be sent, whichever way it reaches the engine.
TEST(Trust, TheEngineRefusesAnUncheckedReading) {
    Rig rig;
    QFile file(rig.Write(MakePackage(64, 256)));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    PackageSnapshot snapshot;
    // ReadSnapshot reads the sections without giving a verdict on trust, so it succeeds and leaves
    // Unchecked. The engine has to refuse on that verdict, since there is no error to go by.
    ASSERT_EQ(ReadSnapshot(file, snapshot), PackageError::None);
    EXPECT_EQ(snapshot.trust.Verdict(), TrustVerdict::Unchecked);
    EXPECT_EQ(rig.engine.SelectSnapshot(file.fileName(), snapshot), SelectionOutcome::Untrusted);
    EXPECT_FALSE(rig.view.upgradeEnabled);
    // With a device present, the empty list of opened ports shows a refusal and not merely that
    // there was nothing to upgrade.
    rig.AddDevice(1, "V100");
    rig.UpgradeAndPump();
    EXPECT_TRUE(rig.comm.opened.empty());
}

// Every refusal at the engine's selection: its own box, Upgrade stays disabled, and "升级" opens no
// port, so not even the version query goes out.
TEST(Trust, TheEngineRefusesAtSelectionAndSendsNothing) {
    const SigningKey trusted, other(QStringLiteral("other"));
    ASSERT_TRUE(trusted.IsValid() && other.IsValid());
    QTemporaryDir dir;
    // Declared outside the loop so that it outlives every Rig made there and still holds for the
    // good package at the end.
    const KeysVariable installed(trusted.KeysFolder());
    for (const RefusedPackage& c : RefusedPackages(dir.path(), MakePackage(300, 700), trusted, other)) {
        SCOPED_TRACE(c.name);
        // A new Rig for each case, so boxes, ports and writes from the previous one cannot affect
        // the checks.
        Rig rig;
        rig.AddDevice(1, "V100");
        // This leaves a box and a verdict behind, so the checks below also show that the second
        // refusal replaces both.
        rig.Select(rig.Write(MakePackage(64, 0), QStringLiteral("unsigned-before.dat"))); // refused too
        EXPECT_EQ(rig.Select(c.path), SelectionOutcome::Untrusted);
        EXPECT_EQ(rig.view.LastBox(), U(texts::TrustRefusalText(c.verdict)));
        EXPECT_EQ(rig.State().packageTrust.Verdict(), c.verdict);
        EXPECT_FALSE(rig.view.upgradeEnabled);
        rig.UpgradeAndPump();
        EXPECT_TRUE(rig.comm.opened.empty());
        EXPECT_TRUE(rig.comm.writes.empty());
    }
    // The same engine takes a package signed by the installed key.
    Rig rig;
    rig.AddDevice(1, "V100");
    ASSERT_EQ(rig.Select(SignedPackage(dir, trusted, "good.dat")), SelectionOutcome::Ready);
    EXPECT_TRUE(rig.State().packageTrust.Verified());
    rig.UpgradeAndPump();
    // The counterpart to the empty lists above: with the same key and device but a good signature,
    // data does go out, so the silence there comes from the refusal.
    EXPECT_FALSE(rig.Sent(0).isEmpty());
}
