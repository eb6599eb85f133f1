// SPDX-License-Identifier: Apache-2.0
#pragma once
// The vendor's side: a package made of the two images, and a feed folder that lists it first.
// Nothing here signs: the vendor signs feed.json and each package with minisign, whose secret key
// and password this tool never sees.

#include "update/Feed.h"
#include "update/Words.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QString>

#include <optional>

namespace waypatch::update {

// A package: the 20-byte header, then the program image, then the GPS image. An image left out
// is marked absent (offset all ones, length 0). `version` is at most four bytes (GBK), shorter
// ones end in zero bytes. Nothing when the version does not fit or an image is 2^31 bytes or more
// (`problem` says why, in the command's words).
std::optional<QByteArray> PackPackage(const QString& version, const std::optional<QByteArray>& program,
                                      const std::optional<QByteArray>& gps, Words* problem = nullptr);

struct PublishOptions {
    QString notes;
    QDate date;                            // the package's date; null: today (UTC)
    int expiresDays = kDefaultExpiresDays; // 1 … kMaxExpiresDays
    std::optional<qint64> sequence;        // else one above the folder's last, or 1
    QDateTime now;                         // null: the clock
};

struct PublishResult {
    Words error;                // empty on success; the file and the system's words otherwise, in the command's words
    Feed feed;                  // as written
    QString feedPath;           // FOLDER/feed.json
    QString packagePath;        // the package in the folder (copied there when it was elsewhere)
    bool packageSigned = false; // PACKAGE.minisig is beside it in the folder
};

// Puts `package` first in `folder`'s feed.json, keeping the earlier entries after it (an earlier
// entry of the same file goes). Its size and SHA-256 are read from the file and its version from
// its header; a package given from elsewhere is copied in, with its .minisig when it has one. The
// old feed.json.minisig no longer matches and is removed.
PublishResult Publish(const QString& folder, const QString& package, const PublishOptions& options);

} // namespace waypatch::update
