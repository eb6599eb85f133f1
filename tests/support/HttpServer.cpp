// SPDX-License-Identifier: Apache-2.0
#include "HttpServer.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSemaphore>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>

struct HttpServer::Shared {
    mutable QMutex mutex;
    QHash<QByteArray, Served> routes;
    QHash<QByteArray, int> faultsServed;
    QList<SeenRequest> requests;
};

namespace {

constexpr qint64 kSlowChunk = 1024;

bool RunOpenssl(const QStringList& arguments, const QString& folder) {
    QProcess openssl;
    openssl.setWorkingDirectory(folder);
    openssl.start(QStringLiteral("openssl"), arguments);
    return openssl.waitForFinished(30000) && openssl.exitStatus() == QProcess::NormalExit && openssl.exitCode() == 0;
}

QByteArray ReadFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray Reason(int status) {
    switch (status) {
    case 200:
        return "OK";
    case 206:
        return "Partial Content";
    case 304:
        return "Not Modified";
    case 404:
        return "Not Found";
    case 416:
        return "Range Not Satisfiable";
    case 500:
        return "Internal Server Error";
    default:
        return "Status";
    }
}

// One connection: the request read, one answer, closed.
class Connection : public QObject {
public:
    Connection(QTcpSocket* socket, std::shared_ptr<HttpServer::Shared> shared)
        : m_socket(socket), m_shared(std::move(shared)) {
        m_socket->setParent(this);
        connect(m_socket, &QTcpSocket::readyRead, this, &Connection::Read);
        connect(m_socket, &QTcpSocket::disconnected, this, &QObject::deleteLater);
        connect(&m_timer, &QTimer::timeout, this, &Connection::SendSlowly);
    }

private:
    void Read() {
        if (m_answered)
            return;
        m_buffer += m_socket->readAll();
        const qsizetype end = m_buffer.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        m_answered = true;
        const QList<QByteArray> lines = m_buffer.left(end).split('\n');
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        SeenRequest request;
        request.path = QByteArray::fromPercentEncoding(first.value(1));
        m_path = request.path;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines[i].indexOf(':');
            if (colon > 0)
                request.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
        }
        Answer(request);
    }

    void Answer(SeenRequest& request) {
        Served served;
        bool found = false;
        bool faulty = false;
        qsizetype index = 0;
        {
            const QMutexLocker lock(&m_shared->mutex);
            found = m_shared->routes.contains(request.path);
            if (found) {
                served = m_shared->routes.value(request.path);
                const bool misbehaves = served.cutAfter >= 0 || served.stallAfter >= 0;
                faulty = misbehaves && m_shared->faultsServed.value(request.path) < served.faultyAnswers;
            }
            index = m_shared->requests.size();
            m_shared->requests << request;
        }
        auto seen = [&](int status) {
            const QMutexLocker lock(&m_shared->mutex);
            m_shared->requests[index].status = status;
        };
        if (!found)
            return Send(404, {}, {}, served, false, seen);
        if (served.neverAnswer)
            return; // the connection stays open, silent
        if (served.status != 200)
            return Send(served.status, {}, {}, served, false, seen);
        const QByteArray ifNoneMatch = request.headers.value("if-none-match");
        const QByteArray ifModifiedSince = request.headers.value("if-modified-since");
        if ((!served.etag.isEmpty() && ifNoneMatch == served.etag) ||
            (ifNoneMatch.isEmpty() && !served.lastModified.isEmpty() && ifModifiedSince == served.lastModified))
            return Send(304, {}, {}, served, false, seen);

        QByteArray range = request.headers.value("range");
        const QByteArray ifRange = request.headers.value("if-range");
        // If-Range: the range only while the file is the one the client's bytes came from.
        if (!ifRange.isEmpty() && ifRange != served.etag && ifRange != served.lastModified)
            range.clear();
        if (!range.isEmpty() && !served.ignoreRange && range.startsWith("bytes=") && range.endsWith('-')) {
            const qint64 from = range.mid(6).chopped(1).toLongLong();
            if (from >= served.body.size())
                return Send(416, "Content-Range: bytes */" + QByteArray::number(served.body.size()) + "\r\n", {},
                            served, false, seen);
            const QByteArray headers = "Content-Range: bytes " + QByteArray::number(from) + '-' +
                                       QByteArray::number(served.body.size() - 1) + '/' +
                                       QByteArray::number(served.body.size()) + "\r\n";
            return Send(206, headers, served.body.mid(from), served, faulty, seen);
        }
        Send(200, {}, served.body, served, faulty, seen);
    }

