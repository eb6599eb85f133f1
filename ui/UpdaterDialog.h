// SPDX-License-Identifier: Apache-2.0
#pragma once
// The main window: the upgrade engine's view. It owns one device's run (the engine with its serial
// port and timers, in a thread of its own: RunThread), routes the two buttons to it, and shows what
// the engine tells it to; after a failure it names the cause, and a port it may not open with the
// fix.

#include "ui/WindowMenu.h"
#include "upgrade/DeviceRun.h"
#include "upgrade/RunThread.h"
#include "upgrade/TickTimers.h"
#include "upgrade/UpgradeEngine.h"
#include "upgrade/UpgradeView.h"

#include <QDialog>

#include <functional>
#include <memory>

class QLabel;
namespace waypatch::ui {
class CTrustLabel;
class CUpdateBar;
} // namespace waypatch::ui
class QGroupBox;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

namespace waypatch::ui {

class CUpdaterDialog : public QDialog, public CUpgradeView, private RunListener {
    Q_OBJECT
public:
    // Every timer ticks at this period; the engine scales its waits to it.
    static constexpr double kTickPeriodMs = CTickTimers::kDefaultPeriodMs;

    explicit CUpdaterDialog(QWidget* parent = nullptr);
    ~CUpdaterDialog() override;

    // The engine's state as the run last told it.
    const RunThread::Mirror& Engine() const { return m_pRun->Engine(); }
    // For tests: reads the engine itself, in the run's thread.
    void InspectEngine(const std::function<void(const CUpgradeEngine&)>& look) { m_pRun->Inspect(look); }

    // The Open dialog and the message boxes, replaceable so tests can answer them.
    using OpenFileChooser = std::function<std::optional<QString>(const OpenFileRequest&)>;
    void SetOpenFileChooser(OpenFileChooser chooser) { m_chooseOpenFile = std::move(chooser); }

    // Chooses `path` as if it had been picked in the Open dialog (the program started with it, or
    // the update bar downloaded it).
    void SelectPackage(const QString& path);
    // The line of the vendor's feed.
    CUpdateBar& UpdateBar() { return *m_pUpdateBar; }

    // Ends the dialog; the timers and the port stop at once, so nothing more is sent.
    void done(int result) override;
    // Escape and the close box: during a transfer only once the user has confirmed; otherwise at
    // once.
    void reject() override;

    // CUpgradeView
    void AppendLog(const QString& text, TextKind kind) override;
    void ClearLog() override;
    void ShowState() override;
    void SetFieldText(int id, const QString& text) override;
    void SetVersionText(int id, const QByteArray& version) override;
    void EnableUpgrade(bool enable) override;
    void SetProgress(int position) override;
    void MessageBox(const QString& text, TextKind kind) override;
    std::optional<QString> ChooseOpenFile(const OpenFileRequest& request) override;

public slots:
    void OnAbout();

protected:
    void showEvent(QShowEvent* event) override;
    // QEvent::LanguageChange: the texts again, in the language chosen now.
    void changeEvent(QEvent* event) override;
#ifdef Q_OS_WIN
    bool nativeEvent(const QByteArray& eventType, void* message, qintptr* result) override;
#else
    void contextMenuEvent(QContextMenuEvent* event) override;
#endif

private:
    void CreateControls();
    void Retranslate();
    void AddMenuItems();
    void Shutdown();
    // A line of the window's own below the engine's texts, on a line of its own.
    void AddOwnLine(const QString& text);
    // After "选择升级文件": the package's SHA-256 and signature, and what the user must know
    // before pressing 升级 (a refusal's cause, bytes missing from the file).
    void ShowChoice(SelectionOutcome outcome);
    // The update bar hears what is chosen now, so it offers only a package other than it.
    void TellUpdateBar(SelectionOutcome outcome);

    // RunListener
    void PortTried(const PortAttempt& attempt) override;
    void Finished(const RunEnd& end) override;

    std::unique_ptr<RunThread> m_pRun;
    CWindowMenu m_menu;
    OpenFileChooser m_chooseOpenFile;

    QLabel* m_pDeviceVersionLabel = nullptr;
    QLabel* m_pPackageVersionLabel = nullptr;
    QGroupBox* m_pVersionGroup = nullptr;
    QGroupBox* m_pProgressGroup = nullptr;
    QLineEdit* m_pDeviceVersion = nullptr;  // 1001
    QLineEdit* m_pPackageVersion = nullptr; // 1003
    QProgressBar* m_pProgress = nullptr;    // 1005
    QPushButton* m_pUpgrade = nullptr;      // 1012
    QPushButton* m_pSelect = nullptr;       // 1015
    QLineEdit* m_pPackagePath = nullptr;    // 1019
    QLineEdit* m_pPortStatus = nullptr;     // 1033, hidden
    QPlainTextEdit* m_pLog = nullptr;       // 1034
    QString m_pendingLog;                   // appended since the log box was last brought up to date
    bool m_logCleared = false;
    QLabel* m_pHash = nullptr;       // the chosen package's SHA-256, short; the whole in its tooltip
    CTrustLabel* m_pTrust = nullptr; // its signature
    QLabel* m_pBanner = nullptr;     // 145
    QSize m_bannerSize;
    bool m_watchingScreen = false;

    // The vendor's feed, below the banner; it asks the feed once the window is up.
    CUpdateBar* m_pUpdateBar = nullptr;
    bool m_checkScheduled = false;
};

} // namespace waypatch::ui
