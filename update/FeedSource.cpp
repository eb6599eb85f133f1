// SPDX-License-Identifier: Apache-2.0
#include "update/FeedSource.h"

#include "update/Feed.h"

#include "package/Trust.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace waypatch::update {

namespace {

// FileUrl appends a name straight to this path: without the slash, "/feed" and "a.dat" would
// become "/feeda.dat".
QUrl WithTrailingSlash(QUrl url) {
    QString path = url.path();
    if (!path.endsWith(QLatin1Char('/')))
        url.setPath(path + QLatin1Char('/'));
    return url;
}

} // namespace

QUrl FeedSource::FileUrl(const QString& name) const {
    // The name goes in as one path segment, percent-encoded: it is the vendor's text.
    QUrl url = folder;
    // Both halves are percent-encoded already, hence TolerantMode. The default mode takes its text
    // as decoded and would encode each % again: "a#1.dat", encoded as "a%231.dat", would end up as
    // "a%25231.dat".
    url.setPath(folder.path(QUrl::FullyEncoded) + QString::fromLatin1(QUrl::toPercentEncoding(name)),
                QUrl::TolerantMode);
    return url;
}

QString FeedSource::Shown() const {
    return IsLocal() ? QDir::toNativeSeparators(folder.toLocalFile()) : folder.toDisplayString();
}

// Text with a scheme has to be a usable URL; anything else is taken as a folder's path. Whether
// the folder exists is not looked at here.
std::optional<QUrl> FeedFolderUrl(const QString& address, Words* problem) {
    auto fail = [&](const Words& why) -> std::optional<QUrl> {
        if (problem)
            *problem = why;
        return std::nullopt;
    };
    const QString text = address.trimmed();
    if (text.isEmpty())
        return fail(Say(QT_TRANSLATE_NOOP("waypatch", "地址是空的")));
    // Anything that starts as a URL does ("mailto:" too, to be refused); a folder's name rarely
    // has a colon before its first separator.
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*:"));
    const bool looksLikeUrl = scheme.match(text).hasMatch();
    // A drive letter ("D:\feed") is a path, not a scheme.
    const bool drive = text.size() >= 2 && text[1] == QLatin1Char(':') && text[0].isLetter() &&
                       (text.size() == 2 || text[2] == QLatin1Char('\\') || text[2] == QLatin1Char('/'));
    // "D:feed", with no separator after the colon, does not count as a drive: it goes in here and
    // is refused as an unknown scheme.
    if (looksLikeUrl && !drive) {
        QUrl url(text, QUrl::StrictMode);
        if (!url.isValid())
            return fail(Say(QT_TRANSLATE_NOOP("waypatch", "%1 不是有效的网址"), text));
        const QString scheme = url.scheme().toLower();
        if (scheme == QLatin1String("http") || scheme == QLatin1String("https")) {
            if (url.host().isEmpty())
                return fail(Say(QT_TRANSLATE_NOOP("waypatch", "%1 没有写服务器"), text));
            if (!url.userInfo().isEmpty())
                return fail(Say(QT_TRANSLATE_NOOP("waypatch", "%1 带有用户名或密码，更新源不需要"), text));
            // FileUrl copies the folder's URL, so a query or fragment left here would turn up in
            // the URL of each file.
            url.setQuery(QString());
            url.setFragment(QString());
        } else if (scheme != QLatin1String("file")) {
            return fail(Say(QT_TRANSLATE_NOOP("waypatch", "%1 不是 http、https 或 file 地址"), text));
        }
        // The address of the feed.json itself names its folder.
        if (url.path().endsWith(QLatin1Char('/') + QLatin1String(kFeedFile)))
            url.setPath(url.path().chopped(int(qstrlen(kFeedFile))));
        // By now "/gps/feed.json" has become "/gps/"; the slash in the test above keeps
        // "/myfeed.json" from being cut.
        return WithTrailingSlash(url);
    }
    QString path = QDir::fromNativeSeparators(text);
    if (path.endsWith(QLatin1Char('/') + QLatin1String(kFeedFile)))
        path.chop(int(qstrlen(kFeedFile)));
    // A relative path is resolved against the current directory now, so a later change of
    // directory does not move the feed.
    return WithTrailingSlash(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()));
}

// The first place that holds an address decides. If that address is bad, the result is a problem
// and the later places are not tried, so a mistyped --feed does not quietly become another feed.
// With no address anywhere, source and problem both stay empty.
FeedLookup FindFeed(const QString& given, const QString& setting) {
    FeedLookup lookup;
    auto from = [&](const QString& address, FeedOrigin origin) {
        Words problem;
        if (const auto url = FeedFolderUrl(address, &problem)) {
            FeedSource source;
            source.folder = *url;
            source.origin = origin;
            source.keyFolders = KeyFolders();
            lookup.source = source;
        } else {
            lookup.problem = problem;
        }
        return lookup;
    };
    if (!given.trimmed().isEmpty())
        return from(given, FeedOrigin::Given);
    const QString environment = qEnvironmentVariable("WAYPATCH_FEED");
    if (!environment.trimmed().isEmpty())
        return from(environment, FeedOrigin::Environment);
    if (!setting.trimmed().isEmpty())
        return from(setting, FeedOrigin::Setting);
    // A vendor's feed.url beside its key: the first folder that has one.
    for (const QString& folder : KeyFolders()) {
        const QString path = QDir(folder).filePath(QLatin1String(kFeedUrlFile));
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        // Asking for one byte past the limit tells a file that is too long (4097 bytes come back)
        // from one of exactly 4096, without reading all of it.
        const QByteArray text = file.read(kMaxFeedUrlFile + 1);
        if (text.size() > kMaxFeedUrlFile) {
            lookup.problem =
                Say(QT_TRANSLATE_NOOP("waypatch", "%1 超过 %2 字节"), QDir::toNativeSeparators(path), kMaxFeedUrlFile);
            return lookup;
        }
        // Its first line that is not empty or a comment.
        QString address;
        for (const QByteArray& line : text.split('\n')) {
            const QString trimmed = QString::fromUtf8(line).trimmed();
            if (!trimmed.isEmpty() && !trimmed.startsWith(QLatin1Char('#'))) {
                address = trimmed;
                break;
            }
        }
        Words problem;
        // A file with only comments leaves the address empty, which is refused like a bad one. The
        // search ends there and does not go on to the next folder's feed.
        const auto url = FeedFolderUrl(address, &problem);
        if (!url) {
            lookup.problem = Say(QT_TRANSLATE_NOOP("waypatch", "%1：%2"), QDir::toNativeSeparators(path), problem);
            return lookup;
        }
        FeedSource source;
        source.folder = *url;
        source.origin = FeedOrigin::FeedUrlFile;
        source.feedUrlFile = QFileInfo(path).absoluteFilePath();
        source.keyFolders = {QFileInfo(folder).absoluteFilePath()};
        lookup.source = source;
        return lookup;
    }
    return lookup;
}

} // namespace waypatch::update
