// SPDX-License-Identifier: Apache-2.0
#include "update/PackageLibrary.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLockFile>
#include <QMutex>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>

namespace waypatch::update {

namespace {

// What the library downloaded itself: only these files are ever deleted.
constexpr char kManifest[] = ".waypatch-library.json";
// Add and Prune hold this lock while they read, change and write the manifest; otherwise two
// programs could each write back a list without the other's entry. Packages, Find and Latest read
// without it.
constexpr char kLock[] = ".waypatch-library.lock";
constexpr char kPartialFolder[] = ".partial";
constexpr qint64 kMaxManifest = 1024 * 1024;
constexpr int kLockWaitMs = 5000;

// Every access to g_holds takes this mutex. It is not recursive, so IsHeld must not be called
// while holding it.
QMutex g_holdsMutex;
QHash<QString, int> g_holds; // absolute path → holders

// Makes paths comparable as text: absolute, with no "." or ".." steps. Symbolic links are not
// resolved, and the file need not exist, so it works for a target not yet written.
QString Canonical(const QString& path) {
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

// Gives the entries in the manifest's order, newest first because Add prepends. Whether the files
// still exist is left to Packages and Pruned.
QList<LibraryPackage> ReadManifest(const QString& folder) {
    QList<LibraryPackage> packages;
    QFile file(QDir(folder).filePath(QLatin1String(kManifest)));
    if (!file.open(QIODevice::ReadOnly))
        return packages;
    // Text that does not parse gives an empty list and no error. The files on disk then count as
    // not the library's own: Add picks other names and Pruned leaves them alone.
    const QJsonArray list =
        QJsonDocument::fromJson(file.read(kMaxManifest)).object().value(QLatin1String("packages")).toArray();
    for (const QJsonValue& value : list) {
        const QJsonObject item = value.toObject();
        const QString name = item.value(QLatin1String("file")).toString();
        // The manifest is in a folder the user can write to: it names files of this folder only.
        if (!IsSafeFileName(name))
            continue;
        LibraryPackage package;
        package.path = QDir(folder).filePath(name);
        package.version = item.value(QLatin1String("version")).toString();
        package.sha256 = item.value(QLatin1String("sha256")).toString().toLatin1();
        package.added = QDateTime::fromString(item.value(QLatin1String("added")).toString(), Qt::ISODate);
        packages << package;
    }
    return packages;
}

bool WriteManifest(const QString& folder, const QList<LibraryPackage>& packages, QString* error) {
    QJsonArray list;
    for (const LibraryPackage& package : packages) {
        QJsonObject item;
        // Only the bare name is stored; ReadManifest joins it to the folder, so a library moved
        // elsewhere still finds its files.
        item.insert(QLatin1String("file"), QFileInfo(package.path).fileName());
        item.insert(QLatin1String("version"), package.version);
        item.insert(QLatin1String("sha256"), QString::fromLatin1(package.sha256));
        item.insert(QLatin1String("added"), package.added.toUTC().toString(Qt::ISODate));
        list.append(item);
    }
    QJsonObject root;
    root.insert(QLatin1String("packages"), list);
    // QSaveFile writes beside the manifest and replaces it at commit(), so a failed write leaves
    // the old list in place.
    QSaveFile file(QDir(folder).filePath(QLatin1String(kManifest)));
    const QByteArray bytes = QJsonDocument(root).toJson();
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

// The name the library gives a package: its version where it is plain ASCII, then the start of its
// hash, so two packages of one version never meet.
QString LibraryName(const QString& version, const QByteArray& sha256, int attempt) {
    // "V2.10" with a hash starting 0123456789ab gives "V2_10-0123456789ab.dat", and
    // "V2_10-0123456789ab-2.dat" on the second attempt. The hash part also keeps a version such as
    // "CON" from making a reserved name.
    QString stem;
    for (const QChar c : version)
        stem += (c.isLetterOrNumber() && c.unicode() < 0x80) || c == QLatin1Char('-') || c == QLatin1Char('_')
                    ? c
                    : QLatin1Char('_');
    if (stem.isEmpty())
        stem = QStringLiteral("package");
    QString name = stem.left(32) + QLatin1Char('-') + QString::fromLatin1(sha256.left(12));
    if (attempt > 0)
        name += QLatin1Char('-') + QString::number(attempt + 1);
    return name + QStringLiteral(".dat");
}

// Deletes what is past the newest kKeptPackages, except what is held; the manifest keeps what
// stays, and forgets files that are gone.
QList<LibraryPackage> Pruned(const QList<LibraryPackage>& packages) {
    // Needs the list newest first and the folder lock held by the caller. If kKeptPackages were 2
    // and the list A, B, C, D with C held, then A, B and C would stay and D would be deleted.
    QList<LibraryPackage> kept;
    int count = 0;
    for (const LibraryPackage& package : packages) {
        // A file that is gone takes no place in the count, so it does not push out one that is
        // there.
        if (!QFileInfo::exists(package.path))
            continue;
        if (count < kKeptPackages || LibraryHold::IsHeld(package.path)) {
            kept << package;
            ++count;
            continue;
        }
        // A file that cannot go (open elsewhere on Windows) stays listed, for the next time.
        if (QFile::remove(package.path)) {
            QFile::remove(package.path + QLatin1String(kSignatureSuffix));
            continue;
        }
        kept << package;
    }
    return kept;
}

} // namespace

QString PackageLibrary::DefaultFolder() {
    const QString given = qEnvironmentVariable("WAYPATCH_LIBRARY");
    if (!given.isEmpty())
        return given;
    return QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation))
        .filePath(QStringLiteral("升级文件"));
}

PackageLibrary::PackageLibrary(const QString& folder) : m_folder(Canonical(folder)) {}

// Hides entries without a file but does not rewrite the manifest; they stay listed until Pruned
// next runs.
QList<LibraryPackage> PackageLibrary::Packages() const {
    QList<LibraryPackage> present;
    for (const LibraryPackage& package : ReadManifest(m_folder))
        if (QFileInfo(package.path).isFile())
            present << package;
    return present;
}

std::optional<LibraryPackage> PackageLibrary::Find(const QByteArray& sha256) const {
    for (const LibraryPackage& package : Packages()) {
        if (package.sha256 != sha256.toLower())
            continue;
        // The folder is the user's: a file changed there is not the package, and is downloaded again.
        QFile file(package.path);
        QCryptographicHash hash(QCryptographicHash::Sha256);
        // This reads the whole package at each call. A file that cannot be read or has another
        // hash is passed over, and the search goes on.
        if (file.open(QIODevice::ReadOnly) && hash.addData(&file) && hash.result().toHex() == package.sha256)
            return package;
    }
    return std::nullopt;
}

QString PackageLibrary::PartialPath(const QByteArray& sha256) const {
    // The hash is the feed's, already checked to be 64 hex digits; nothing else goes into the name.
    return QDir(m_folder).filePath(QLatin1String(kPartialFolder) + QLatin1Char('/') + QString::fromLatin1(sha256) +
                                   QStringLiteral(".part"));
}

void PackageLibrary::DropOtherPartials(const QByteArray& sha256) const {
    const QDir partials(QDir(m_folder).filePath(QLatin1String(kPartialFolder)));
    const QString keep = QString::fromLatin1(sha256) + QStringLiteral(".part");
    // Only the names this library gives its partial files: 64 hex digits, .part and its notes.
    static const QRegularExpression ours(QStringLiteral("^[0-9a-f]{64}\\.part(\\.json|\\.minisig)?$"));
    // The prefix test spares all files of the download in hand: its .part, .part.json and
    // .part.minisig. Names that do not fit the pattern are not touched.
    for (const QString& name : partials.entryList(QDir::Files))
        if (ours.match(name).hasMatch() && !name.startsWith(keep))
            QFile::remove(partials.filePath(name));
}

// Moves the verified package and its signature into the library and returns the new path; after a
// success they are no longer where `package` says. The folder has to be made first, as the lock is
// a file inside it, and the name is chosen under the lock so that another Add cannot pick the same
// one.
std::optional<QString> PackageLibrary::Add(const VerifiedPackage& package, Words* error) {
    auto fail = [&](const Words& why) -> std::optional<QString> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    if (!QDir().mkpath(m_folder))
        return fail(Say(QT_TRANSLATE_NOOP("waypatch", "%1 无法创建"), QDir::toNativeSeparators(m_folder)));
    QLockFile lock(QDir(m_folder).filePath(QLatin1String(kLock)));
    if (!lock.tryLock(kLockWaitMs))
        return fail(Say(QT_TRANSLATE_NOOP("waypatch", "%1 被另一个程序锁定"), QDir::toNativeSeparators(m_folder)));
    QList<LibraryPackage> packages = ReadManifest(m_folder);
    const FeedEntry& entry = package.Entry();
    // The same package again replaces its own copy; a file the library did not make is never
    // overwritten: the next name is taken instead.
    QString target;
    for (int attempt = 0; attempt < 100 && target.isEmpty(); ++attempt) {
        const QString candidate = QDir(m_folder).filePath(LibraryName(entry.version, entry.sha256, attempt));
        const bool ours = std::any_of(packages.begin(), packages.end(), [&](const LibraryPackage& p) {
            return Canonical(p.path) == Canonical(candidate);
        });
        // A name is free only if neither the package nor its signature exists, as both files will
        // be put there.
        if (ours || (!QFileInfo::exists(candidate) && !QFileInfo::exists(candidate + QLatin1String(kSignatureSuffix))))
            target = candidate;
    }
    if (target.isEmpty())
        return fail(Say(QT_TRANSLATE_NOOP("waypatch", "%1 里没有可用的文件名"), QDir::toNativeSeparators(m_folder)));
    // Takes out the entry being replaced and any other with this hash, so the new entry is the
    // only one for its name and its hash and no double uses up a place in Pruned's count.
    packages.erase(std::remove_if(packages.begin(), packages.end(),
                                  [&](const LibraryPackage& p) {
                                      return Canonical(p.path) == Canonical(target) || p.sha256 == entry.sha256;
                                  }),
                   packages.end());
    const QString signature = target + QLatin1String(kSignatureSuffix);
    // QFile::rename() does not overwrite an existing file, so an earlier copy has to go first.
    QFile::remove(signature);
    QFile::remove(target);
    // The signature first: a package never stands in the library without its own.
    if (!QFile::rename(package.SignaturePath(), signature))
        return fail(Say(QT_TRANSLATE_NOOP("waypatch", "%1 无法移入升级文件库"),
                        QDir::toNativeSeparators(package.SignaturePath())));
    // A QFile object and not the static call, since the message below needs its errorString().
    QFile moving(package.Path());
    if (!moving.rename(target)) {
        // A signature left behind without a listed package would make this name count as taken at
        // the next Add.
        QFile::remove(signature);
        return fail(Words::Plain(QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(target), moving.errorString())));
    }
    LibraryPackage added;
    added.path = Canonical(target);
    added.version = entry.version;
    added.sha256 = entry.sha256;
    added.added = QDateTime::currentDateTimeUtc();
    // Prepending keeps the manifest newest first, the order by which Pruned counts and Latest
    // searches.
    packages.prepend(added);
    QString why;
    // Pruned comes before the write because only it knows what stays: a file it could not delete
    // has to remain in the list.
    if (!WriteManifest(m_folder, Pruned(packages), &why))
        return fail(Words::Plain(QStringLiteral("%1: %2").arg(
            QDir::toNativeSeparators(QDir(m_folder).filePath(QLatin1String(kManifest))), why)));
    return added.path;
}

