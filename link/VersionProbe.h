// SPDX-License-Identifier: Apache-2.0
#pragma once
// The one question every part asks a port: "is the device there, and which version does it hold?"
// The engine's scan, the station's waiting cables and a search over many ports all send the same
// version query and judge the reply here, so a device counts as present by the same rule
// everywhere.
//
// A version reply is 5 bytes: 00 and the device's four version bytes. Anything else read in its
// place (a boot banner, a reply to some other frame, line noise) is no device.

#include "link/CMSComm.h"

#include <QByteArray>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace waypatch {

using VersionBytes = std::array<std::uint8_t, 4>;

// 69 00 00 00 + the four version bytes offered + checksum.
QByteArray VersionQuery(const VersionBytes& offered);

enum class ReplyVerdict {
    Incomplete, // fewer than 5 bytes so far
    Device,     // a version reply
    NotDevice,  // 5 bytes or more that are no version reply
};

// Judges the first bytes read after a version query.
ReplyVerdict JudgeVersionReply(const std::uint8_t* bytes, std::size_t size);
inline ReplyVerdict JudgeVersionReply(const QByteArray& bytes) {
    return JudgeVersionReply(reinterpret_cast<const std::uint8_t*>(bytes.constData()), std::size_t(bytes.size()));
}

// Sets an open port's line up as the engine's scan does at 115200 baud (8N1, each byte
// told as it arrives), for asking it away from the engine.
void SetUpLineForProbe(CMSComm& comm);

// Asks one open port again and again. Each Ask throws away whatever came before it, so bytes a
// device sends while it starts up, or a late answer to an earlier question, are never taken for
// the answer to this one.
class VersionProbe {
public:
    VersionProbe(CMSComm& comm, const VersionBytes& offered) : m_comm(comm), m_query(VersionQuery(offered)) {}

    // Drops what is waiting and sends the query.
    void Ask();
    // Takes what has arrived since; the device's version once a version reply is complete,
    // nothing while it is incomplete or after the bytes turned out to be no version reply (until
    // the next Ask).
    std::optional<VersionBytes> Read();
    // The bytes since the last Ask were judged no version reply.
    bool Rejected() const { return m_rejected; }

private:
    CMSComm& m_comm;
    QByteArray m_query;
    QByteArray m_reply;
    bool m_rejected = false;
};

} // namespace waypatch
