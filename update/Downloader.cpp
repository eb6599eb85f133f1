// SPDX-License-Identifier: Apache-2.0
#include "update/Downloader.h"

#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkProxyFactory>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSslConfiguration>
#include <QTimer>

namespace waypatch::update {

namespace {

constexpr qint64 kChunk = 256 * 1024;

// The system's proxy, but never for this computer itself: a proxy cannot reach 127.0.0.1 here.
class SystemProxies : public QNetworkProxyFactory {
public:
    QList<QNetworkProxy> queryProxy(const QNetworkProxyQuery& query) override {
        const QString host = query.peerHostName().toLower();
        if (host == QLatin1String("localhost") || host == QLatin1String("127.0.0.1") || host == QLatin1String("::1") ||
            host == QLatin1String("[::1]"))
            return {QNetworkProxy(QNetworkProxy::NoProxy)};
#ifndef Q_OS_WIN
        // Qt's own reading of the environment knows only http_proxy; https goes through https_proxy
        // where one is set, as curl and wget do.
        if (query.protocolTag().toLower() == QLatin1String("https")) {
            QByteArray given = qgetenv("https_proxy");
            if (given.isEmpty())
                given = qgetenv("HTTPS_PROXY");
            const QUrl proxy = QUrl::fromUserInput(QString::fromLocal8Bit(given));
            if (!given.isEmpty() && proxy.isValid() && !NoProxyFor(host))
                return {QNetworkProxy(QNetworkProxy::HttpProxy, proxy.host(), quint16(proxy.port(8080)),
                                      proxy.userName(), proxy.password())};
        }
#endif
        return systemProxyForQuery(query);
    }

private:
    // no_proxy: names and domain suffixes separated by commas; "*" for every host.
    static bool NoProxyFor(const QString& host) {
        for (const QByteArray& raw : qgetenv("no_proxy").split(',')) {
            QString entry = QString::fromLocal8Bit(raw.trimmed()).toLower();
            if (entry == QLatin1String("*"))
                return true;
            if (entry.startsWith(QLatin1Char('.')))
                entry.remove(0, 1);
            if (!entry.isEmpty() && (host == entry || host.endsWith(QLatin1Char('.') + entry)))
                return true;
        }
        return false;
    }
};

// One HTTP or HTTPS request.
class NetworkJob : public DownloadJob {
public:
    NetworkJob(QNetworkAccessManager& manager, const DownloadRequest& request, DownloadSink& sink,
               const QList<QSslCertificate>& extraCa, std::chrono::milliseconds connectTimeout,
               std::chrono::milliseconds stallTimeout)
        : m_request(request), m_sink(sink), m_stallTimeout(stallTimeout) {
        QNetworkRequest http(request.url);
        // Only https may follow https; the body counted is the file's own bytes, never compressed.
        http.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
        http.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
        http.setRawHeader("Accept-Encoding", "identity");
        http.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("waypatch"));
        if (request.offset > 0) {
            http.setRawHeader("Range", "bytes=" + QByteArray::number(request.offset) + '-');
            http.setRawHeader("If-Range", request.ifRange);
        }
        if (!request.ifNoneMatch.isEmpty())
            http.setRawHeader("If-None-Match", request.ifNoneMatch);
        if (!request.ifModifiedSince.isEmpty())
            http.setRawHeader("If-Modified-Since", request.ifModifiedSince);
        if (!extraCa.isEmpty() && request.url.scheme() == QLatin1String("https")) {
            QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
            tls.addCaCertificates(extraCa);
            http.setSslConfiguration(tls);
        }
        m_timer.setSingleShot(true);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            m_timedOut = true;
            m_error =
                m_started
                    ? Say(QT_TRANSLATE_NOOP("waypatch", "%1 秒内没有收到数据"), double(m_stallTimeout.count()) / 1000.0)
                    : Say(QT_TRANSLATE_NOOP("waypatch", "%1 秒内没有应答"), double(m_timer.interval()) / 1000.0);
            if (m_reply)
                m_reply->abort();
        });
        m_timer.start(connectTimeout);
        m_reply = manager.get(http);
        connect(m_reply, &QNetworkReply::metaDataChanged, this, [this] { m_timer.start(m_stallTimeout); });
        connect(m_reply, &QNetworkReply::readyRead, this, &NetworkJob::Read);
        connect(m_reply, &QNetworkReply::finished, this, &NetworkJob::Done);
    }

    ~NetworkJob() override {
        if (m_reply) {
            m_reply->disconnect(this);
            m_reply->abort();
            m_reply->deleteLater();
        }
    }

    void Abort() override {
        if (m_outcome)
            return;
        m_aborted = true;
        if (m_reply)
            m_reply->abort();
    }

