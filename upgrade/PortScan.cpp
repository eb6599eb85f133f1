// SPDX-License-Identifier: Apache-2.0
// Finding a port that opens, sending bytes, and collecting replies from the receive events.

#include "lang/Language.h"
#include "upgrade/Texts.h"
#include "upgrade/UpgradeEngine.h"

#include <algorithm>

namespace waypatch {

namespace {
constexpr int kLastPort = 20;
constexpr int kPortListItems = 10; // the port list holds "COM1" … "COM10"
const char* const kBaudItems[] = {"57600", "115200", "230400"};

QString SettingsFor(int baudSelection) {
    switch (baudSelection) {
    case 1:
        return QStringLiteral("115200,n,8,1");
    case 2:
        return QStringLiteral("230400,n,8,1");
    default:
        return QStringLiteral("57600,n,8,1");
    }
}
} // namespace

bool CUpgradeEngine::OpenPortScan(std::int16_t& port) {
    if (m_comm.GetPortOpen())
        m_comm.SetPortOpen(false);
    while (port <= kLastPort) {
        try {
            m_comm.SetCommPort(port);
            m_comm.SetPortOpen(true);
            NotePortTrial(port, nullptr);
            break;
        } catch (const CommError& error) {
            NotePortTrial(port, &error);
            port += 1;
        }
    }

    ShowPortStatus(port);
    if (port > kLastPort)
        return false;

    m_comm.SetSettings(SettingsFor(m_nBaudListSelection));
    m_comm.SetInputMode(1);
    m_comm.SetRThreshold(1);
    m_comm.SetInputLen(0);
    m_comm.GetInput(); // bytes that came before the scan are no reply
    return true;
}

void CUpgradeEngine::ShowPortStatus(int port) {
    m_nPortListSelection = (port >= 1 && port <= kPortListItems) ? port - 1 : -1;
    const QString portText = m_nPortListSelection >= 0 ? QStringLiteral("COM%1").arg(port) : QString();
    const QString baudText = (m_nBaudListSelection >= 0 && m_nBaudListSelection < 3)
                                 ? QString::fromLatin1(kBaudItems[m_nBaudListSelection])
                                 : QString();
    m_strPortStatus =
        lang::Tr(texts::kPortStatusPrefix) + portText + QLatin1Char(',') + baudText + QStringLiteral(",n,8,1");
    m_view.SetFieldText(kPortStatusField, m_strPortStatus);
}

void CUpgradeEngine::NotePortTrial(int port, const CommError* error) {
    if (!error) {
        m_view.PortTried(port, m_comm.PortName(), PortTrial::Opened);
        return;
    }
    PortTrial result = PortTrial::Failed;
    switch (error->kind()) {
    case CommError::Kind::NoSuchPort:
        result = PortTrial::Missing;
        break;
    case CommError::Kind::InUse:
        result = PortTrial::InUse;
        break;
    case CommError::Kind::PermissionDenied:
        result = PortTrial::PermissionDenied;
        break;
    case CommError::Kind::Other:
        break;
    }
    m_view.PortTried(port, error->device(), result);
}

bool CUpgradeEngine::SendBytes(const std::uint8_t* bytes, int count) {
    m_comm.SetOutput(QByteArray(reinterpret_cast<const char*>(bytes), count));
    return true;
}

// A thread held up past the end of a wait (a busy PC) is given all the ticks it missed at once, before
// the receive event of a reply that reached the port in time. So the port is read on the tick that
// would end the wait, and what came in is acted on as on its arrival: the wait was not spent in
// silence. True when something was heard (a reply, or the port lost) and the wait has been dealt
// with.
bool CUpgradeEngine::HeardMeanwhile() {
    const std::uint64_t replies = m_repliesRead, losses = m_portsLost;
    m_comm.ReadArrived(); // its OnComm reads the reply (and acts on it, deciding on arrival)
    if (m_portsLost != losses)
        return true;
    if (m_repliesRead == replies)
        return false;
    if (!m_decideOnArrival) {
        if (IsProbing())
            ProbeCheckReply();
        else if (IsTransferring())
            WatchdogCheckReply();
    }
    return true;
}

void CUpgradeEngine::OnCommEvent() {
    if (m_bSearching)
        return; // no port of the engine's own is open while the finder asks
    const short event = m_comm.GetCommEvent();
    if (event == CMSComm::kCommEventPortLost) {
        ++m_portsLost;
        if (IsProbing()) {
            // Nothing has answered on this port yet: a stale adapter, or some other device that
            // hung up on the query. The device may well be on a later port.
            m_ticks.Stop(kProbeTimer);
            NextPort();
        } else if (IsTransferring()) {
            EndOnPortLost();
        }
        return;
    }
    if (event != CMSComm::kCommEventReceive) {
        ShowState();
        return;
    }
    if (m_awaitingLastFrame)
        return; // nothing is awaited from the device after its last acknowledgement
    m_reply.complete = false;
    if (m_comm.GetInBufferCount() < m_reply.expectedLength)
        return; // the rest of the reply is still on its way
    const QByteArray bytes = m_comm.GetInput();
    if (bytes.isEmpty())
        return;
    // Never more than the reply buffer holds; only its first bytes are ever read.
    const auto n = std::min<std::size_t>(std::size_t(bytes.size()), m_reply.bytes.size());
    std::copy_n(reinterpret_cast<const std::uint8_t*>(bytes.constData()), n, m_reply.bytes.begin());
    m_reply.complete = true;
    m_reply.answersProbe = true;
    ++m_repliesRead;
    ShowState();

    if (!m_decideOnArrival)
        return;
    if (IsProbing())
        ProbeCheckReply();
    else if (IsTransferring())
        WatchdogCheckReply();
}

} // namespace waypatch
