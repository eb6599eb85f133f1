// SPDX-License-Identifier: Apache-2.0
#include "update/UpdateState.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLockFile>
#include <QSaveFile>
#include <QStandardPaths>

#include <functional>

namespace waypatch::update {

namespace {

// Keeps the updater's memory on disk: one JSON object for accepted sequences, the feed setting and
// the last check time, and under the same folder a subfolder for each feed's cached copy. The
// class holds just the folder path, so a getter reads the disk anew and sees what another process
// wrote. Setters of the JSON object go through Change, which reads, alters and rewrites it under a
// lock file. Readers take no lock and rely on the file being replaced in one step. The cached copy
// is written outside that lock and depends on the order of its writes.
constexpr char kStateFile[] = "update.json";
// A file of its own, because QLockFile creates and removes the file it locks with.
constexpr char kLockFile[] = "update.lock";
constexpr qint64 kMaxStateFile = 1024 * 1024;
// The calling thread can block this long, in milliseconds, before a setter gives up and returns
// false.
constexpr int kLockWaitMs = 5000;

// A state that is missing, cannot be opened or does not parse as an object reads as an empty one,
// so the getters fall back to no sequences, an empty setting and an invalid date.
QJsonObject ReadState(const QString& folder) {
    QFile file(QDir(folder).filePath(QLatin1String(kStateFile)));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QJsonDocument document = QJsonDocument::fromJson(file.read(kMaxStateFile));
    return document.isObject() ? document.object() : QJsonObject{};
}

// QSaveFile writes to a temporary file and commit() puts it in place of the old one, so a failure
// in the open or the write leaves the earlier contents as they were.
bool WriteFile(const QString& path, const QByteArray& bytes, Words* error) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        if (error)
            *error = Words::Plain(QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(path), file.errorString()));
        return false;
    }
    return true;
}

// Reads the state, lets `change` alter it and writes it back whole, under the folder's lock: two
// programs changing it at once each see the other's change.
bool Change(const QString& folder, const std::function<void(QJsonObject&)>& change, Words* error = nullptr) {
    if (!QDir().mkpath(folder)) {
        if (error)
            *error = Say(QT_TRANSLATE_NOOP("waypatch", "%1 无法创建"), QDir::toNativeSeparators(folder));
        return false;
    }
    // Held until the function returns, which is after WriteFile has finished.
    QLockFile lock(QDir(folder).filePath(QLatin1String(kLockFile)));
    if (!lock.tryLock(kLockWaitMs)) {
        if (error)
            *error = Say(QT_TRANSLATE_NOOP("waypatch", "%1 被另一个程序锁定"), QDir::toNativeSeparators(folder));
        return false;
    }
    // Must be read after the lock is taken: a state read earlier could miss another program's
    // change, and writing it back would undo that change.
    QJsonObject state = ReadState(folder);
    change(state);
    return WriteFile(QDir(folder).filePath(QLatin1String(kStateFile)), QJsonDocument(state).toJson(), error);
}

// A folder for each feed's copy, named by its URL.
QString CacheFolder(const QString& folder, const QUrl& feedUrl) {
    // The first 16 hex digits, 8 bytes of the hash, give a short name of fixed length with no
    // character a file system refuses. The encoding must stay the same, or copies already kept are
    // no longer found.
    const QByteArray id =
        QCryptographicHash::hash(feedUrl.toString(QUrl::FullyEncoded).toUtf8(), QCryptographicHash::Sha256)
            .toHex()
            .left(16);
    return QDir(folder).filePath(QStringLiteral("feeds/") + QString::fromLatin1(id));
}

// A file over the limit is refused, not cut: with a limit of 4096, a file of 4096 bytes is read
// and one of 4097 sets `ok` to false.
QByteArray ReadLimited(const QString& path, qint64 limit, bool* ok) {
    QFile file(path);
    *ok = file.open(QIODevice::ReadOnly) && file.size() <= limit;
    return *ok ? file.read(limit) : QByteArray{};
}

} // namespace

QString UpdateState::DefaultFolder() {
    // A variable set to an empty string counts as not set.
    const QString given = qEnvironmentVariable("WAYPATCH_STATE");
    if (!given.isEmpty())
        return given;
    // The same place for both programs, whatever each one's application name.
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation))
        .filePath(QStringLiteral("waypatch"));
}

UpdateState::UpdateState(const QString& folder) : m_folder(folder) {}

AcceptedSequences UpdateState::Sequences() const {
    AcceptedSequences sequences;
    const QJsonObject held = ReadState(m_folder).value(QLatin1String("sequences")).toObject();
    // Entries that are not numbers are skipped, as if nothing had been accepted for that key.
    for (auto it = held.begin(); it != held.end(); ++it)
        if (it.value().isDouble())
            sequences.insert(it.key().toLatin1(), qint64(it.value().toDouble()));
    return sequences;
}

