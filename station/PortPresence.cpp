// SPDX-License-Identifier: Apache-2.0
#include "station/PortPresence.h"

#include <QFile>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif
#ifdef Q_OS_WIN
#include <qt_windows.h>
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
#elif defined(Q_OS_WIN)
    // A COM name is no file: the system knows it as a DOS device while its adapter is plugged in.
    const std::wstring name = path.toStdWString();
    wchar_t target[1024];
    const DWORD length = QueryDosDeviceW(name.c_str(), target, DWORD(std::size(target)));
    sighting.present = length > 0;
    if (sighting.present)
        sighting.identity = qHash(QString::fromWCharArray(target, int(std::wcslen(target))));
#else
    sighting.present = QFile::exists(path);
#endif
    return sighting;
}

bool PortPresence::Observe(const PortSighting& sighting, std::int64_t nowMs, std::int64_t settleMs) {
    switch (m_state) {
    case State::Running:
        return false; // the run itself notices a port that goes away
    case State::Ready:
        if (sighting.present && sighting.identity == m_identity)
            return false;
        m_state = State::Absent; // gone before anyone started it, or made anew
        if (!sighting.present)
            return false;
        break;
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
            m_state = State::Ready;
            return true;
        }
        break; // made anew while settling: settle again
    }
    // Present, and new.
    m_identity = sighting.identity;
    m_since = nowMs;
    if (settleMs <= 0) {
        m_state = State::Ready;
        return true;
    }
    m_state = State::Settling;
    return false;
}

} // namespace waypatch
