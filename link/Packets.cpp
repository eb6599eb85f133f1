// Building and sending the packets of a run, preparing for the reply each one calls for, and
// sending the current packet again.

#include "link/Frames.h"
#include "upgrade/UpgradeEngine.h"

namespace waypatch {

void CUpgradeEngine::SendPacket(int phase, int block) {
    static constexpr std::array<std::uint8_t, 4> kVersionHeader{0x69, 0x00, 0x00, 0x00};
    const std::uint8_t* header = nullptr;
    const std::uint8_t* payload = nullptr;
    int length = 0;
    switch (phase) {
    case 0:
        header = kVersionHeader.data();
        payload = m_abPackageVersion.data();
        length = 4;
        break;
    case 1:
        g_abProgramHeader[2] = std::uint8_t(block & 0xFF);
        g_abProgramHeader[3] = std::uint8_t((block >> 8) & 0xFF);
        header = g_abProgramHeader.data();
        payload = m_pBlockData;
        length = kProgramBlockSize;
        break;
    case 2:
        g_abGpsHeader[2] = std::uint8_t(block & 0xFF);
        g_abGpsHeader[3] = std::uint8_t((block >> 8) & 0xFF);
        header = g_abGpsHeader.data();
        payload = m_pBlockData;
        length = kGpsBlockSize;
        break;
    default:
        return;
    }
    if (!payload)
        return;
    const int frameLength = BuildFrame(g_abSendBuffer.data(), header, payload, length);
    SendBytes(g_abSendBuffer.data(), frameLength);
}

void CUpgradeEngine::ExpectReply(int phase) {
    if (phase == 0) {
        g_nExpectedReplyLength = kVersionReplyLength;
        m_pReply = std::vector<std::uint8_t>(kVersionReplyLength, 0); // a new buffer of exactly this size
        m_bFixedLengthReply = true;
    } else if (phase == 1 || phase == 2) {
        m_pReply = std::vector<std::uint8_t>(1, 0);
        m_bFixedLengthReply = false;
    }
}

void CUpgradeEngine::ArmWatchdog() {
    g_nWatchdogTicks = 0;
    m_bReplyReady = false;
    StartTimer(kWatchdogTimer);
}

void CUpgradeEngine::Resend() {
    ArmWatchdog();
    if (m_nPhase < 0 || m_nPhase > 2)
        return;
    ExpectReply(m_nPhase);
    SendPacket(m_nPhase, m_nBlock);
    g_nRetry += 1;
}

} // namespace waypatch
