// SPDX-License-Identifier: Apache-2.0
#pragma once
// The one seam to the outside for downloads: a request for one file, its body handed to a sink as
// it comes, its end told once. NetworkDownloader is Qt Network (HTTP, HTTPS with the system's
// certificates and proxy) and local files (file: URLs); tests give a FakeDownloader
// (tests/support/) or a local server.
//
// Every job reports on the thread that started it, through the event loop: nothing here waits.

#include "update/Words.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QSslCertificate>
#include <QString>
#include <QUrl>

#include <chrono>
#include <memory>

class QNetworkAccessManager;

namespace waypatch::update {

struct DownloadRequest {
    QUrl url;
    // The most body bytes taken (from the start of the file); a longer body ends the job as
    // TooLong and what came past the limit is never handed on.
    qint64 maxBytes = 0;
    // Go on from this many bytes already held: "Range: bytes=N-" with "If-Range: ifRange". The
    // server may answer with the whole file instead; the sink then starts again from 0.
    qint64 offset = 0;
    QByteArray ifRange; // the ETag or Last-Modified the held bytes came with; required with an offset
    // Fetch only when changed: the validators of the copy held.
    QByteArray ifNoneMatch;     // an ETag
    QByteArray ifModifiedSince; // a Last-Modified date, as the server sent it
};

enum class DownloadStatus {
    Complete,    // the whole body (or the rest of it, after the offset) was handed on
    NotModified, // 304: the copy held is still the server's
    NotFound,    // 404 or 410, or a local file that is not there
    TooLong,     // the body goes on past maxBytes
    HttpError,   // any other status that is not a success
    Timeout,     // no connection, or no byte for the stall timeout
    Failed,      // the connection or the file failed: `error` has the system's words
    Aborted,     // Abort()
    SinkFailed,  // the sink refused a write (a full disk)
};

struct DownloadResult {
    DownloadStatus status = DownloadStatus::Failed;
    int httpStatus = 0;   // 0 for local files and failures before an answer
    bool resumed = false; // the server honoured the range: the body went on from the offset
    qint64 received = 0;  // body bytes handed on in this job
    QByteArray etag;      // the answer's validators, for the next If-None-Match / If-Range
    QByteArray lastModified;
    Words error; // the system's words, the status line, or what timed out
};

// Where a job puts the body. Start comes once before the first byte: at `offset` the held bytes
// stay and the body goes on after them; at 0 whatever was held goes. A false return ends the job
// as SinkFailed.
class DownloadSink {
public:
    virtual ~DownloadSink() = default;
    virtual bool Start(qint64 offset) = 0;
    virtual bool Write(const char* data, qint64 size) = 0;
};

class DownloadJob : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // Ends the job as Aborted (finished() follows through the event loop); nothing more is written.
    virtual void Abort() = 0;
    // The outcome, once finished() was emitted.
    const DownloadResult& Result() const { return m_result; }

signals:
    // Bytes of the file held so far (offset + received) and its size where known (else -1).
    void progress(qint64 held, qint64 total);
    // Once, last. The job may be deleted from a slot connected to it.
    void finished();

protected:
    void Finish(DownloadResult result);

private:
    DownloadResult m_result;
    bool m_finished = false;
};

class Downloader {
public:
    virtual ~Downloader() = default;
    // Starts a download into `sink`, which must outlive the job. The job is the caller's.
    virtual std::unique_ptr<DownloadJob> Start(const DownloadRequest& request, DownloadSink& sink) = 0;
};

// HTTP and HTTPS through QNetworkAccessManager, local files by file: URL. The system's proxy
// (QNetworkProxyFactory::setUseSystemConfiguration: Windows' settings, http_proxy and https_proxy
// on Linux) and the system's certificate store; no TLS error is ever ignored.
class NetworkDownloader : public Downloader {
public:
    // At most 30 s without a byte, whether connecting or reading.
    static constexpr std::chrono::milliseconds kStallTimeout{30000};
    static constexpr std::chrono::milliseconds kConnectTimeout{30000};

    NetworkDownloader();
    ~NetworkDownloader() override;

    std::unique_ptr<DownloadJob> Start(const DownloadRequest& request, DownloadSink& sink) override;

    // Shorter waits, for tests.
    void SetTimeouts(std::chrono::milliseconds connect, std::chrono::milliseconds stall);
    // Certificates trusted for this downloader's HTTPS besides the system's: a test's own CA.
    // Nothing outside tests calls it, and no setting reaches it.
    void AddCaCertificates(const QList<QSslCertificate>& certificates);

private:
    std::unique_ptr<QNetworkAccessManager> m_manager;
    std::chrono::milliseconds m_connectTimeout = kConnectTimeout;
    std::chrono::milliseconds m_stallTimeout = kStallTimeout;
    QList<QSslCertificate> m_extraCa;
};

} // namespace waypatch::update
