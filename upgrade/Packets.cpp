// SPDX-License-Identifier: Apache-2.0
// Building and sending the packets of a run, preparing for the reply each one calls for, and
// sending the current packet again.

#include "link/Frames.h"
#include "link/VersionProbe.h"
#include "upgrade/UpgradeEngine.h"

namespace waypatch {

void CUpgradeEngine::SendPacket(Phase phase, int block) {
    const std::uint8_t* header = nullptr;
    const std::uint8_t* payload = nullptr;
    int length = 0;
    switch (phase) {
    case Phase::Version: {
        // The same query every part that looks for a device sends.
        const QByteArray query = VersionQuery(m_package.header.version);
        SendBytes(reinterpret_cast<const std::uint8_t*>(query.constData()), int(query.size()));
        return;
    }
    case Phase::Program:
        g_abProgramHeader[2] = std::uint8_t(block & 0xFF);
        g_abProgramHeader[3] = std::uint8_t((block >> 8) & 0xFF);
        header = g_abProgramHeader.data();
        payload = m_pBlockData;
        length = kProgramBlockSize;
        break;
    case Phase::Gps:
        g_abGpsHeader[2] = std::uint8_t(block & 0xFF);
        g_abGpsHeader[3] = std::uint8_t((block >> 8) & 0xFF);
        header = g_abGpsHeader.data();
        payload = m_pBlockData;
        length = kGpsBlockSize;
        break;
    case Phase::Finished:
        return;
    }
    if (!payload)
        return;
    const int frameLength = BuildFrame(g_abSendBuffer.data(), header, payload, length);
    SendBytes(g_abSendBuffer.data(), frameLength);
}

void CUpgradeEngine::ExpectReply(Phase phase) {
    if (phase == Phase::Finished)
        return; // the finish packet is not answered
    m_reply.expectedLength = phase == Phase::Version ? kVersionReplyLength : 1;
    m_reply.bytes = std::vector<std::uint8_t>(std::size_t(m_reply.expectedLength), 0); // a new buffer
}

void CUpgradeEngine::ArmWatchdog() {
    g_nWatchdogTicks = 0;
    m_reply.complete = false;
    m_ticks.Start(kWatchdogTimer);
}

void CUpgradeEngine::Resend() {
    ArmWatchdog();
    if (m_nPhase == Phase::Finished)
        return;
    ExpectReply(m_nPhase);
    SendPacket(m_nPhase, m_nBlock);
    g_nRetry += 1;
}

} // namespace waypatch
