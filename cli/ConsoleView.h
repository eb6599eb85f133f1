#pragma once
// The headless command's view: every message-box and log text becomes a UTF-8 line on standard
// output, in order; a progress bar is drawn on standard error when that is a terminal.

#include "upgrade/UpgradeView.h"

#include <QElapsedTimer>
#include <QString>
#include <QStringList>

#include <cstdio>
#include <functional>
#include <optional>

namespace waypatch {

class CUpgradeEngine;

class CConsoleView : public CUpgradeView {
public:
    CConsoleView(std::FILE* out, std::FILE* progressOut);

    // Progress figures (bytes acknowledged, total) are read from the engine.
    void SetEngine(const CUpgradeEngine* engine) { m_pEngine = engine; }
    // What the Open dialog answers: the package given on the command line.
    void SetPackagePath(const QString& path) { m_packagePath = path; }
    // Called once when a run ends.
    std::function<void(RunOutcome)> onRunFinished;

    void AppendLog(const QString& text) override;
    void ClearLog() override {}
    void SetFieldText(int, const QString&) override {}
    void SetVersionText(int, const QByteArray&) override {}
    void EnableUpgrade(bool) override {}
    void SetProgress(int position) override;
    void MessageBox(const QString& text) override;
    std::optional<QString> ChooseOpenFile(const OpenFileRequest& request) override;
    void RunFinished(RunOutcome outcome) override;

private:
    void PrintLine(const QString& text);
    void DrawProgress(int position, bool force);
    void ClearProgress();

    std::FILE* m_out;
    std::FILE* m_progressOut; // null: no progress bar
    const CUpgradeEngine* m_pEngine = nullptr;
    QString m_packagePath;
    int m_position = -1;
    bool m_bBarShown = false;
    QElapsedTimer m_sinceDraw;
    QElapsedTimer m_sinceFirstBlock;
};

} // namespace waypatch
