// SPDX-License-Identifier: Apache-2.0
#pragma once
// Where the feed is and which keys may sign it. In this order: the address given (the command's
// --feed), WAYPATCH_FEED, the setting (the window's 更新设置, UpdateState::FeedSetting), and last a
// file feed.url in a trusted key folder, beside the vendor's .pub: a vendor's installer can ship
// its key and its feed together. A feed named by a feed.url is verified with the keys of that
// folder alone, so one vendor's key cannot sign another vendor's feed; any other feed with every
// trusted key.

#include "update/Words.h"

#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

namespace waypatch::update {

inline constexpr char kFeedUrlFile[] = "feed.url";
// The largest feed.url read.
inline constexpr qint64 kMaxFeedUrlFile = 4 * 1024;

enum class FeedOrigin { Given, Environment, Setting, FeedUrlFile };

struct FeedSource {
    QUrl folder; // the feed's folder: http(s)://…/ or file:///…/, always ending in '/'
    FeedOrigin origin = FeedOrigin::Given;
    QString feedUrlFile;    // FeedUrlFile: the file that named it
    QStringList keyFolders; // whose *.pub may sign it: the feed.url's folder, or KeyFolders()

    // The URL of a file in the feed's folder; `name` is percent-encoded into it.
    QUrl FileUrl(const QString& name) const;
    bool IsLocal() const { return folder.isLocalFile(); }
    // The address as a person reads it: the URL, or the folder's native path.
    QString Shown() const;
};

// An address as a user types it: an http:// or https:// URL (of the folder, or of its feed.json),
// a file: URL or a folder's path. Nothing for anything else (`problem` says why, in English).
std::optional<QUrl> FeedFolderUrl(const QString& address, Words* problem = nullptr);

struct FeedLookup {
    std::optional<FeedSource> source; // nothing: no feed is set (problem empty) or a bad address
    Words problem;                    // the address that cannot be used, and why
};

// `given`: the command's --feed (empty for the window); `setting`: the saved address.
FeedLookup FindFeed(const QString& given, const QString& setting);

} // namespace waypatch::update
