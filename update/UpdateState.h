// SPDX-License-Identifier: Apache-2.0
#pragma once
// What the updates remember, below both shells so the window and the command share it: the
// highest feed sequence accepted from each signing key (so an old list is refused however it
// comes: another mirror, a USB copy), the feed address set in 更新设置, when the feed was last
// checked, and the last verified copy of each feed with its ETag and Last-Modified, for asking the
// server "changed?".
//
// One folder: WAYPATCH_STATE when set (tests), else the system's place for the program's data
// (%LOCALAPPDATA%\waypatch, ~/.local/share/waypatch). Changes are written at once, under a lock,
// replacing the file whole, so two programs at the same time neither lose nor tear an update.

#include "update/Verify.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <optional>

namespace waypatch::update {

// The feed is checked by itself at most this often.
inline constexpr qint64 kCheckIntervalSeconds = 24 * 60 * 60;

struct CachedFeed {
    QByteArray json;      // feed.json as it verified
    QByteArray signature; // its .minisig
    QByteArray etag;      // the server's validators with it; empty for local feeds
    QByteArray lastModified;
};

class UpdateState {
public:
    static QString DefaultFolder();
    explicit UpdateState(const QString& folder = DefaultFolder());

    const QString& Folder() const { return m_folder; }

    // The highest sequences accepted, read now.
    AcceptedSequences Sequences() const;
    // Records `sequence` for the key `keyId` when it is above the one held; false when the state
    // cannot be written (`error` gets the system's words).
    bool Accept(const QByteArray& keyId, qint64 sequence, Words* error = nullptr);

    // The feed address of 更新设置; empty when none is set.
    QString FeedSetting() const;
    bool SetFeedSetting(const QString& address);

    // When the feed was last checked (successfully or not); invalid when never.
    QDateTime LastCheck() const;
    bool SetLastCheck(const QDateTime& when);
    // A check by itself is due: never checked, or more than a day ago (or the clock went back).
    bool CheckDue(const QDateTime& now) const;

    // The copy kept for the feed at `feedUrl`.
    std::optional<CachedFeed> Cached(const QUrl& feedUrl) const;
    bool SetCached(const QUrl& feedUrl, const CachedFeed& feed);

private:
    QString m_folder;
};

} // namespace waypatch::update
