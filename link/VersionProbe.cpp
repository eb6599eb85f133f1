// SPDX-License-Identifier: Apache-2.0
#include "link/VersionProbe.h"

#include "link/Frames.h"

#include <algorithm>

namespace waypatch {

QByteArray VersionQuery(const VersionBytes& offered) {
    static constexpr std::array<std::uint8_t, 4> kHeader{kFrameStart, 0x00, 0x00, 0x00};
    std::array<std::uint8_t, 9> frame{};
    const int length = BuildFrame(frame.data(), kHeader.data(), offered.data(), int(offered.size()));
    return QByteArray(reinterpret_cast<const char*>(frame.data()), length);
}

ReplyVerdict JudgeVersionReply(const std::uint8_t* bytes, std::size_t size) {
    // Even a wrong first byte stays Incomplete until five bytes are there. After that only the
    // first byte decides, and extra bytes do not matter.
    if (size < std::size_t(kVersionReplyLength))
        return ReplyVerdict::Incomplete;
    return bytes[0] == 0x00 ? ReplyVerdict::Device : ReplyVerdict::NotDevice;
}

void VersionProbe::Ask() {
    // Must come before the query is sent, or it could throw away the reply.
    m_comm.GetInput();
    m_reply.clear();
    m_rejected = false;
    m_comm.SetOutput(m_query);
}

std::optional<VersionBytes> VersionProbe::Read() {
    // Taken even after a rejection, so the unwanted rest does not pile up in the port.
    const QByteArray bytes = m_comm.GetInput();
    if (m_rejected)
        return std::nullopt; // the rest of something that was no answer
    // A reply may come in pieces: after 2 bytes Read returns nothing, and 3 more complete it.
    m_reply += bytes;
    switch (JudgeVersionReply(m_reply)) {
    case ReplyVerdict::Incomplete:
        return std::nullopt;
    case ReplyVerdict::NotDevice:
        m_rejected = true;
        return std::nullopt;
    case ReplyVerdict::Device:
        break;
    }
    VersionBytes version{};
    // Skips the leading 00, so 00 01 02 03 04 gives version 01 02 03 04.
    std::copy_n(reinterpret_cast<const std::uint8_t*>(m_reply.constData()) + 1, version.size(), version.begin());
    m_reply.clear();
    return version;
}

void SetUpLineForProbe(CMSComm& comm) {
    comm.SetSettings(QStringLiteral("115200,n,8,1"));
    comm.SetInputMode(1);
    comm.SetRThreshold(1);
    comm.SetInputLen(0);
}

} // namespace waypatch
