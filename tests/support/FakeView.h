// SPDX-License-Identifier: Apache-2.0
#pragma once
// Records everything the engine shows; answers the Open dialog from a queue.

#include "upgrade/UpgradeView.h"

#include <QStringList>

#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <vector>

class FakeView : public waypatch::CUpgradeView {
public:
    void AppendLog(const QString& text, waypatch::TextKind kind) override;
    void ClearLog() override;
    void ShowState() override;
    void SetFieldText(int id, const QString& text) override;
    void SetVersionText(int id, const QByteArray& version) override;
    void EnableUpgrade(bool enable) override;
    void SetProgress(int position) override;
    void MessageBox(const QString& text, waypatch::TextKind kind) override;
    std::optional<QString> ChooseOpenFile(const waypatch::OpenFileRequest& request) override;
    void RunStarted() override;
    void RunFinished(waypatch::RunOutcome outcome) override;
    void PortTried(int port, const QString& device, waypatch::PortTrial result) override;
    void DeviceFound(int port, const QString& device) override;
    void SectionStarted(waypatch::Phase phase) override;

    // The Open dialog's next answers; nothing queued means cancel.
    std::deque<std::optional<QString>> choices;
    std::vector<waypatch::OpenFileRequest> requests;

    QString log;      // built from what the view was told: appends and clears
    QString shownLog; // the log as of the last ShowState
    std::map<int, QString> fields;
    std::map<int, QByteArray> versionFields;
    bool upgradeEnabled = false;
    int progress = 0;
    std::vector<int> progressHistory;
    QStringList boxes;
    // The last box shown; empty when none was, so that a test fails on it instead of crashing.
    QString LastBox() const { return boxes.isEmpty() ? QString() : boxes.last(); }
    QStringList logAppends;
    std::vector<waypatch::TextKind> logKinds; // of each append
    std::vector<waypatch::TextKind> boxKinds; // of each box
    QStringList trace;                        // "box:…", "log:…", "clear" in the order they happened
    std::vector<waypatch::RunOutcome> outcomes;
    int runsStarted = 0;
    // The steps of runs: "tried 1 /dev/x missing", "found 2 /dev/y", "section 1".
    QStringList steps;
    // Runs while a message box is open, as the nested event loop of a real box would.
    std::function<void(const QString&)> whileBoxOpen;
    // Runs when a run has ended.
    std::function<void(waypatch::RunOutcome)> onRunFinished;
    // Runs when a section starts, before its first block is sent.
    std::function<void(waypatch::Phase)> onSectionStarted;
};
