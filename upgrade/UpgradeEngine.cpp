#include "upgrade/UpgradeEngine.h"

#include "upgrade/Texts.h"

#include <cmath>

namespace waypatch {

CUpgradeEngine::CUpgradeEngine(CUpgradeView& view, CMSComm& comm, double tickPeriodMs, bool decideOnArrival)
    : g_strTitle(QString::fromUtf8(texts::kTitle)), m_view(view), m_comm(comm),
      m_dTickPeriodMs(tickPeriodMs > 0 ? tickPeriodMs : kBaseTickMs), m_bDecideOnArrival(decideOnArrival) {
    m_comm.OnComm = [this] { OnCommEvent(); };
}

std::int64_t CUpgradeEngine::Ticks(std::int64_t designTicks) const {
    const auto ticks = std::llround(double(designTicks) * kBaseTickMs / m_dTickPeriodMs);
    return ticks < 1 ? 1 : ticks;
}

void CUpgradeEngine::OnInitDialog() {
    m_nPortListSelection = 0;
    m_nBaudListSelection = 1; // nothing changes it again: every run uses 115200 baud
    m_nPort = 1;
    AppendLog(texts::kFirstPrompt);
    ShowState();
    m_bReplyReady = true;
    m_bFixedLengthReply = false;
    m_strLastDir.clear();
    EnableUpgrade(false);
    m_view.SetProgress(0);
    g_nUpgradeClicks = 1;
    g_nReplyTimeout = 360;
}

void CUpgradeEngine::OnTimer(int id) {
    if (!TimerRunning(id))
        return; // a tick queued before its timer was stopped
    switch (id) {
    case kProbeTimer:
        OnProbeTick();
        break;
    case kWatchdogTimer:
        OnWatchdogTick();
        break;
    case kProgressTimer:
        OnProgressTick();
        break;
    }
}

void CUpgradeEngine::AppendLog(const char* utf8) { AppendLog(QString::fromUtf8(utf8)); }

void CUpgradeEngine::AppendLog(const QString& text) {
    m_strLog += text;
    m_view.AppendLog(text);
}

void CUpgradeEngine::ClearLog() {
    m_strLog.clear();
    m_view.ClearLog();
}

void CUpgradeEngine::ShowState() { m_view.ShowState(m_strLog, m_strDeviceVersion, m_strPortStatus); }

void CUpgradeEngine::StartTimer(int id) {
    if (id == kProgressTimer)
        m_bProgressParked = false;
    m_abTimerRunning[id] = true;
    m_view.StartTimer(id);
}

void CUpgradeEngine::StopTimer(int id) {
    if (!m_abTimerRunning[id])
        return;
    m_abTimerRunning[id] = false;
    m_view.StopTimer(id);
}

void CUpgradeEngine::MessageBox(const char* utf8) { m_view.MessageBox(QString::fromUtf8(utf8)); }

void CUpgradeEngine::EnableUpgrade(bool enable) {
    m_bUpgradeEnabled = enable;
    m_view.EnableUpgrade(enable);
}

void CUpgradeEngine::RestoreButtons() {
    if (m_nPhase != 4)
        EnableUpgrade(true);
}

void CUpgradeEngine::EndRun(RunOutcome outcome) {
    if (TimerRunning(kProgressTimer)) {
        OnProgressTick();
        if (TimerRunning(kProgressTimer)) {
            StopTimer(kProgressTimer);
            m_bProgressParked = true;
        }
    }
    m_view.RunFinished(outcome);
}

void CUpgradeEngine::ResetProgress() {
    m_view.SetProgress(0);
    if (m_bProgressParked)
        OnProgressTick(); // what the next tick of a still running progress timer would show
}

} // namespace waypatch
