// SPDX-License-Identifier: Apache-2.0
// The Upgrade command and the probe: open ports from COM1 upwards, send the version query on each,
// and take the first port on which a version reply comes back.

#include "link/VersionProbe.h"
#include "upgrade/Texts.h"
#include "upgrade/UpgradeEngine.h"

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
    if (!OpenPortScan(m_nPort)) {
        ReportNoPort(texts::kNoPortAtPress, false);
        return;
    }
    ExpectReply(Phase::Version);
    g_nWatchdogTicks = 0;
    m_reply.complete = false;
    AppendLog(texts::kConnecting, TextKind::Progress);
    ShowState();
    g_nRetry = 1;
    m_nPhase = Phase::Version;
    m_nBlock = 0;
    g_nProbeTicks = 0;
    m_reply.answersProbe = false;
    m_ticks.Start(kProbeTimer);
    SendPacket(Phase::Version, 0);
}

void CUpgradeEngine::OnProbeTick() {
    g_nProbeTicks += 1;
    if (g_nProbeTicks > Ticks(kProbeWaitTicks)) {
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
    // The device is on this port: ask again, now under the watchdog.
    m_view.DeviceFound(m_nPort, m_comm.PortName());
    g_nProgressMode = 2;
    ExpectReply(Phase::Version);
    ArmWatchdog();
    g_nRetry = 1;
    m_nPhase = Phase::Version;
    m_nBlock = 0;
    SendPacket(Phase::Version, 0);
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
