// SPDX-License-Identifier: Apache-2.0
// The Upgrade command and the probe: open ports from COM1 upwards, send the version query on each,
// and take the first port on which a version reply comes back.

#include "link/VersionProbe.h"
#include "upgrade/Texts.h"
#include "upgrade/UpgradeEngine.h"

#include <cmath>

namespace waypatch {

void CUpgradeEngine::OnUpgrade() {
    if (!m_bUpgradeEnabled || IsRunning())
        return; // the button is disabled

    m_view.RunStarted();
    // Every run sends the package whole from its first section, as it was when it was chosen.
    PrepareFirstSection();

    EnableUpgrade(false);
    g_nUpgradeClicks += 1;
    if (g_nUpgradeClicks > 2) {
        ClearLog();
        AppendLog(texts::kFirstPrompt, TextKind::Prompt);
        AppendLog(texts::kSecondPrompt, TextKind::Prompt);
        ShowState();
    }
    // A run that failed while waiting for the first GPS block must not leave its long wait behind.
    g_nReplyTimeout = kReplyTimeoutTicks;
    m_resends = 0;
    m_acknowledged = 0;

    m_nPort = 1;
    if (m_finder) {
        StartSearch();
        return;
    }
    if (!OpenPortScan(m_nPort)) {
        ReportNoPort(texts::kNoPortAtPress, false);
        return;
    }
    BeginConnecting();
    g_nProbeTicks = 0;
    m_reply.answersProbe = false;
    m_ticks.Start(kProbeTimer);
    SendPacket(Phase::Version, 0);
}

// The first port is open: "设备连线中..." until a device answers or every port was tried.
void CUpgradeEngine::BeginConnecting() {
    ExpectReply(Phase::Version);
    g_nWatchdogTicks = 0;
    m_reply.complete = false;
    AppendLog(texts::kConnecting, TextKind::Progress);
    ShowState();
    g_nRetry = 1;
    m_nPhase = Phase::Version;
    m_nBlock = 0;
}

// The device answered on m_nPort: its version is asked again, now under the watchdog.
void CUpgradeEngine::AskFoundDevice() {
    m_view.DeviceFound(m_nPort, m_comm.PortName());
    g_nProgressMode = 2;
    ExpectReply(Phase::Version);
    ArmWatchdog();
    g_nRetry = 1;
    m_nPhase = Phase::Version;
    m_nBlock = 0;
    SendPacket(Phase::Version, 0);
}

void CUpgradeEngine::OnProbeTick() {
    if (m_bSearching)
        return; // the finder keeps the probe wait of every port itself
    g_nProbeTicks += 1;
    if (g_nProbeTicks > Ticks(kProbeWaitTicks)) {
        if (HeardMeanwhile())
            return;
        m_ticks.Stop(kProbeTimer);
        NextPort();
        return;
    }
    ProbeCheckReply();
}

void CUpgradeEngine::ProbeCheckReply() {
    if (!m_reply.answersProbe)
        return;
    m_ticks.Stop(kProbeTimer);
    if (JudgeVersionReply(m_reply.bytes.data(), m_reply.bytes.size()) != ReplyVerdict::Device) {
        NextPort();
        return;
    }
    AskFoundDevice();
}

void CUpgradeEngine::NextPort() {
    m_nPort += 1;
    m_reply.answersProbe = false;
    if (!OpenPortScan(m_nPort)) {
        ReportNoPort(texts::kNoFurtherPort, true);
        return;
    }
    g_nProbeTicks = 0;
    m_reply.answersProbe = false;
    g_nRetry = 1;
    m_ticks.Start(kProbeTimer);
    Resend();
    m_ticks.Stop(kWatchdogTimer); // the watchdog does not run during the probe
}

void CUpgradeEngine::SetPortFinder(CPortFinder* finder) {
    if (m_finder) {
        m_finder->opened = nullptr;
        m_finder->ended = nullptr;
    }
    m_finder = finder;
    if (!m_finder)
        return;
    m_finder->opened = [this] { OnSearchOpened(); };
    m_finder->ended = [this](const CPortFinder::Outcome& outcome) { OnSearchEnded(outcome); };
}

// Every port at once: the scan and the probe of each port are the finder's, and the run goes on
// here as it would from the probe on the port the device answered on.
void CUpgradeEngine::StartSearch() {
    m_comm.SetPortOpen(false); // the last run's port is asked again with the others
    m_bSearching = true;
    g_nProbeTicks = 0;
    m_reply.answersProbe = false;
    m_ticks.Start(kProbeTimer); // the run is probing while the finder asks
    // The probe wait, and the tick on which a port is left, in real time.
    const double waitMs = double(Ticks(kProbeWaitTicks) + 1) * m_ticks.PeriodMs();
    m_finder->Find(m_package.header.version, int(std::lround(waitMs)));
}

void CUpgradeEngine::OnSearchOpened() {
    if (!m_bSearching)
        return;
    BeginConnecting();
}

void CUpgradeEngine::OnSearchEnded(const CPortFinder::Outcome& outcome) {
    if (!m_bSearching)
        return;
    m_bSearching = false;
    m_ticks.Stop(kProbeTimer);
    for (const CPortFinder::Tried& tried : outcome.tried)
        m_view.PortTried(tried.port, tried.device, tried.trial);
    m_nPort = std::int16_t(outcome.found > 0 ? outcome.found : outcome.ports + 1);
    ShowPortStatus(m_nPort);
    if (!outcome.anyOpened) {
        ReportNoPort(texts::kNoPortAtPress, false);
        return;
    }
    if (outcome.found <= 0) {
        ReportNoPort(texts::kNoFurtherPort, true);
        return;
    }
    // The finder's query and the version reply to it were this port's probe.
    AskFoundDevice();
}

void CUpgradeEngine::ReportNoPort(const char* box, bool resetProgress) {
    MessageBox(box, TextKind::Failure);
    RestoreButtons();
    if (resetProgress)
        ResetProgress();
    AppendLog(texts::kNoPortLog, TextKind::Failure);
    ShowState();
    EndRun(RunOutcome::NoDevice);
}

} // namespace waypatch
