#include "FakeView.h"

void FakeView::AppendLog(const QString& text) {
    logAppends << text;
    trace << QStringLiteral("log:") + text;
}

void FakeView::ClearLog() { trace << QStringLiteral("clear"); }

void FakeView::ShowState(const QString& log, const QByteArray& deviceVersion, const QString& portStatus) {
    shownLog = log;
    shownDeviceVersion = deviceVersion;
    shownPortStatus = portStatus;
}

void FakeView::SetFieldText(int id, const QString& text) { fields[id] = text; }

void FakeView::SetVersionText(int id, const QByteArray& version) { versionFields[id] = version; }

void FakeView::EnableUpgrade(bool enable) { upgradeEnabled = enable; }

void FakeView::SetProgress(int position) {
    progress = position;
    progressHistory.push_back(position);
}

void FakeView::MessageBox(const QString& text) {
    boxes << text;
    trace << QStringLiteral("box:") + text;
    if (whileBoxOpen)
        whileBoxOpen(text);
}

void FakeView::StartTimer(int id) {
    running.insert(id);
    ++timerStarts[id];
}

void FakeView::StopTimer(int id) { running.erase(id); }

std::optional<QString> FakeView::ChooseOpenFile(const waypatch::OpenFileRequest& request) {
    requests.push_back(request);
    if (choices.empty())
        return std::nullopt;
    auto choice = choices.front();
    choices.pop_front();
    return choice;
}
