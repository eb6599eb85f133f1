// The block transfer: each reply is awaited under the watchdog; versions are compared, then the
// program blocks and the GPS blocks go out one at a time, each after the previous was acknowledged.

#include "link/Frames.h"
#include "upgrade/Texts.h"
#include "upgrade/UpgradeEngine.h"

namespace waypatch {

void CUpgradeEngine::OnWatchdogTick() {
    g_nWatchdogTicks += 1;
    if (g_nWatchdogTicks > Ticks(g_nReplyTimeout)) {
        if (g_nRetry <= 3) {
            Resend();
            return;
        }
        StopTimer(kWatchdogTimer);
        g_nWatchdogTicks = 0;
        ClosePackage();
        MessageBox(texts::kNoResponseBox);
        AppendLog(texts::kNoResponseLog);
        ShowState();
        RestoreButtons();
        EndRun(RunOutcome::NoResponse);
        return;
    }
    WatchdogCheckReply();
}

void CUpgradeEngine::WatchdogCheckReply() {
    if (!m_bReplyReady)
        return;
    StopTimer(kWatchdogTimer);
    g_nWatchdogTicks = 0;
    HandleReply(m_pReply);
}

void CUpgradeEngine::SendNextPacket() {
    m_bReplyReady = false;
    g_nWatchdogTicks = 0;
    StartTimer(kWatchdogTimer);
    g_nRetry = 1;
    ExpectReply(1); // an acknowledgement is awaited
    SendPacket(m_nPhase, m_nBlock);
}

void CUpgradeEngine::HandleReply(std::vector<std::uint8_t> reply) {
    const std::uint8_t code = reply.empty() ? 0xFF : reply[0];
    // Only the reply the current packet calls for moves the run on; a version reply during the
    // blocks carries no version, and an acknowledgement of the other section's kind is no
    // acknowledgement of this block.
    if (m_nPhase < 0 || m_nPhase > 2 || code != std::uint8_t(m_nPhase)) {
        Refuse();
        return;
    }

    if (code == 0x00) {
        m_strDeviceVersion = VersionText(reply.data() + 1, int(std::min<std::size_t>(reply.size(), 5)) - 1);
        m_view.SetVersionText(kDeviceVersionField, m_strDeviceVersion);
        ShowState();
        if (m_strDeviceVersion == m_strPackageVersion) {
            MessageBox(texts::kUpToDateBox);
            ResetProgress();
            EnableUpgrade(true);
            ClosePackage();
            AppendLog(texts::kUpToDateLogLine);
            ShowState();
            EndRun(RunOutcome::UpToDate);
            return;
        }
        if (!SectionPresent(m_nProgramOffset, m_nProgramLength)) {
            m_nPhase = 2;
            AppendLog(texts::kUpdatingGps);
        } else {
            m_nPhase = 1;
            AppendLog(texts::kUpdatingProgram);
        }
        if (!m_pBlockBuffer) {
            FailToRead();
            return;
        }
        m_nBlock = 0;
        m_pBlockData = m_pBlockBuffer->Block(0);
        ShowState();
        m_nSentBytes = 0;
        g_nProgressMode = 2;
        StartTimer(kProgressTimer);
        SendNextPacket();
        return;
    }

    if (code == 0x01) {
        m_nSentBytes += kProgramBlockSize;
        if (m_nBlock < g_nLastProgramBlock) {
            m_nBlock += 1;
            m_pBlockData = m_pBlockBuffer->Block(m_nBlock);
            SendNextPacket();
            return;
        }
        if (!SectionPresent(m_nGpsOffset, m_nGpsLength)) {
            Finish();
            return;
        }
        auto blocks = PrepareBlocks(m_filePackage, m_nGpsOffset, m_nGpsLength, kGpsBlockSize);
        if (!blocks) {
            FailToRead();
            return;
        }
        m_pBlockBuffer = std::move(blocks);
        m_pBlockData = m_pBlockBuffer->Block(0);
        g_nLastGpsBlock = std::int32_t(m_pBlockBuffer->LastBlock());
        AppendLog(texts::kUpdatingGps);
        m_nPhase = 2;
        m_nBlock = 0;
        ShowState();
        g_nReplyTimeout = 3600;
        SendNextPacket();
        return;
    }

    // 0x02
    g_nReplyTimeout = 360;
    m_nSentBytes += kGpsBlockSize;
    if (m_nBlock < g_nLastGpsBlock) {
        m_nBlock += 1;
        m_pBlockData = m_pBlockBuffer->Block(m_nBlock);
        SendNextPacket();
        return;
    }
    Finish();
}

void CUpgradeEngine::Refuse() {
    if (g_nRetry <= 3) {
        Resend();
        return;
    }
    EndInFailure(RunOutcome::Refused);
}

void CUpgradeEngine::FailToRead() {
    // The package could not be read any more (removed medium, read error): never report success.
    EndInFailure(RunOutcome::ReadFailed);
}

void CUpgradeEngine::EndInFailure(RunOutcome outcome) {
    RestoreButtons();
    g_nRetry = 1;
    ClosePackage();
    MessageBox(texts::kFailedBox);
    AppendLog(texts::kFailedLog);
    ShowState();
    EndRun(outcome);
}

void CUpgradeEngine::Finish() {
    ClosePackage();
    g_nRetry = 1;
    m_nPhase = 4;
    SendBytes(kFinishFrame.data(), int(kFinishFrame.size()));
    EnableUpgrade(true);
    MessageBox(texts::kSuccessBox);
    AppendLog(texts::kSuccessLog);
    ShowState();
    EndRun(RunOutcome::Upgraded);
}

} // namespace waypatch
