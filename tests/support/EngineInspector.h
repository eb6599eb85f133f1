// SPDX-License-Identifier: Apache-2.0
#pragma once
// For tests only: reads the engine's inner counters and buffers, which no front end needs. Read-only.

#include "upgrade/UpgradeEngine.h"

namespace waypatch {

class EngineInspector {
public:
    explicit EngineInspector(const CUpgradeEngine& engine) : e(engine) {}

    const AwaitedReply& Reply() const { return e.m_reply; }
    int WatchdogTicks() const { return e.g_nWatchdogTicks; }
    std::uint32_t ProbeTicks() const { return e.g_nProbeTicks; }
    int ReplyTimeout() const { return e.g_nReplyTimeout; }
    int ProgressMode() const { return e.g_nProgressMode; }
    int UpgradeClicks() const { return e.g_nUpgradeClicks; }
    int LastProgramBlock() const { return e.g_nLastProgramBlock; }
    int LastGpsBlock() const { return e.g_nLastGpsBlock; }
    int PortListSelection() const { return e.m_nPortListSelection; }
    int BaudListSelection() const { return e.m_nBaudListSelection; }
    const QString& LastDir() const { return e.m_strLastDir; }
    const QString& Title() const { return e.g_strTitle; }
    const BlockBuffer* Blocks() const { return e.m_pBlockBuffer.get(); }
    const std::uint8_t* BlockData() const { return e.m_pBlockData; }

private:
    const CUpgradeEngine& e;
};

} // namespace waypatch
