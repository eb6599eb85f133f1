// SPDX-License-Identifier: Apache-2.0
// The block transfer: each reply is awaited under the watchdog; versions are compared, then the
// program blocks and the GPS blocks go out one at a time, each after the previous was acknowledged.

#include "lang/Language.h"
#include "link/Frames.h"
#include "upgrade/Texts.h"
#include "upgrade/UpgradeEngine.h"

#include <QRegularExpression>

namespace waypatch {

void CUpgradeEngine::OnWatchdogTick() {
    g_nWatchdogTicks += 1;
    if (g_nWatchdogTicks > Ticks(g_nReplyTimeout)) {
        if (HeardMeanwhile())
            return;
        if (g_nRetry <= 3) {
            ++m_resends;
            Resend();
            return;
        }
        m_ticks.Stop(kWatchdogTimer);
        g_nWatchdogTicks = 0;
        MessageBox(texts::kNoResponseBox, TextKind::Failure);
        AppendLog(texts::kNoResponseLog, TextKind::Failure);
        ShowState();
        RestoreButtons();
        EndRun(RunOutcome::NoResponse);
        return;
    }
    WatchdogCheckReply();
}

void CUpgradeEngine::WatchdogCheckReply() {
    if (!m_reply.complete)
        return;
    m_ticks.Stop(kWatchdogTimer);
    g_nWatchdogTicks = 0;
    // A copy: the handlers replace the reply buffer when they send the next packet.
    const std::vector<std::uint8_t> reply = m_reply.bytes;
    HandleReply(reply);
}

void CUpgradeEngine::SendNextPacket() {
    m_reply.complete = false;
    g_nWatchdogTicks = 0;
    m_ticks.Start(kWatchdogTimer);
    g_nRetry = 1;
    ExpectReply(m_nPhase); // an acknowledgement is awaited
    SendPacket(m_nPhase, m_nBlock);
}

void CUpgradeEngine::HandleReply(const std::vector<std::uint8_t>& reply) {
    const std::uint8_t code = reply.empty() ? 0xFF : reply[0];
    // Only the reply the current packet calls for moves the run on; a version reply during the
    // blocks carries no version, and an acknowledgement of the other section's kind is no
    // acknowledgement of this block.
    if (m_nPhase == Phase::Finished || code != std::uint8_t(m_nPhase)) {
        OnRefusal();
        return;
    }
    switch (m_nPhase) {
    case Phase::Version:
        OnVersionReply(reply);
        break;
    case Phase::Program:
        OnProgramAcknowledged();
        break;
    case Phase::Gps:
        OnGpsAcknowledged();
        break;
    case Phase::Finished:
        break;
    }
}

void CUpgradeEngine::OnVersionReply(const std::vector<std::uint8_t>& reply) {
    m_strDeviceVersion = VersionText(reply.data() + 1, int(std::min<std::size_t>(reply.size(), 5)) - 1);
    m_view.SetVersionText(kDeviceVersionField, m_strDeviceVersion);
    ShowState();
    if (m_strDeviceVersion == m_strPackageVersion) {
        MessageBox(texts::kUpToDateBox, TextKind::Result);
        ResetProgress();
        EnableUpgrade(true);
        AppendLog(texts::kUpToDateLogLine, TextKind::Result);
        ShowState();
        EndRun(RunOutcome::UpToDate);
        return;
    }
    if (!SectionPresent(m_package.header.programOffset, m_package.header.programLength)) {
        m_nPhase = Phase::Gps;
        AppendLog(texts::kUpdatingGps, TextKind::Progress);
    } else {
        m_nPhase = Phase::Program;
        AppendLog(texts::kUpdatingProgram, TextKind::Progress);
    }
    m_view.SectionStarted(m_nPhase);
    m_nBlock = 0;
    m_pBlockData = m_pBlockBuffer->Block(0);
    ShowState();
    m_nSentBytes = 0;
    g_nProgressMode = 2;
    m_progressParked = false;
    m_ticks.Start(kProgressTimer);
    SendNextPacket();
}

void CUpgradeEngine::OnProgramAcknowledged() {
    m_nSentBytes += kProgramBlockSize;
    ++m_acknowledged;
    if (m_nBlock < g_nLastProgramBlock) {
        m_nBlock += 1;
        m_pBlockData = m_pBlockBuffer->Block(m_nBlock);
        SendNextPacket();
        return;
    }
    if (!SectionPresent(m_package.header.gpsOffset, m_package.header.gpsLength)) {
        Finish();
        return;
    }
    m_pBlockBuffer = PrepareBlocks(m_package.gps, m_package.header.gpsLength, kGpsBlockSize);
    m_pBlockData = m_pBlockBuffer->Block(0);
    g_nLastGpsBlock = std::int32_t(m_pBlockBuffer->LastBlock());
    AppendLog(texts::kUpdatingGps, TextKind::Progress);
    m_nPhase = Phase::Gps;
    m_nBlock = 0;
    m_view.SectionStarted(m_nPhase);
    ShowState();
    g_nReplyTimeout = kFirstGpsTimeoutTicks;
    SendNextPacket();
}

void CUpgradeEngine::OnGpsAcknowledged() {
    g_nReplyTimeout = kReplyTimeoutTicks;
    m_nSentBytes += kGpsBlockSize;
    ++m_acknowledged;
    if (m_nBlock < g_nLastGpsBlock) {
        m_nBlock += 1;
        m_pBlockData = m_pBlockBuffer->Block(m_nBlock);
        SendNextPacket();
        return;
    }
    Finish();
}

void CUpgradeEngine::OnRefusal() {
    if (g_nRetry <= 3) {
        ++m_resends;
        Resend();
        return;
    }
    EndInFailure(RunOutcome::Refused);
}

void CUpgradeEngine::EndInFailure(RunOutcome outcome) {
    RestoreButtons();
    g_nRetry = 1;
    MessageBox(texts::kFailedBox, TextKind::Failure);
    AppendLog(texts::kFailedLog, TextKind::Failure);
    ShowState();
    EndRun(outcome);
}

void CUpgradeEngine::EndOnPortLost() {
    m_awaitingLastFrame = false;
    // The port of the device that answered is gone: waiting out the watchdog would only keep the
    // user looking at a stalled bar. The run ends as an unanswered one does, with a line saying
    // why and how far it got.
    m_ticks.Stop(kWatchdogTimer);
    g_nWatchdogTicks = 0;
    QString where;
    switch (m_nPhase) {
    case Phase::Program:
    case Phase::Gps:
        where = lang::Tr(texts::kStoppedAtBlock)
                    .arg(lang::Tr(m_nPhase == Phase::Program ? texts::kProgramSection : texts::kGpsSection))
                    .arg(m_nBlock + 1)
                    .arg((m_nPhase == Phase::Program ? g_nLastProgramBlock : g_nLastGpsBlock) + 1);
        break;
    case Phase::Version:
    case Phase::Finished:
        where = lang::Tr(texts::kStoppedAtVersion);
        break;
    }
    // On Windows the system's name is itself COMn (and the one to go by when the port was given by
    // name); elsewhere the scan's number, and the device path after it.
    const QString name = m_comm.PortName();
    static const QRegularExpression windowsName(QStringLiteral("^COM\\d+$"));
    const bool named = windowsName.match(name).hasMatch();
    const QString com = named ? name : QStringLiteral("COM%1").arg(m_nPort);
    const QString systemName = named || name.isEmpty() ? QString() : lang::Tr(texts::kPortSystemName).arg(name);
    AppendLog(lang::Tr(texts::kPortLost).arg(com, where, systemName), TextKind::Failure);
    ShowState();
    MessageBox(texts::kNoResponseBox, TextKind::Failure);
    AppendLog(texts::kNoResponseLog, TextKind::Failure);
    ShowState();
    RestoreButtons();
    EndRun(RunOutcome::PortLost);
}

bool CUpgradeEngine::Abort() {
    if (!IsRunning())
        return false;
    if (m_bSearching) {
        m_finder->Cancel();
        m_bSearching = false;
    }

    m_awaitingLastFrame = false;
    m_ticks.Stop(kProbeTimer);
    m_ticks.Stop(kWatchdogTimer);
    g_nWatchdogTicks = 0;
    if (m_comm.GetPortOpen())
        m_comm.SetPortOpen(false);
    RestoreButtons();
    EndRun(RunOutcome::Interrupted);
    return true;
}

void CUpgradeEngine::Finish() {
    g_nRetry = 1;
    SendBytes(kFinishFrame.data(), int(kFinishFrame.size()));
    // Success is told once the frame has left the computer, not once it was handed on: a program
    // that ends right after would otherwise take it with it, and the device would keep its old data
    // while the user reads that it was upgraded.
    m_awaitingLastFrame = true;
    m_comm.WhenSent(kLastFrameWaitMs, [this, alive = std::weak_ptr<bool>(m_alive)](bool sent) {
        if (!alive.expired())
            OnLastFrameSent(sent);
    });
}

void CUpgradeEngine::OnLastFrameSent(bool sent) {
    if (!m_awaitingLastFrame)
        return; // stopped or lost meanwhile
    m_awaitingLastFrame = false;
    if (!sent) {
        // Ends as a lost line at the last block: the port stopped taking bytes, and whether the device
        // took its data into use is unknown.
        EndOnPortLost();
        return;
    }
    m_nPhase = Phase::Finished;
    EnableUpgrade(true);
    MessageBox(texts::kSuccessBox, TextKind::Result);
    AppendLog(texts::kSuccessLog, TextKind::Result);
    ShowState();
    EndRun(RunOutcome::Upgraded);
}

} // namespace waypatch
