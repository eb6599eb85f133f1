#include "cli/PortWatch.h"

#include "link/SerialComm.h"

#include <QFile>
#include <QSerialPortInfo>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

namespace waypatch {

PortSighting LookAt(const QString& path) {
    PortSighting sighting;
    if (path.isEmpty())
        return sighting;
#ifdef Q_OS_UNIX
    const QByteArray name = QFile::encodeName(path);
    struct stat target {};
    if (::stat(name.constData(), &target) != 0)
        return sighting;
    sighting.present = true;
    // A device node made anew has a new inode; a link made anew (a simulator's --link) too.
    std::uint64_t id =
        std::uint64_t(target.st_ino) * 1000003u ^ std::uint64_t(target.st_rdev) ^ (std::uint64_t(target.st_dev) << 32);
    struct stat link {};
    if (::lstat(name.constData(), &link) == 0 && S_ISLNK(link.st_mode))
        id = id * 31u + std::uint64_t(link.st_ino) + std::uint64_t(link.st_ctim.tv_nsec);
    sighting.identity = id;
#else
    sighting.present = QFile::exists(path);
#endif
    return sighting;
}

QStringList SystemPorts() {
    QStringList paths;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts())
        paths << info.systemLocation();
    return OrderedPortPaths(paths, int(paths.size()));
}

bool PortPresence::Observe(const PortSighting& sighting, std::int64_t nowMs, std::int64_t settleMs) {
    switch (m_state) {
    case State::Running:
        return false; // the run itself notices a port that goes away
    case State::Done:
        if (!sighting.present)
            m_state = State::Absent;
        else if (sighting.identity != m_identity)
            m_state = State::Absent; // gone and back between two looks: a new device
        else
            return false;
        if (!sighting.present)
            return false;
        break;
    case State::Absent:
        if (!sighting.present)
            return false;
        break;
    case State::Settling:
        if (!sighting.present) {
            m_state = State::Absent;
            return false;
        }
        if (sighting.identity == m_identity) {
            if (nowMs - m_since < settleMs)
                return false;
            m_state = State::Running;
            return true;
        }
        break; // made anew while settling: settle again
    }
    // Present, and new.
    m_identity = sighting.identity;
    m_since = nowMs;
    if (settleMs <= 0) {
        m_state = State::Running;
        return true;
    }
    m_state = State::Settling;
    return false;
}

} // namespace waypatch
