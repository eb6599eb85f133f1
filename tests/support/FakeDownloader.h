// SPDX-License-Identifier: Apache-2.0
#pragma once
// The Downloader seam without a network: files by URL, handed over through the event loop, and
// misbehaving on demand (stall, cut, refuse ranges, lie about the size, a body longer than asked for). For tests of
// what is built on the seam, the window's among them; tests of NetworkDownloader itself use
// HttpServer.

#include "update/Downloader.h"

#include <QHash>
#include <QList>
#include <QUrl>

class FakeDownloader : public waypatch::update::Downloader {
public:
    struct File {
        QByteArray body;
        QByteArray etag;          // answers If-None-Match with NotModified, and If-Range
        bool stall = false;       // never ends, until aborted
        qint64 cutAfter = -1;     // ends as Failed after this many bytes (the first time only)
        bool ignoreRange = false; // always the whole body from the start
        int delayMs = 0;          // before the answer
        qint64 claimedTotal = -1; // the size told with the progress instead of the body's
    };

    void Put(const QUrl& url, const File& file) { m_files.insert(url, file); }
    void Remove(const QUrl& url) { m_files.remove(url); }
    File* Find(const QUrl& url) { return m_files.contains(url) ? &m_files[url] : nullptr; }

    std::unique_ptr<waypatch::update::DownloadJob> Start(const waypatch::update::DownloadRequest& request,
                                                         waypatch::update::DownloadSink& sink) override;

    // Every request, in order.
    QList<waypatch::update::DownloadRequest> requests;

private:
    QHash<QUrl, File> m_files;
};