// Tries the packages from the newest on and returns the first that passes each check, so an older
// one can be the answer when the newest is damaged. `problem` is written only when none passes.
std::optional<LibraryPackage> PackageLibrary::Latest(const TrustedKeys& keys, Problem* problem) const {
    const QList<LibraryPackage> packages = Packages();
    std::optional<Problem> first;
    for (const LibraryPackage& package : packages) {
        Problem why;
        PackageSnapshot snapshot;
        QString reason;
        const PackageError error = TakeSnapshot(package.path, keys, snapshot, &reason);
        if (error == PackageError::CannotOpen) {
            why.refusal = Refusal::LibraryFailed;
            why.detail = Words::Plain(QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(package.path), reason));
        } else if (error == PackageError::TooSmall || error == PackageError::Damaged) {
            why.refusal = Refusal::NotAPackage;
            why.detail = Words::Plain(QDir::toNativeSeparators(package.path));
        } else if (snapshot.sha256.toHex() != package.sha256) {
            why.refusal = Refusal::HashMismatch;
            why.detail = Words::Plain(QDir::toNativeSeparators(package.path));
            why.expected = QString::fromLatin1(package.sha256);
            why.found = QString::fromLatin1(snapshot.sha256.toHex());
        } else if (keys.IsEmpty()) {
            // Without keys no package can pass, but a fault in the file itself is reported before
            // this.
            why.refusal = Refusal::NoKeys;
        } else if (!snapshot.trust.Verified()) {
            why.refusal = Refusal::PackageSignature;
            why.detail = Words::Plain(QDir::toNativeSeparators(package.path));
            why.trust = snapshot.trust;
        } else {
            return package;
        }
        // Keeps the reason of the newest package that failed; those of older ones are dropped.
        if (!first)
            first = why;
    }
    if (problem) {
        if (first) {
            *problem = *first;
        } else {
            *problem = Problem{};
            problem->refusal = Refusal::LibraryEmpty;
            problem->detail = Words::Plain(QDir::toNativeSeparators(m_folder));
        }
    }
    return std::nullopt;
}