// The held sequence does not go down: with 12 held, 11 leaves 12 and 13 replaces it. True means
// the state was written, not that the number was raised.
bool UpdateState::Accept(const QByteArray& keyId, qint64 sequence, Words* error) {
    return Change(
        m_folder,
        [&](QJsonObject& state) {
            QJsonObject sequences = state.value(QLatin1String("sequences")).toObject();
            const QString key = QString::fromLatin1(keyId);
            // The contains() test matters for a new key: a missing value reads as 0, so a first
            // sequence of 0 would otherwise not be recorded.
            if (!sequences.contains(key) || qint64(sequences.value(key).toDouble()) < sequence)
                sequences.insert(key, double(sequence));
            state.insert(QLatin1String("sequences"), sequences);
        },
        error);
}

QString UpdateState::FeedSetting() const {
    return ReadState(m_folder).value(QLatin1String("feed")).toString();
}

// A blank address removes the entry, so FeedSetting gives an empty string again.
bool UpdateState::SetFeedSetting(const QString& address) {
    return Change(m_folder, [&](QJsonObject& state) {
        if (address.trimmed().isEmpty())
            state.remove(QLatin1String("feed"));
        else
            state.insert(QLatin1String("feed"), address.trimmed());
    });
}

QDateTime UpdateState::LastCheck() const {
    return QDateTime::fromString(ReadState(m_folder).value(QLatin1String("last_check")).toString(), Qt::ISODate);
}

bool UpdateState::SetLastCheck(const QDateTime& when) {
    return Change(m_folder, [&](QJsonObject& state) {
        // Stored as UTC, so the text names the same instant after a change of time zone;
        // Qt::ISODate keeps whole seconds.
        state.insert(QLatin1String("last_check"), when.toUTC().toString(Qt::ISODate));
    });
}

bool UpdateState::CheckDue(const QDateTime& now) const {
    const QDateTime last = LastCheck();
    // A last check in the future would give a negative span and hold off checks until the clock
    // caught up.
    if (!last.isValid() || last > now)
        return true;
    // Exactly one interval is enough: a check at 08:00 is due again at 08:00 the next day, not at
    // 07:59:59.
    return last.secsTo(now) >= kCheckIntervalSeconds;
}

// The list and its signature must both be readable, or there is no copy. The validators may be
// missing: etag and lastModified are then empty.
std::optional<CachedFeed> UpdateState::Cached(const QUrl& feedUrl) const {
    const QDir dir(CacheFolder(m_folder, feedUrl));
    bool ok = false;
    CachedFeed cached;
    cached.json = ReadLimited(dir.filePath(QLatin1String(kFeedFile)), kMaxFeedBytes, &ok);
    if (!ok)
        return std::nullopt;
    cached.signature =
        ReadLimited(dir.filePath(QLatin1String(kFeedFile) + QLatin1String(kSignatureSuffix)), kMaxSignatureBytes, &ok);
    if (!ok)
        return std::nullopt;
    const QJsonObject validators =
        QJsonDocument::fromJson(ReadLimited(dir.filePath(QStringLiteral("validators.json")), 64 * 1024, &ok)).object();
    cached.etag = validators.value(QLatin1String("etag")).toString().toLatin1();
    cached.lastModified = validators.value(QLatin1String("last_modified")).toString().toLatin1();
    return cached;
}

// Stops at the first write that fails and returns false. Emptying validators.json first keeps the
// old validators from standing beside a new list if the writes break off midway.
bool UpdateState::SetCached(const QUrl& feedUrl, const CachedFeed& feed) {
    const QString folder = CacheFolder(m_folder, feedUrl);
    if (!QDir().mkpath(folder))
        return false;
    const QDir dir(folder);
    QJsonObject validators;
    validators.insert(QLatin1String("url"), feedUrl.toString());
    validators.insert(QLatin1String("etag"), QString::fromLatin1(feed.etag));
    validators.insert(QLatin1String("last_modified"), QString::fromLatin1(feed.lastModified));
    // The validators last: a copy whose files were not all written is never asked for by them.
    return WriteFile(dir.filePath(QStringLiteral("validators.json")), "{}", nullptr) &&
           WriteFile(dir.filePath(QLatin1String(kFeedFile)), feed.json, nullptr) &&
           WriteFile(dir.filePath(QLatin1String(kFeedFile) + QLatin1String(kSignatureSuffix)), feed.signature,
                     nullptr) &&
           WriteFile(dir.filePath(QStringLiteral("validators.json")), QJsonDocument(validators).toJson(), nullptr);
}

} // namespace waypatch::update
