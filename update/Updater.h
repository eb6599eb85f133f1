// SPDX-License-Identifier: Apache-2.0
#pragma once
// Checking the feed and downloading its current package into the library, for the window and the
// command alike. Everything runs through the event loop of the thread that made the Updater: a
// feed that never answers holds up nothing, and the caller hears checked() or downloaded() once
// per request, with a Problem when it failed.
//
//   Check(source)  → checked(CheckOutcome)      feed.json (only when changed) and its .minisig,
//                                               every check; the sequence then accepted
//   Download()     → progress(held, total)…     the current package and its .minisig, resumed
//                    downloaded(DownloadOutcome) from a partial file; every check; into the library

#include "update/Downloader.h"
#include "update/FeedSource.h"
#include "update/PackageLibrary.h"
#include "update/UpdateState.h"
#include "update/Verify.h"

#include <QDateTime>
#include <QObject>

#include <functional>
#include <memory>
#include <optional>

namespace waypatch::update {

struct CheckOutcome {
    Problem problem;
    std::optional<VerifiedFeed> feed;        // only without a problem
    bool unchanged = false;                  // the server said it had not changed; the copy held verified again
    std::optional<LibraryPackage> inLibrary; // the library already has the feed's current package

    // The feed offers a package other than the one chosen (by SHA-256, hex; empty: none chosen):
    // versions do not sort, so "newer" is "the feed's current package, when it is not this one".
    bool OffersOtherThan(const QByteArray& chosenSha256) const;
};

struct DownloadOutcome {
    Problem problem;
    std::optional<LibraryPackage> package; // in the library, only without a problem
    bool alreadyHad = false;               // it was there before; nothing was downloaded
};

class Updater : public QObject {
    Q_OBJECT
public:
    Updater(Downloader& downloader, PackageLibrary& library, UpdateState& state, QObject* parent = nullptr);
    ~Updater() override;

    // The clock the feed's expiry is checked against (tests set another).
    void SetClock(std::function<QDateTime()> now);

    // Checks the feed at `source`; checked() follows. Whatever was under way is cancelled first.
    void Check(const FeedSource& source);
    // Downloads the current package of the feed the last check verified, unless the library has it;
    // downloaded() follows (at once as NoFeed when no check verified one).
    void Download();
    // Stops what is under way; its signal follows with Refusal::Cancelled. A partial download stays.
    void Cancel();
    bool Busy() const;

    // The feed the last check verified.
    const std::optional<VerifiedFeed>& LastFeed() const;

signals:
    void checked(const waypatch::update::CheckOutcome& outcome);
    void progress(qint64 held, qint64 total);
    void downloaded(const waypatch::update::DownloadOutcome& outcome);

private:
    struct Run;
    void StartJob(const DownloadRequest& request, DownloadSink& sink);
    void JobEnded();
    void FeedJsonEnded(const DownloadResult& result);
    void FeedSignatureEnded(const DownloadResult& result);
    void Verify(const QByteArray& signature);
    void EndCheck(const Problem& problem);
    void StartPackage();
    void PackageEnded(const DownloadResult& result);
    void StartPackageSignature();
    void PackageSignatureEnded(const DownloadResult& result);
    void DropPartial();
    void EndDownload(const Problem& problem, bool dropPartial = false);

    Downloader& m_downloader;
    PackageLibrary& m_library;
    UpdateState& m_state;
    std::function<QDateTime()> m_now;
    std::optional<FeedSource> m_source;
    std::optional<VerifiedFeed> m_feed;
    std::unique_ptr<Run> m_run;
    quint64 m_runs = 0;
};

} // namespace waypatch::update

// For queued connections and QSignalSpy.
Q_DECLARE_METATYPE(waypatch::update::CheckOutcome)
Q_DECLARE_METATYPE(waypatch::update::DownloadOutcome)
