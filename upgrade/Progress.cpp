// The progress bar follows the acknowledged bytes: 2 when the first block goes out, 99 at the end.

#include "upgrade/UpgradeEngine.h"

namespace waypatch {

void CUpgradeEngine::OnProgressTick() {
    if (g_nProgressMode != 2) {
        StopTimer(kProgressTimer);
        return;
    }
    if (g_nReplyTimeout == 3600)
        return; // the first GPS block after the program data is awaited
    if (m_nTotalBytes == 0) {
        m_view.SetProgress(0);
        return;
    }
    const std::int64_t p = m_nSentBytes * 98 / m_nTotalBytes + 2;
    if (p >= 99) {
        m_view.SetProgress(99);
        StopTimer(kProgressTimer);
        return;
    }
    m_view.SetProgress(int(p));
}

} // namespace waypatch
