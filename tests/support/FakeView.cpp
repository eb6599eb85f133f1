// SPDX-License-Identifier: Apache-2.0
#include "FakeView.h"

#include "upgrade/UpgradeState.h"

void FakeView::AppendLog(const QString& text, waypatch::TextKind kind) {
    log += text;
    logAppends << text;
    logKinds.push_back(kind);
    trace << QStringLiteral("log:") + text;
}

void FakeView::ClearLog() {
    log.clear();
    trace << QStringLiteral("clear");
}

void FakeView::ShowState() {
    shownLog = log;
}

void FakeView::SetFieldText(int id, const QString& text) {
    fields[id] = text;
}

void FakeView::SetVersionText(int id, const QByteArray& version) {
    versionFields[id] = version;
}

void FakeView::EnableUpgrade(bool enable) {
    upgradeEnabled = enable;
}

void FakeView::SetProgress(int position) {
    progress = position;
    progressHistory.push_back(position);
}

void FakeView::MessageBox(const QString& text, waypatch::TextKind kind) {
    boxes << text;
    boxKinds.push_back(kind);
    trace << QStringLiteral("box:") + text;
    if (whileBoxOpen)
        whileBoxOpen(text);
}

std::optional<QString> FakeView::ChooseOpenFile(const waypatch::OpenFileRequest& request) {
    requests.push_back(request);
    if (choices.empty())
        return std::nullopt;
    std::optional<QString> choice;
    choice.swap(choices.front());
    choices.pop_front();
    return choice;
}

void FakeView::PortTried(int port, const QString& device, waypatch::PortTrial result) {
    static const char* const kNames[] = {"opened", "missing", "in-use", "denied", "failed"};
    steps << QStringLiteral("tried %1 %2 %3").arg(port).arg(device, QLatin1String(kNames[int(result)]));
}

void FakeView::DeviceFound(int port, const QString& device) {
    steps << QStringLiteral("found %1 %2").arg(port).arg(device);
}

void FakeView::SectionStarted(waypatch::Phase phase) {
    steps << QStringLiteral("section %1").arg(int(phase));
    if (onSectionStarted)
        onSectionStarted(phase);
}

void FakeView::RunStarted() {
    ++runsStarted;
}

void FakeView::RunFinished(waypatch::RunOutcome outcome) {
    outcomes.push_back(outcome);
    if (onRunFinished)
        onRunFinished(outcome);
}