    void Send(int status, const QByteArray& extraHeaders, const QByteArray& body, const Served& served, bool faulty,
              const std::function<void(int)>& seen) {
        seen(status);
        QByteArray head = "HTTP/1.1 " + QByteArray::number(status) + ' ' + Reason(status) + "\r\n";
        head += "Connection: close\r\n";
        if (!served.etag.isEmpty())
            head += "ETag: " + served.etag + "\r\n";
        if (!served.lastModified.isEmpty())
            head += "Last-Modified: " + served.lastModified + "\r\n";
        if (status == 200 || status == 206 || status == 416)
            head += "Accept-Ranges: bytes\r\n";
        head += extraHeaders;
        const bool hasBody = status == 200 || status == 206;
        if (hasBody && !served.noLength)
            head += "Content-Length: " + QByteArray::number(served.claimedLength.value_or(body.size())) + "\r\n";
        else if (!hasBody)
            head += "Content-Length: 0\r\n";
        head += "\r\n";
        m_socket->write(head);
        if (!hasBody)
            return Close();
        m_body = body;
        if (faulty && served.cutAfter >= 0) {
            m_body = body.left(served.cutAfter);
            m_closeAfter = true;
            CountFault();
        } else if (faulty && served.stallAfter >= 0) {
            m_body = body.left(served.stallAfter);
            m_closeAfter = false; // and then nothing
            CountFault();
        } else {
            m_closeAfter = true;
        }
        if (served.chunkDelayMs > 0) {
            m_timer.start(served.chunkDelayMs);
            SendSlowly();
            return;
        }
        m_socket->write(m_body);
        if (m_closeAfter)
            Close();
    }

    void CountFault() {
        const QMutexLocker lock(&m_shared->mutex);
        ++m_shared->faultsServed[m_path];
    }

    void SendSlowly() {
        if (m_sent >= m_body.size()) {
            m_timer.stop();
            if (m_closeAfter)
                Close();
            return;
        }
        m_socket->write(m_body.mid(m_sent, kSlowChunk));
        m_sent += kSlowChunk;
    }

    void Close() {
        m_socket->flush();
        m_socket->disconnectFromHost();
    }

    QTcpSocket* m_socket;
    std::shared_ptr<HttpServer::Shared> m_shared;
    QByteArray m_buffer;
    QByteArray m_path;
    QByteArray m_body;
    qint64 m_sent = 0;
    bool m_answered = false;
    bool m_closeAfter = true;
    QTimer m_timer;
};

} // namespace

std::optional<TlsIdentity> TlsIdentity::Make() {
    QTemporaryDir dir;
    const QString f = dir.path();
    const bool made =
        RunOpenssl({"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout",
                    "ca.key", "-out", "ca.crt", "-days", "2", "-subj", "/CN=Waypatch test CA", "-addext",
                    "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign,cRLSign"},
                   f) &&
        RunOpenssl({"req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout",
                    "server.key", "-out", "server.csr", "-subj", "/CN=127.0.0.1"},
                   f) &&
        [&] {
            QFile ext(dir.filePath(QStringLiteral("server.ext")));
            return ext.open(QIODevice::WriteOnly) &&
                   ext.write("subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n") >
                       0;
        }() &&
        RunOpenssl({"x509", "-req", "-in", "server.csr", "-CA", "ca.crt", "-CAkey", "ca.key", "-CAcreateserial", "-out",
                    "server.crt", "-days", "2", "-extfile", "server.ext"},
                   f);
    if (!made)
        return std::nullopt;
    TlsIdentity identity;
    identity.ca = QSslCertificate(ReadFile(dir.filePath(QStringLiteral("ca.crt"))));
    identity.certificate = QSslCertificate(ReadFile(dir.filePath(QStringLiteral("server.crt"))));
    identity.key = QSslKey(ReadFile(dir.filePath(QStringLiteral("server.key"))), QSsl::Ec);
    if (identity.ca.isNull() || identity.certificate.isNull() || identity.key.isNull())
        return std::nullopt;
    return identity;
}

