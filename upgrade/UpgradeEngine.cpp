// SPDX-License-Identifier: Apache-2.0
#include "upgrade/UpgradeEngine.h"
#include "lang/Language.h"

#include "upgrade/Texts.h"

#include <cmath>

namespace waypatch {

CUpgradeEngine::CUpgradeEngine(CUpgradeView& view, CMSComm& comm, TickSource& ticks, EngineOptions options)
    : m_view(view), m_comm(comm), m_ticks(ticks),
      m_tickPeriodMs(options.countTickMs > 0 ? options.countTickMs : ticks.PeriodMs()),
      m_decideOnArrival(options.decideOnArrival), g_strTitle(lang::Tr(texts::kTitle)) {
    if (!(m_tickPeriodMs > 0))
        m_tickPeriodMs = kBaseTickMs;
    m_comm.OnComm = [this] { OnCommEvent(); };
    m_ticks.SetTickSink([this](int id) { OnTimer(id); });
}

CUpgradeEngine::~CUpgradeEngine() {
    m_comm.OnComm = nullptr;
    m_ticks.SetTickSink(nullptr);
}

std::int64_t CUpgradeEngine::Ticks(std::int64_t designTicks) const {
    const auto ticks = std::llround(double(designTicks) * kBaseTickMs / m_tickPeriodMs);
    return ticks < 1 ? 1 : ticks;
}

UpgradeState CUpgradeEngine::State() const {
    UpgradeState s;
    s.log = m_strLog;
    s.packageVersion = m_strPackageVersion;
    s.deviceVersion = m_strDeviceVersion;
    s.packagePath = m_strPackagePath;
    s.packageSha256 = m_package.sha256;
    // A refusal disables Upgrade until the next usable choice, so while a run can start this is
    // the verdict on the package it sends.
    s.packageTrust = m_lastTrust;
    s.packageMissingBytes = m_package.MissingBytes();
    s.header = m_package.header;
    s.portStatus = m_strPortStatus;
    s.port = m_nPort;
    s.phase = m_nPhase;
    s.block = m_nBlock;
    s.sentBytes = m_nSentBytes;
    s.totalBytes = m_nTotalBytes;
    s.retry = g_nRetry;
    s.resends = m_resends;
    s.acknowledged = m_acknowledged;
    s.upgradeEnabled = m_bUpgradeEnabled;
    s.probing = IsProbing();
    s.transferring = IsTransferring();
    s.awaitingFirstGpsBlock = AwaitingFirstGpsBlock();
    return s;
}

void CUpgradeEngine::OnInitDialog() {
    m_nPortListSelection = 0;
    m_nBaudListSelection = 1; // nothing changes it again: every run uses 115200 baud
    m_nPort = 1;
    AppendLog(texts::kFirstPrompt, TextKind::Prompt);
    ShowState();
    m_reply.complete = true;
    m_reply.expectedLength = 0;
    m_strLastDir.clear();
    EnableUpgrade(false);
    m_view.SetProgress(0);
    g_nUpgradeClicks = 1;
    g_nReplyTimeout = kReplyTimeoutTicks;
}

void CUpgradeEngine::OnTimer(int id) {
    if (!m_ticks.IsRunning(id))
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

void CUpgradeEngine::AppendLog(const char* utf8, TextKind kind) {
    AppendLog(lang::Tr(utf8), kind);
}

void CUpgradeEngine::AppendLog(const QString& text, TextKind kind) {
    m_strLog += text;
    m_view.AppendLog(text, kind);
}

void CUpgradeEngine::ClearLog() {
    m_strLog.clear();
    m_view.ClearLog();
}

void CUpgradeEngine::ShowState() {
    m_view.ShowState();
}

void CUpgradeEngine::MessageBox(const char* utf8, TextKind kind) {
    m_lastBox = utf8;
    m_view.MessageBox(lang::Tr(utf8), kind);
}

void CUpgradeEngine::EnableUpgrade(bool enable) {
    m_bUpgradeEnabled = enable;
    m_view.EnableUpgrade(enable);
}

void CUpgradeEngine::RestoreButtons() {
    if (m_nPhase != Phase::Finished)
        EnableUpgrade(true);
}

void CUpgradeEngine::EndRun(RunOutcome outcome) {
    if (m_ticks.IsRunning(kProgressTimer)) {
        OnProgressTick();
        if (m_ticks.IsRunning(kProgressTimer)) {
            m_ticks.Stop(kProgressTimer);
            m_progressParked = true;
        }
    }
    m_view.RunFinished(outcome);
}

void CUpgradeEngine::ResetProgress() {
    m_view.SetProgress(0);
    ShowParkedProgress();
}

void CUpgradeEngine::ShowParkedProgress() {
    if (m_progressParked)
        OnProgressTick(); // what the next tick of a still running progress timer would show
}

} // namespace waypatch