private:
    int Status() const { return m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(); }

    // The first bytes of a body: where they go, from the status and Content-Range.
    bool Begin() {
        if (m_started)
            return true;
        const int status = Status();
        if (status != 200 && status != 206)
            return false;
        qint64 at = 0;
        if (status == 206) {
            // A range other than the one asked for cannot be put after the bytes held.
            const QByteArray range = m_reply->rawHeader("Content-Range");
            const QByteArray expected = "bytes " + QByteArray::number(m_request.offset) + '-';
            if (m_request.offset <= 0 || !range.startsWith(expected)) {
                m_error = Say(QT_TRANSLATE_NOOP("waypatch", "服务器发来的是另一段（%1）"), QString::fromLatin1(range));
                return Stop(DownloadStatus::HttpError);
            }
            at = m_request.offset;
            m_resumed = true;
        }
        const QVariant length = m_reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid()) {
            m_total = at + length.toLongLong();
            if (m_total > m_request.maxBytes) {
                m_error = Say(QT_TRANSLATE_NOOP("waypatch", "声明了 %1 字节"), m_total);
                return Stop(DownloadStatus::TooLong);
            }
        }
        if (!m_sink.Start(at))
            return Stop(DownloadStatus::SinkFailed);
        m_held = at;
        m_started = true;
        return true;
    }

    void Read() {
        if (m_fault || m_aborted || m_timedOut)
            return;
        m_timer.start(m_stallTimeout);
        if (!Begin()) {
            if (m_reply && !m_fault)
                m_reply->readAll(); // an error page or a redirect's body: not the file
            return;
        }
        while (m_reply && m_reply->bytesAvailable() > 0) {
            const QByteArray chunk = m_reply->read(kChunk);
            if (m_held + chunk.size() > m_request.maxBytes) {
                m_error = Say(QT_TRANSLATE_NOOP("waypatch", "内容超过了 %1 字节"), m_request.maxBytes);
                Stop(DownloadStatus::TooLong);
                return;
            }
            if (!m_sink.Write(chunk.constData(), chunk.size())) {
                Stop(DownloadStatus::SinkFailed);
                return;
            }
            m_held += chunk.size();
            m_received += chunk.size();
        }
        emit progress(m_held, m_total);
    }

    // Ends the transfer with `fault`; the reply's finished() follows (at once, from abort()).
    bool Stop(DownloadStatus fault) {
        m_fault = fault;
        if (!m_inDone && m_reply)
            m_reply->abort();
        return false;
    }

    void Done() {
        m_timer.stop();
        m_inDone = true;
        if (!m_fault && !m_aborted && !m_timedOut && m_reply->error() == QNetworkReply::NoError)
            Read();
        DownloadResult result;
        result.httpStatus = Status();
        result.resumed = m_resumed;
        result.received = m_received;
        result.etag = m_reply->rawHeader("ETag");
        result.lastModified = m_reply->rawHeader("Last-Modified");
        result.error = m_error;
        const QNetworkReply::NetworkError error = m_reply->error();
        if (m_aborted) {
            result.status = DownloadStatus::Aborted;
        } else if (m_fault) {
            result.status = *m_fault;
        } else if (m_timedOut) {
            result.status = DownloadStatus::Timeout;
        } else if (result.httpStatus == 304) {
            result.status = DownloadStatus::NotModified;
        } else if (result.httpStatus == 404 || result.httpStatus == 410) {
            result.status = DownloadStatus::NotFound;
            result.error = Words::Plain(StatusLine());
        } else if (result.httpStatus != 0 && result.httpStatus != 200 && result.httpStatus != 206) {
            result.status = DownloadStatus::HttpError;
            result.error = Words::Plain(StatusLine());
        } else if (error != QNetworkReply::NoError) {
            result.status = error == QNetworkReply::TimeoutError ? DownloadStatus::Timeout : DownloadStatus::Failed;
            result.error = Words::Plain(m_reply->errorString());
        } else if (!m_started && !Begin()) {
            result.status = DownloadStatus::HttpError;
            result.error = Words::Plain(StatusLine());
        } else if (m_total >= 0 && m_held < m_total) {
            // Qt may end a reply whose connection closed early without an error: the length says it.
            result.status = DownloadStatus::Failed;
            result.error = Say(QT_TRANSLATE_NOOP("waypatch", "连接在收到 %2 字节中的 %1 字节后关闭"), m_held, m_total);
        } else {
            result.status = DownloadStatus::Complete;
        }
        m_reply->disconnect(this);
        m_reply->deleteLater();
        m_reply = nullptr;
        m_outcome = true;
        Finish(result);
    }

    QString StatusLine() const {
        return QStringLiteral("HTTP %1 %2")
            .arg(Status())
            .arg(m_reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString())
            .trimmed();
    }

    DownloadRequest m_request;
    DownloadSink& m_sink;
    std::chrono::milliseconds m_stallTimeout;
    QPointer<QNetworkReply> m_reply;
    QTimer m_timer;
    bool m_started = false;
    bool m_resumed = false;
    bool m_aborted = false;
    bool m_timedOut = false;
    bool m_outcome = false;
    bool m_inDone = false;
    std::optional<DownloadStatus> m_fault;
    Words m_error;
    qint64 m_held = 0;
    qint64 m_received = 0;
    qint64 m_total = -1;
};

