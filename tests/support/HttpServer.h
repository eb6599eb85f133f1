// SPDX-License-Identifier: Apache-2.0
#pragma once
// A small HTTP/1.1 server on 127.0.0.1 for the update tests, in a thread of its own, serving what
// the test puts at each path, and misbehaving on demand: it cuts a body, stalls, never answers,
// sends bytes slowly, ignores range requests, lies about sizes, or answers with an error status.
// With a TlsIdentity it speaks HTTPS with a certificate of the test's own CA.
//
// Each connection serves one request and is closed (Connection: close).

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QSslCertificate>
#include <QSslKey>
#include <QString>
#include <QThread>

#include <memory>
#include <optional>

struct Served {
    QByteArray body;
    QByteArray etag;         // sent as ETag; empty: none
    QByteArray lastModified; // sent as Last-Modified; empty: none
    int status = 200;        // another status answers with it and no body (e.g. 500, 403)
    // The first `faultyAnswers` answers with a body misbehave (then it is served properly):
    qint64 cutAfter = -1;   // close the connection after this many body bytes
    qint64 stallAfter = -1; // send this many body bytes, then nothing, the connection open
    int faultyAnswers = 1;
    bool neverAnswer = false;            // read the request and never answer
    bool ignoreRange = false;            // answer a range request with the whole file (200)
    std::optional<qint64> claimedLength; // Content-Length sent instead of the body's own
    bool noLength = false;               // no Content-Length: the body ends when the connection closes
    int chunkDelayMs = 0;                // send the body 1 KiB at a time, this long apart
};

// A server certificate for 127.0.0.1 signed by a CA made for the test (openssl).
struct TlsIdentity {
    QSslCertificate ca;
    QSslCertificate certificate;
    QSslKey key;
    // Made with the openssl tool in a temporary folder; nothing when it is not there.
    static std::optional<TlsIdentity> Make();
};

struct SeenRequest {
    QByteArray path;
    QHash<QByteArray, QByteArray> headers; // names in lower case
    int status = 0;                        // what it was answered with (0: not answered)
};

class HttpServer {
public:
    explicit HttpServer(std::optional<TlsIdentity> tls = std::nullopt);
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    bool IsListening() const { return m_port != 0; }
    quint16 Port() const { return m_port; }
    // "http://127.0.0.1:PORT/" (https with a TlsIdentity), plus `path`.
    QString Url(const QString& path = {}) const;

    // What a path ("/feed/feed.json") answers; a path not put answers 404.
    void Put(const QByteArray& path, const Served& served);
    // Every file of `folder` under `prefix` ("/feed/"), with an ETag and Last-Modified each.
    void PutFolder(const QByteArray& prefix, const QString& folder);
    // Changes what is served at `path` in place (it must be there).
    void Change(const QByteArray& path, const std::function<void(Served&)>& change);
    void Remove(const QByteArray& path);

    QList<SeenRequest> Requests() const;
    // The requests for `path`, in order.
    QList<SeenRequest> RequestsFor(const QByteArray& path) const;

    struct Shared; // what the server's thread and the test share

private:
    std::shared_ptr<Shared> m_shared;
    QThread m_thread;
    quint16 m_port = 0;
    bool m_tls = false;
};
