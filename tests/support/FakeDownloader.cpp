// SPDX-License-Identifier: Apache-2.0
#include "FakeDownloader.h"

#include <QTimer>

using namespace waypatch::update;

namespace {

class FakeJob : public DownloadJob {
public:
    FakeJob(const DownloadRequest& request, DownloadSink& sink, FakeDownloader::File* file) : m_sink(sink) {
        QTimer::singleShot(file ? file->delayMs : 0, this, [this, request, file] { Answer(request, file); });
    }

    void Abort() override {
        DownloadResult result;
        result.status = DownloadStatus::Aborted;
        Finish(result);
    }

private:
    void Answer(const DownloadRequest& request, FakeDownloader::File* file) {
        DownloadResult result;
        if (!file) {
            result.status = DownloadStatus::NotFound;
            return Finish(result);
        }
        if (file->stall)
            return;
        result.etag = file->etag;
        if (!file->etag.isEmpty() && request.ifNoneMatch == file->etag) {
            result.status = DownloadStatus::NotModified;
            return Finish(result);
        }
        const bool resume = request.offset > 0 && !file->ignoreRange && request.ifRange == file->etag &&
                            request.offset < file->body.size();
        const qint64 at = resume ? request.offset : 0;
        QByteArray body = file->body.mid(at);
        result.resumed = resume;
        bool cut = false;
        if (file->cutAfter >= 0) {
            body = body.left(file->cutAfter);
            file->cutAfter = -1;
            cut = true;
        }
        bool tooLong = false;
        if (at + body.size() > request.maxBytes) {
            body = body.left(request.maxBytes - at);
            tooLong = true;
        }
        if (!m_sink.Start(at) || !m_sink.Write(body.constData(), body.size())) {
            result.status = DownloadStatus::SinkFailed;
            return Finish(result);
        }
        result.received = body.size();
        emit progress(at + body.size(), file->claimedTotal >= 0 ? file->claimedTotal : file->body.size());
        result.status = tooLong ? DownloadStatus::TooLong : cut ? DownloadStatus::Failed : DownloadStatus::Complete;
        if (cut)
            result.error = Words::Plain(QStringLiteral("the connection was closed"));
        Finish(result);
    }

    DownloadSink& m_sink;
};

} // namespace

std::unique_ptr<DownloadJob> FakeDownloader::Start(const DownloadRequest& request, DownloadSink& sink) {
    requests << request;
    return std::make_unique<FakeJob>(request, sink, Find(request.url));
}
