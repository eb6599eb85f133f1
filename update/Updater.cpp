// SPDX-License-Identifier: Apache-2.0
#include "update/Updater.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

namespace waypatch::update {

namespace {

// The body in memory: feed.json and signatures, a few KiB to 1 MiB.
class MemorySink : public DownloadSink {
public:
    // Cuts back to the offset, so a body that begins again at 0 does not land behind bytes from an
    // earlier attempt.
    bool Start(qint64 offset) override {
        m_bytes.truncate(qsizetype(offset));
        return true;
    }
    bool Write(const char* data, qint64 size) override {
        m_bytes.append(data, qsizetype(size));
        return true;
    }
    const QByteArray& Bytes() const { return m_bytes; }

private:
    QByteArray m_bytes;
};

// The body into the partial file, after the bytes it holds (or over them, from the start).
class FileSink : public DownloadSink {
public:
    explicit FileSink(const QString& path) : m_file(path) {}
    // May be called again on an open file, which is then just cut or repositioned. ReadWrite is
    // needed: QFile empties a file opened with WriteOnly alone, and the bytes to go on from would
    // be lost.
    bool Start(qint64 offset) override {
        if (!m_file.isOpen() && !m_file.open(QIODevice::ReadWrite))
            return Fail();
        if (offset == 0 && !m_file.resize(0))
            return Fail();
        return m_file.seek(offset) || Fail();
    }
    // A short write counts as a failure, not as progress.
    bool Write(const char* data, qint64 size) override { return m_file.write(data, size) == size || Fail(); }
    // A file never opened closes successfully, as when the transfer failed before the first Start.
    // The flush result is taken before close(), because buffered bytes may fail to reach the disk
    // only at that point.
    bool Close() {
        if (!m_file.isOpen())
            return true;
        const bool ok = m_file.flush();
        m_file.close();
        return ok;
    }
    const QString& Error() const { return m_error; }

private:
    // Returns false so that callers can write `condition || Fail()`; the text is taken at once,
    // while errorString() still describes this failure.
    bool Fail() {
        m_error = QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(m_file.fileName()), m_file.errorString());
        return false;
    }
    QFile m_file;
    QString m_error;
};

Problem Refuse(Refusal refusal, const Words& detail = {}) {
    Problem problem;
    problem.refusal = refusal;
    problem.detail = detail;
    return problem;
}

// Data as the detail: a URL, a path, the system's words.
Problem Refuse(Refusal refusal, const QString& detail) {
    return Refuse(refusal, Words::Plain(detail));
}

// A failure of the transport in words: what failed and where.
Problem Unreachable(const DownloadResult& result, const QUrl& url) {
    // The transport's own words come first; without them a timeout is still told apart from other
    // failures.
    Words what = result.error;
    if (what.IsEmpty())
        what = result.status == DownloadStatus::Timeout ? Say(QT_TRANSLATE_NOOP("waypatch", "超时"))
                                                        : Say(QT_TRANSLATE_NOOP("waypatch", "失败"));
    return Refuse(Refusal::Unreachable, Say(QT_TRANSLATE_NOOP("waypatch", "%1：%2"), url.toDisplayString(), what));
}

// The partial file's note: where its bytes came from and the validator they came with, for If-Range.
struct PartialNote {
    QString url;
    QByteArray validator;
};

// A missing or damaged note gives empty fields. An empty address does not match the package's, so
// StartPackage begins from nothing.
PartialNote ReadNote(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QJsonObject note = QJsonDocument::fromJson(file.read(64 * 1024)).object();
    return {note.value(QLatin1String("url")).toString(), note.value(QLatin1String("validator")).toString().toLatin1()};
}

// Failure to write is not reported: without a usable note the next download just starts from the
// beginning.
void WriteNote(const QString& path, const PartialNote& note) {
    QJsonObject object;
    object.insert(QLatin1String("url"), note.url);
    object.insert(QLatin1String("validator"), QString::fromLatin1(note.validator));
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// A strong ETag names the bytes exactly; a weak one (W/…) may not be used with If-Range, and then
// the date is the validator.
QByteArray RangeValidator(const DownloadResult& result) {
    // An ETag of "abc" is returned as it is; for W/"abc" the Last-Modified date is returned
    // instead. With neither, the result is empty and StartPackage does not resume a remote file.
    if (!result.etag.isEmpty() && !result.etag.startsWith("W/"))
        return result.etag;
    return result.lastModified;
}

} // namespace

bool CheckOutcome::OffersOtherThan(const QByteArray& chosenSha256) const {
    // False after a failed check as well, since there is then no offer to compare. The chosen hash
    // may be in either case; the feed's is compared as it stands.
    return problem.Ok() && feed && feed->Current().sha256 != chosenSha256.toLower();
}

// A check goes through the first two and a download through the last two. JobEnded picks the
// handler by the stage, so it has to be set before the job that belongs to it is started.
enum class Stage { FeedJson, FeedSignature, Package, PackageSignature };

// One check or download, from its start to the signal that reports it. A check fetches the list,
// then its signature, and ends through Verify and EndCheck. A download fetches the package, then
// its signature, and ends by adding the file to the library or in EndDownload. Each step runs one
// job whose end leads to the next step, and m_run being set is what Busy reports.
struct Updater::Run {
    // Which request this is: an answer posted for an earlier one is dropped.
    quint64 number = 0;
    Stage stage = Stage::FeedJson;
    std::unique_ptr<DownloadJob> job;
    MemorySink memory;
    std::unique_ptr<FileSink> file;
    // Loaded once at the start of the run, so a key installed meanwhile counts from the next run
    // on.
    TrustedKeys keys;
    // The check: the copy held and what the server said of feed.json.
    std::optional<CachedFeed> cached;
    // Kept apart from the sink, which is used again for the signature.
    QByteArray json;
    // The ETag and date that came with the list must outlast the signature request, because Verify
    // stores them only after the list has passed.
    DownloadResult jsonAnswer;
    bool unchanged = false;
    // The download.
    FeedEntry entry;
    // The signature and the note lie beside this path, under the same name with a suffix added.
    QString partial;
    bool restarted = false; // the partial was dropped once already (a range the server refused)
};

Updater::Updater(Downloader& downloader, PackageLibrary& library, UpdateState& state, QObject* parent)
    : QObject(parent), m_downloader(downloader), m_library(library), m_state(state),
      m_now([] { return QDateTime::currentDateTimeUtc(); }) {}

Updater::~Updater() {
    m_run.reset(); // its job first, while the sinks it writes to are still there
}

// Supplies the time the feed is checked against and the time recorded as the last check. It must
// be callable, as it is called without a test.
void Updater::SetClock(std::function<QDateTime()> now) {
    m_now = std::move(now);
}

// Empty from the start of a check until that check passes, so a feed from an earlier check is not
// offered after a failed one.
const std::optional<VerifiedFeed>& Updater::LastFeed() const {
    return m_feed;
}

bool Updater::Busy() const {
    return m_run != nullptr;
}

// Does nothing when idle. Otherwise the cancelled outcome is emitted before this returns, so a
// caller such as Check reports the old run before it begins its own.
void Updater::Cancel() {
    if (!m_run)
        return;
    // Read before the run is destroyed, since it decides which signal to emit.
    const bool checking = m_run->stage == Stage::FeedJson || m_run->stage == Stage::FeedSignature;
    if (m_run->file)
        m_run->file->Close(); // the partial stays, to go on from there
    m_run.reset();
    if (checking) {
        CheckOutcome outcome;
        outcome.problem = Refuse(Refusal::Cancelled);
        emit checked(outcome);
    } else {
        DownloadOutcome outcome;
        outcome.problem = Refuse(Refusal::Cancelled);
        emit downloaded(outcome);
    }
}

// Takes the place of whatever is under way, a download included. The feed held is dropped before
// anything is fetched, so Download has nothing to work from until this check succeeds.
void Updater::Check(const FeedSource& source) {
    Cancel();
    m_source = source;
    m_feed.reset();
    m_run = std::make_unique<Run>();
    m_run->number = ++m_runs;
    m_run->keys = TrustedKeys::Load(source.keyFolders);
    // The answer goes through the event loop, so the signal does not arrive while the caller is
    // still inside Check.
    if (m_run->keys.IsEmpty()) {
        // Nothing is fetched for a feed that could not be checked.
        QTimer::singleShot(0, this, [this, run = m_run->number] {
            // The run can be cancelled or replaced before the timer fires: an answer posted by run
            // 4 finds run 5 in its place and does nothing.
            if (m_run && m_run->number == run)
                EndCheck(Refuse(Refusal::NoKeys));
        });
        return;
    }
    const QUrl url = source.FileUrl(QLatin1String(kFeedFile));
    DownloadRequest request;
    request.url = url;
    request.maxBytes = kMaxFeedBytes;
    // Local feeds are read anew each time and are neither looked up in the cache nor stored there.
    if (!source.IsLocal()) {
        m_run->cached = m_state.Cached(url);
        if (m_run->cached) {
            // These let the server answer NotModified, and the copy held then takes the place of
            // the body.
            request.ifNoneMatch = m_run->cached->etag;
            request.ifModifiedSince = m_run->cached->lastModified;
        }
    }
    StartJob(request, m_run->memory);
}

// The sink must outlive the job, which is why both sinks belong to the run. The signals are
// connected after Start returns, so a job that finished inside Start would go unheard.
void Updater::StartJob(const DownloadRequest& request, DownloadSink& sink) {
    m_run->job = m_downloader.Start(request, sink);
    DownloadJob* job = m_run->job.get();
    // Out of the size the signed list gives, whatever the server says.
    connect(job, &DownloadJob::progress, this, [this, job](qint64 held, qint64) {
        // Comparing the pointer drops signals from a job that is no longer the current one. The
        // list and the signatures report no progress.
        if (m_run && m_run->job.get() == job && m_run->stage == Stage::Package)
            emit progress(held, m_run->entry.size);
    });
    connect(job, &DownloadJob::finished, this, [this, job] {
        // The same guard as for progress: after a cancel, m_run is empty or holds another job.
        if (m_run && m_run->job.get() == job)
            JobEnded();
    });
}

void Updater::JobEnded() {
    // Copied, because the job is given up before the result is used. The handler called below may
    // start the next job or destroy the run, so nothing here may touch m_run after it.
    const DownloadResult result = m_run->job->Result();
    // Deleted later: this runs from the job's own signal.
    m_run->job.release()->deleteLater();
    switch (m_run->stage) {
    case Stage::FeedJson:
        return FeedJsonEnded(result);
    case Stage::FeedSignature:
        return FeedSignatureEnded(result);
    case Stage::Package:
        return PackageEnded(result);
    case Stage::PackageSignature:
        return PackageSignatureEnded(result);
    }
}

// A complete list leads on to its signature and an unchanged one straight to Verify if a copy is
// held; other answers end the check.
void Updater::FeedJsonEnded(const DownloadResult& result) {
    const QUrl url = m_source->FileUrl(QLatin1String(kFeedFile));
    switch (result.status) {
    case DownloadStatus::Complete:
        break;
    case DownloadStatus::NotModified:
        // Unchanged, says the server: the copy held is checked again as a whole, signature and clock.
        if (m_run->cached) {
            // Also tells Verify that the cache needs no rewriting.
            m_run->unchanged = true;
            m_run->json = m_run->cached->json;
            m_run->jsonAnswer = result;
            return Verify(m_run->cached->signature);
        }
        return EndCheck(
            Refuse(Refusal::Unreachable, Say(QT_TRANSLATE_NOOP("waypatch", "%1：服务器说没有改动，但本机没有保存副本"),
                                             url.toDisplayString())));
    case DownloadStatus::NotFound:
        return EndCheck(Refuse(Refusal::NotFound, url.toDisplayString()));
    case DownloadStatus::TooLong:
        return EndCheck(Refuse(Refusal::FeedTooLarge, url.toDisplayString()));
    case DownloadStatus::Aborted:
        return EndCheck(Refuse(Refusal::Cancelled));
    case DownloadStatus::HttpError:
    case DownloadStatus::Timeout:
    case DownloadStatus::Failed:
    case DownloadStatus::SinkFailed:
        return EndCheck(Unreachable(result, url));
    }
    // Taken out before the sink is replaced for the signature below.
    m_run->json = m_run->memory.Bytes();
    m_run->jsonAnswer = result;
    m_run->memory = MemorySink{};
    // Set before StartJob, or the signature's end would be handled as another list.
    m_run->stage = Stage::FeedSignature;
    DownloadRequest request;
    request.url = m_source->FileUrl(QLatin1String(kFeedFile) + QLatin1String(kSignatureSuffix));
    request.maxBytes = kMaxSignatureBytes;
    StartJob(request, m_run->memory);
}

void Updater::FeedSignatureEnded(const DownloadResult& result) {
    const QUrl url = m_source->FileUrl(QLatin1String(kFeedFile) + QLatin1String(kSignatureSuffix));
    switch (result.status) {
    case DownloadStatus::Complete:
        return Verify(m_run->memory.Bytes());
    case DownloadStatus::NotFound:
        // A missing signature is reported as an unsigned list, not as a wrong address.
        return EndCheck(Refuse(Refusal::FeedUnsigned, url.toDisplayString()));
    case DownloadStatus::TooLong:
        return EndCheck(Refuse(Refusal::SignatureTooLarge, url.toDisplayString()));
    case DownloadStatus::Aborted:
        return EndCheck(Refuse(Refusal::Cancelled));
    // This request carries no validators, so such an answer has no copy to refer to and counts as
    // a failure of the transport.
    case DownloadStatus::NotModified:
    case DownloadStatus::HttpError:
    case DownloadStatus::Timeout:
    case DownloadStatus::Failed:
    case DownloadStatus::SinkFailed:
        return EndCheck(Unreachable(result, url));
    }
}

void Updater::Verify(const QByteArray& signature) {
    // The list, new or cached, is judged against the run's keys, the sequences read from disk at
    // this moment and the clock. Nothing is recorded before it has passed.
    FeedCheck check = FeedCheck::Verify(m_run->json, signature, m_run->keys, m_state.Sequences(), m_now());
    if (!check.problem.Ok())
        return EndCheck(check.problem);
    // Refers into `check` and is valid only until its feed is moved to m_feed below.
    const VerifiedFeed& feed = *check.feed;
    Words error;
    // The sequence is what stops an old list later: a feed whose sequence cannot be kept is not taken.
    if (!m_state.Accept(feed.KeyId(), feed.Contents().sequence, &error))
        return EndCheck(Refuse(Refusal::LibraryFailed, error));
    // An unchanged list is already in the cache with its validators.
    if (!m_source->IsLocal() && !m_run->unchanged) {
        CachedFeed cached;
        cached.json = feed.Json();
        cached.signature = feed.Signature();
        cached.etag = m_run->jsonAnswer.etag;
        cached.lastModified = m_run->jsonAnswer.lastModified;
        // The result is not looked at: failing to keep a copy does not fail a check that has
        // passed.
        m_state.SetCached(m_source->FileUrl(QLatin1String(kFeedFile)), cached);
    }
    // Must come before EndCheck, which fills the outcome from m_feed.
    m_feed = std::move(*check.feed);
    EndCheck(Problem{});
}

// The outcome is built while the run still exists, then the run is destroyed, and the signal comes
// last. A slot can therefore call Check or Download at once and finds the updater idle.
void Updater::EndCheck(const Problem& problem) {
    CheckOutcome outcome;
    outcome.problem = problem;
    if (problem.Ok() && m_feed) {
        outcome.feed = m_feed;
        outcome.unchanged = m_run->unchanged;
        outcome.inLibrary = m_library.Find(m_feed->Current().sha256);
    }
    // A transient problem leaves the old time in place, so CheckDue does not treat the attempt as
    // a check made.
    if (!problem.Transient())
        m_state.SetLastCheck(m_now());
    m_run.reset();
    emit checked(outcome);
}

// Works from the feed of the last successful check. Called during a check, it cancels that check,
// whose start already dropped the feed, and so ends with NoFeed.
void Updater::Download() {
    if (m_run && m_run->stage != Stage::FeedJson && m_run->stage != Stage::FeedSignature)
        return; // one download at a time: the one under way goes on
    Cancel();
    m_run = std::make_unique<Run>();
    m_run->number = ++m_runs;
    if (!m_feed || !m_source) {
        QTimer::singleShot(0, this, [this, run = m_run->number] {
            if (m_run && m_run->number == run)
                EndDownload(Refuse(Refusal::NoFeed));
        });
        return;
    }
    m_run->stage = Stage::Package;
    m_run->keys = TrustedKeys::Load(m_source->keyFolders);
    m_run->entry = m_feed->Current();
    // A package already in the library is found by its hash and nothing is fetched. The lambda
    // takes its own copy of the result, as it runs after this function has returned.
    if (const auto held = m_library.Find(m_run->entry.sha256)) {
        QTimer::singleShot(0, this, [this, run = m_run->number, held = *held] {
            if (!m_run || m_run->number != run)
                return;
            m_run.reset();
            DownloadOutcome outcome;
            outcome.package = held;
            outcome.alreadyHad = true;
            emit downloaded(outcome);
        });
        return;
    }
    m_run->partial = m_library.PartialPath(m_run->entry.sha256);
    // Clears what is left of other packages and spares the one about to be fetched or resumed.
    m_library.DropOtherPartials(m_run->entry.sha256);
    StartPackage();
}

// Called by Download, and again after a refused range. It decides afresh from the disk how much of
// the file can be kept.
void Updater::StartPackage() {
    const QString& partial = m_run->partial;
    if (!QDir().mkpath(QFileInfo(partial).absolutePath())) {
        return EndDownload(
            Refuse(Refusal::LibraryFailed, Say(QT_TRANSLATE_NOOP("waypatch", "%1 无法创建"),
                                               QDir::toNativeSeparators(QFileInfo(partial).absolutePath()))));
    }
    const QUrl url = m_source->FileUrl(m_run->entry.file);
    const PartialNote note = ReadNote(partial + QStringLiteral(".json"));
    // With 1000 bytes listed and 400 held from the same address with a validator, the request
    // starts at 400. With 1200 held, or a note naming another address, it starts at 0.
    qint64 held = QFileInfo(partial).isFile() ? QFileInfo(partial).size() : 0;
    // Bytes held go on only from the same address, with a validator to ask If-Range with.
    if (held > m_run->entry.size || note.url != url.toString() || (note.validator.isEmpty() && !url.isLocalFile()))
        held = 0;
    // An entry of size 0 does not take this path, so its file is still created by a request.
    if (held == m_run->entry.size && held > 0) {
        // Complete already (the check was not reached last time): only the signature is missing.
        m_run->stage = Stage::PackageSignature;
        return StartPackageSignature();
    }
    m_run->file = std::make_unique<FileSink>(partial);
    DownloadRequest request;
    request.url = url;
    // The signed list sets the limit; a longer body ends as TooLong and not as a larger file.
    request.maxBytes = m_run->entry.size;
    request.offset = held;
    // With If-Range a server whose file has changed sends the whole of it instead of the range, so
    // old and new bytes are not joined.
    request.ifRange = note.validator;
    m_run->stage = Stage::Package;
    StartJob(request, *m_run->file);
}

void Updater::PackageEnded(const DownloadResult& result) {
    const QUrl url = m_source->FileUrl(m_run->entry.file);
    // The file must be closed before it is checked or deleted, since Windows does not remove a
    // file that is open. The error text is copied because the sink goes next.
    const bool closed = m_run->file->Close();
    const QString sinkError = m_run->file->Error();
    m_run->file.reset();
    // What the bytes came with, so that an interrupted download can go on from them.
    if (QFileInfo(m_run->partial).isFile())
        WriteNote(m_run->partial + QStringLiteral(".json"), {url.toString(), RangeValidator(result)});
    // Ends that pass true delete the partial file together with the note just written; the others
    // keep both for a later attempt.
    switch (result.status) {
    case DownloadStatus::Complete:
        if (!closed)
            return EndDownload(Refuse(Refusal::LibraryFailed, sinkError), true);
        m_run->stage = Stage::PackageSignature;
        return StartPackageSignature();
    case DownloadStatus::TooLong: {
        Problem problem = Refuse(Refusal::LongerThanSize, url.toDisplayString());
        // The size goes along for the text, which names the number of bytes listed.
        problem.expected = QString::number(m_run->entry.size);
        return EndDownload(problem, true);
    }
    case DownloadStatus::NotFound:
        return EndDownload(Refuse(Refusal::NotFound, url.toDisplayString()), true);
    case DownloadStatus::SinkFailed:
        return EndDownload(Refuse(Refusal::LibraryFailed, sinkError), true);
    case DownloadStatus::Aborted:
        return EndDownload(Refuse(Refusal::Cancelled));
    case DownloadStatus::HttpError:
        // 416: the bytes held are not a start of the file; once, from nothing.
        if (result.httpStatus == 416 && !m_run->restarted) {
            // Allows one new start. After a 416 for offset 400 the partial is deleted and
            // StartPackage asks from 0; a second 416 is reported as unreachable, so the two cannot
            // loop.
            m_run->restarted = true;
            DropPartial();
            return StartPackage();
        }
        return EndDownload(Unreachable(result, url));
    case DownloadStatus::NotModified:
    case DownloadStatus::Timeout:
    case DownloadStatus::Failed:
        // Interrupted: the partial file stays, to go on from there next time.
        return EndDownload(Unreachable(result, url));
    }
}

// The caller has already set the stage to PackageSignature. The sink is replaced because it may
// hold an earlier body.
void Updater::StartPackageSignature() {
    DownloadRequest request;
    request.url = m_source->FileUrl(m_run->entry.file + QLatin1String(kSignatureSuffix));
    request.maxBytes = kMaxSignatureBytes;
    m_run->memory = MemorySink{};
    StartJob(request, m_run->memory);
}

void Updater::PackageSignatureEnded(const DownloadResult& result) {
    const QUrl url = m_source->FileUrl(m_run->entry.file + QLatin1String(kSignatureSuffix));
    const QString signature = m_run->partial + QLatin1String(kSignatureSuffix);
    // Removed whatever the answer was, so that a signature left by an earlier attempt cannot be
    // taken for this one when the server has none.
    QFile::remove(signature);
    switch (result.status) {
    case DownloadStatus::Complete: {
        QFile file(signature);
        // The flush is part of the test because a full disk may show only there. The file is
        // closed on leaving this block, before the check below.
        if (!file.open(QIODevice::WriteOnly) || file.write(m_run->memory.Bytes()) != m_run->memory.Bytes().size() ||
            !file.flush())
            return EndDownload(Refuse(
                Refusal::LibraryFailed,
                Words::Plain(QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(signature), file.errorString()))));
        break;
    }
    case DownloadStatus::NotFound:
        break; // no signature: the check below says the package is unsigned
    case DownloadStatus::TooLong:
        return EndDownload(Refuse(Refusal::SignatureTooLarge, url.toDisplayString()), true);
    case DownloadStatus::Aborted:
        return EndDownload(Refuse(Refusal::Cancelled));
    // The package's bytes stay. If the note still allows it, the next Download finds them complete
    // and asks only for the signature.
    case DownloadStatus::NotModified:
    case DownloadStatus::HttpError:
    case DownloadStatus::Timeout:
    case DownloadStatus::Failed:
    case DownloadStatus::SinkFailed:
        return EndDownload(Unreachable(result, url));
    }
    // Works on the file on disk and not on what this run received, so bytes kept from an earlier
    // attempt are covered too.
    const DownloadCheck check = DownloadCheck::Verify(m_run->partial, m_run->entry, m_run->keys);
    if (!check.problem.Ok())
        return EndDownload(check.problem, true);
    Words error;
    const std::optional<QString> path = m_library.Add(*check.package, &error);
    // A package that passed but could not be added is deleted as well, and the next attempt
    // fetches it again.
    if (!path)
        return EndDownload(Refuse(Refusal::LibraryFailed, error), true);
    // The note serves only to resume, so it goes once the package is in the library.
    QFile::remove(m_run->partial + QStringLiteral(".json"));
    DownloadOutcome outcome;
    outcome.package = m_library.Find(m_run->entry.sha256);
    if (!outcome.package)
        return EndDownload(Refuse(Refusal::LibraryFailed, QDir::toNativeSeparators(*path)));
    m_run.reset();
    emit downloaded(outcome);
}

// Needs the run for the path, so it must come before m_run is reset. Files that do not exist are
// passed over.
void Updater::DropPartial() {
    QFile::remove(m_run->partial);
    QFile::remove(m_run->partial + QLatin1String(kSignatureSuffix));
    QFile::remove(m_run->partial + QStringLiteral(".json"));
}

// For downloads that end with a problem; the two that succeed emit the signal themselves.
void Updater::EndDownload(const Problem& problem, bool dropPartial) {
    // A check that failed leaves nothing behind; an interrupted download keeps its bytes.
    if (dropPartial)
        DropPartial();
    // As in EndCheck, the run goes before the signal, so a slot may start again.
    m_run.reset();
    DownloadOutcome outcome;
    outcome.problem = problem;
    emit downloaded(outcome);
}

} // namespace waypatch::update