HttpServer::HttpServer(std::optional<TlsIdentity> tls) : m_shared(std::make_shared<Shared>()), m_tls(tls.has_value()) {
    m_thread.start();
    QSemaphore ready;
    QTcpServer* server = nullptr;
    // The server is made in its thread, so its connections live and answer there.
    auto* context = new QObject;
    context->moveToThread(&m_thread);
    QMetaObject::invokeMethod(context, [&, shared = m_shared] {
        if (tls) {
            auto* sslServer = new QSslServer(context);
            QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
            configuration.setLocalCertificate(tls->certificate);
            configuration.setPrivateKey(tls->key);
            configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
            sslServer->setSslConfiguration(configuration);
            server = sslServer;
            QObject::connect(sslServer, &QSslServer::errorOccurred, sslServer,
                             [](QSslSocket* socket, QAbstractSocket::SocketError) { socket->deleteLater(); });
        } else {
            server = new QTcpServer(context);
        }
        QObject::connect(server, &QTcpServer::pendingConnectionAvailable, server, [server, shared] {
            while (QTcpSocket* socket = server->nextPendingConnection())
                new Connection(socket, shared);
        });
        if (server->listen(QHostAddress::LocalHost, 0))
            m_port = server->serverPort();
        ready.release();
    });
    ready.acquire();
    QObject::connect(&m_thread, &QThread::finished, context, &QObject::deleteLater);
}

HttpServer::~HttpServer() {
    m_thread.quit();
    m_thread.wait();
}

QString HttpServer::Url(const QString& path) const {
    return QStringLiteral("%1://127.0.0.1:%2/%3")
        .arg(m_tls ? QStringLiteral("https") : QStringLiteral("http"))
        .arg(m_port)
        .arg(path.startsWith(QLatin1Char('/')) ? path.mid(1) : path);
}

void HttpServer::Put(const QByteArray& path, const Served& served) {
    const QMutexLocker lock(&m_shared->mutex);
    m_shared->routes.insert(path, served);
    m_shared->faultsServed.remove(path);
}

void HttpServer::PutFolder(const QByteArray& prefix, const QString& folder) {
    const QFileInfoList files = QDir(folder).entryInfoList(QDir::Files);
    for (const QFileInfo& file : files) {
        Served served;
        served.body = ReadFile(file.absoluteFilePath());
        served.etag =
            '"' + QByteArray::number(qHash(served.body), 16) + '-' + QByteArray::number(served.body.size()) + '"';
        served.lastModified = "Wed, 30 Dec 2026 08:00:00 GMT";
        Put(prefix + file.fileName().toUtf8(), served);
    }
}

void HttpServer::Change(const QByteArray& path, const std::function<void(Served&)>& change) {
    const QMutexLocker lock(&m_shared->mutex);
    change(m_shared->routes[path]);
    m_shared->faultsServed.remove(path);
}

void HttpServer::Remove(const QByteArray& path) {
    const QMutexLocker lock(&m_shared->mutex);
    m_shared->routes.remove(path);
}

QList<SeenRequest> HttpServer::Requests() const {
    const QMutexLocker lock(&m_shared->mutex);
    return m_shared->requests;
}

QList<SeenRequest> HttpServer::RequestsFor(const QByteArray& path) const {
    QList<SeenRequest> found;
    for (const SeenRequest& request : Requests())
        if (request.path == path)
            found << request;
    return found;
}