// A file of a feed in a folder (a USB stick, a shared folder), read a chunk per turn of the event
// loop so that a large package does not hold up the window.
class LocalJob : public DownloadJob {
public:
    LocalJob(const DownloadRequest& request, DownloadSink& sink) : m_request(request), m_sink(sink) {
        m_file.setFileName(request.url.toLocalFile());
        QTimer::singleShot(0, this, &LocalJob::Begin);
    }

    void Abort() override {
        if (m_done)
            return;
        End(DownloadStatus::Aborted);
    }

private:
    void Begin() {
        if (m_done)
            return;
        if (!m_file.exists())
            return End(DownloadStatus::NotFound, Say(QT_TRANSLATE_NOOP("waypatch", "没有这个文件")));
        if (!m_file.open(QIODevice::ReadOnly))
            return End(DownloadStatus::Failed, Words::Plain(m_file.errorString()));
        m_total = m_file.size();
        if (m_total > m_request.maxBytes)
            return End(DownloadStatus::TooLong, Say(QT_TRANSLATE_NOOP("waypatch", "%1 字节"), m_total));
        const qint64 at = m_request.offset > 0 && m_request.offset <= m_total ? m_request.offset : 0;
        if (!m_file.seek(at))
            return End(DownloadStatus::Failed, Words::Plain(m_file.errorString()));
        if (!m_sink.Start(at))
            return End(DownloadStatus::SinkFailed);
        m_resumed = at > 0;
        m_held = at;
        QTimer::singleShot(0, this, &LocalJob::Next);
    }

    void Next() {
        if (m_done)
            return;
        // Never past the limit, even when the file grows while it is read.
        const QByteArray chunk = m_file.read(std::min(kChunk, m_request.maxBytes - m_held + 1));
        if (m_file.error() != QFileDevice::NoError)
            return End(DownloadStatus::Failed, Words::Plain(m_file.errorString()));
        if (chunk.isEmpty())
            return End(DownloadStatus::Complete);
        if (m_held + chunk.size() > m_request.maxBytes)
            return End(DownloadStatus::TooLong,
                       Say(QT_TRANSLATE_NOOP("waypatch", "文件超过了 %1 字节"), m_request.maxBytes));
        if (!m_sink.Write(chunk.constData(), chunk.size()))
            return End(DownloadStatus::SinkFailed);
        m_held += chunk.size();
        m_received += chunk.size();
        emit progress(m_held, m_total);
        QTimer::singleShot(0, this, &LocalJob::Next);
    }

    void End(DownloadStatus status, const Words& error = {}) {
        m_done = true;
        m_file.close();
        DownloadResult result;
        result.status = status;
        result.resumed = m_resumed;
        result.received = m_received;
        result.error = error;
        Finish(result);
    }

    DownloadRequest m_request;
    DownloadSink& m_sink;
    QFile m_file;
    bool m_done = false;
    bool m_resumed = false;
    qint64 m_held = 0;
    qint64 m_received = 0;
    qint64 m_total = -1;
};

} // namespace

void DownloadJob::Finish(DownloadResult result) {
    if (m_finished)
        return;
    m_finished = true;
    m_result = std::move(result);
    // Always through the loop, so a caller never hears the end from inside its own Start() or Abort().
    QTimer::singleShot(0, this, [this] { emit finished(); });
}

NetworkDownloader::NetworkDownloader() : m_manager(std::make_unique<QNetworkAccessManager>()) {
    m_manager->setProxyFactory(new SystemProxies); // the manager owns it
}

NetworkDownloader::~NetworkDownloader() = default;

std::unique_ptr<DownloadJob> NetworkDownloader::Start(const DownloadRequest& request, DownloadSink& sink) {
    if (request.url.isLocalFile())
        return std::make_unique<LocalJob>(request, sink);
    return std::make_unique<NetworkJob>(*m_manager, request, sink, m_extraCa, m_connectTimeout, m_stallTimeout);
}

void NetworkDownloader::SetTimeouts(std::chrono::milliseconds connect, std::chrono::milliseconds stall) {
    m_connectTimeout = connect;
    m_stallTimeout = stall;
}

void NetworkDownloader::AddCaCertificates(const QList<QSslCertificate>& certificates) {
    m_extraCa << certificates;
}

} // namespace waypatch::update