void PackageLibrary::Prune() const {
    QLockFile lock(QDir(m_folder).filePath(QLatin1String(kLock)));
    // Gives up silently when there is no folder or the lock stays taken for kLockWaitMs; what is
    // left over waits for the next Prune or Add.
    if (!QFileInfo(m_folder).isDir() || !lock.tryLock(kLockWaitMs))
        return;
    const QList<LibraryPackage> packages = ReadManifest(m_folder);
    const QList<LibraryPackage> kept = Pruned(packages);
    // Pruned leaves entries out but never adds or reorders any, so an equal count means an
    // unchanged list and no write.
    if (kept.size() != packages.size())
        WriteManifest(m_folder, kept, nullptr);
}

// The path is made absolute once and kept, so the destructor finds the same key even if the
// current directory has changed.
LibraryHold::LibraryHold(const QString& path) : m_path(Canonical(path)) {
    const QMutexLocker locker(&g_holdsMutex);
    ++g_holds[m_path];
}

LibraryHold::~LibraryHold() {
    const QMutexLocker locker(&g_holdsMutex);
    // The entry has to go at zero, since IsHeld only asks whether the key is there. With two
    // holders, the first to leave brings the count to 1 and the file stays held.
    if (--g_holds[m_path] <= 0)
        g_holds.remove(m_path);
}

bool LibraryHold::IsHeld(const QString& path) {
    const QMutexLocker locker(&g_holdsMutex);
    return g_holds.contains(Canonical(path));
}

} // namespace waypatch::update
