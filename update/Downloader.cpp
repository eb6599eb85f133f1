// SPDX-License-Identifier: Apache-2.0
#include "update/Downloader.h"

#include <QNetworkAccessManager>

namespace waypatch::update {

void DownloadJob::Finish(DownloadResult result) {
    if (m_finished)
        return;
    m_finished = true;
    m_result = std::move(result);
    emit finished();
}

NetworkDownloader::NetworkDownloader() : m_manager(std::make_unique<QNetworkAccessManager>()) {}
NetworkDownloader::~NetworkDownloader() = default;

void NetworkDownloader::SetTimeouts(std::chrono::milliseconds connect, std::chrono::milliseconds stall) {
    m_connectTimeout = connect;
    m_stallTimeout = stall;
}

void NetworkDownloader::AddCaCertificates(const QList<QSslCertificate>& certificates) {
    m_extraCa << certificates;
}

} // namespace waypatch::update
