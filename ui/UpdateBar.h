// SPDX-License-Identifier: Apache-2.0
#pragma once
// The vendor's feed in a window, as one line and never a box: 有新的升级文件 V210（2026-12-20） with
// a button that downloads it (its progress in the line) and hands it to the window, which chooses
// it as if it had been picked with "选择升级文件"; offline is one quiet line; a refusal says why.
// Hidden while there is nothing to say.
//
// Everything runs through the event loop: a feed that never answers holds up neither the window
// nor its start. The window checks by itself at most once a day (UpdateState, shared with the
// command), a moment after start-up; 检查更新 checks at once.

#include "update/Updater.h"

#include <QDateTime>
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

namespace waypatch::ui {

class CUpdateBar : public QWidget {
    Q_OBJECT
public:
    // How long after the window is up the check by itself waits: the window is drawn and usable first.
    static constexpr std::chrono::milliseconds kStartDelay{1500};

    // `action`: the button's text next to a newer package (the upgrade window's 下载并选用, the
    // station's 切换到新版本).
    explicit CUpdateBar(const char* action, QWidget* parent = nullptr);
    ~CUpdateBar() override;

    // Another way to download (tests: short timeouts, a test's CA, a fake); whatever was under
    // way is cancelled.
    void SetDownloader(std::unique_ptr<update::Downloader> downloader);
    void SetClock(std::function<QDateTime()> now);
    update::UpdateState& State() { return *m_state; }
    update::PackageLibrary& Library() { return *m_library; }
    update::Updater& GetUpdater() { return *m_updater; }

    // The package the window has chosen now (empty: none), by its path and SHA-256 (hex): held so
    // the library never deletes it, and compared with the feed's current one.
    void SetChosen(const QString& path, const QByteArray& sha256);
    // The window left its choice as it was (a run under way): said when it was the package handed over.
    void NotChosen();

    // A check by itself: once a feed is set, and at most once a day. Quiet: only a newer package
    // or a refusal is shown, offline is one quiet line.
    void CheckIfDue();
    // CheckIfDue once, `delay` from now (after start-up).
    void CheckLater(std::chrono::milliseconds delay = kStartDelay);
    // 检查更新: at once, whatever the last check; says what it found.
    void CheckNow();
    // 更新设置; a changed address is checked at once.
    void EditSettings();
    // The button: downloads the feed's current package, or stops the download under way.
    void OnAction();

    // What the line says now (empty when hidden), and whether its button offers a package.
    QString Line() const;
    bool Offers() const;

signals:
    // A package downloaded into the library and checked: the window chooses it as "选择升级文件"
    // would (which reads and checks it again), then calls SetChosen or NotChosen.
    void packageReady(const QString& path);

private:
    void Rebuild();
    void StartCheck(bool quiet);
    void OnChecked(const update::CheckOutcome& outcome);
    void OnProgress(qint64 held, qint64 total);
    void OnDownloaded(const update::DownloadOutcome& outcome);
    void ShowOffer();
    void SayNotChosen();
    // The words of a line, made again in the language chosen when it changes.
    using Words = std::function<QString()>;
    // One line, in plain text; `tooltip` plain text too (the line when empty).
    void Say(Words text, Words tooltip = {}, bool warning = false);
    void Hide();
    // The line, its tooltip and the button's text in the language chosen now.
    void Retranslate();
    void changeEvent(QEvent* event) override;

    const char* m_actionText;
    std::unique_ptr<update::Downloader> m_downloader;
    std::unique_ptr<update::PackageLibrary> m_library;
    std::unique_ptr<update::UpdateState> m_state;
    std::unique_ptr<update::Updater> m_updater;
    std::function<QDateTime()> m_now;
    std::unique_ptr<update::LibraryHold> m_hold;
    QByteArray m_chosenSha256;
    std::optional<update::FeedEntry> m_offer; // the feed's current package, when it is not the chosen one
    bool m_inLibrary = false;
    bool m_quiet = true;
    bool m_downloading = false;
    bool m_awaitingChoice = false;

    Words m_line;
    Words m_tooltip;

    QLabel* m_text = nullptr;
    QProgressBar* m_progress = nullptr;
    QPushButton* m_button = nullptr;
    QTimer* m_later = nullptr;
};

} // namespace waypatch::ui
