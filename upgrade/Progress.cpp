// SPDX-License-Identifier: Apache-2.0
// The progress bar follows the acknowledged bytes: 2 when the first block goes out, 99 at the end.

#include "upgrade/UpgradeEngine.h"

namespace waypatch {

int ProgressPosition(std::int64_t sent, std::int64_t total) {
    if (total <= 0)
        return 0;
    // Whole blocks are counted, padding included, so `sent` passes the total on the last blocks.
    const std::int64_t p = sent * 98 / total + 2;
    return p >= 99 ? 99 : int(p);
}

void CUpgradeEngine::OnProgressTick() {
    if (g_nProgressMode != 2) {
        m_ticks.Stop(kProgressTimer);
        m_progressParked = false;
        return;
    }
    if (AwaitingFirstGpsBlock())
        return; // the bar stands still until the device has taken the first GPS block
    const int position = ProgressPosition(m_nSentBytes, m_nTotalBytes);
    m_view.SetProgress(position);
    if (m_nTotalBytes != 0 && position == 99) {
        m_ticks.Stop(kProgressTimer);
        m_progressParked = false; // a parked timer ends here too: nothing brings the position back
    }
}

} // namespace waypatch
