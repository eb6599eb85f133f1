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
    // A device node made anew has a new inode; a link made anew (a simulator's --link) too. A
    // pseudo-terminal's number keeps its inode when it is taken again (the lowest free one is, at
    // once, by whichever program opens a terminal next): the node's change time tells it from the
    // one before. Reads and writes leave that time alone.
    std::uint64_t id =
        std::uint64_t(target.st_ino) * 1000003u ^ std::uint64_t(target.st_rdev) ^ (std::uint64_t(target.st_dev) << 32);
    id = id * 31u + std::uint64_t(target.st_ctim.tv_sec) * 1000000007u + std::uint64_t(target.st_ctim.tv_nsec);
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

PortPresence::Change PortPresence::Look(const PortSighting& sighting, std::int64_t nowMs) {
    switch (m_state) {
    case State::Running:
        return Change::None; // the run itself notices a port that goes away
    case State::NoPort:
        if (!sighting.present)
            return Change::None;
        break;
    case State::Settling:
        if (!sighting.present) {
            m_state = State::NoPort;
            return Change::None;
        }
        if (sighting.identity != m_identity)
            break; // made anew while settling: settle again
        if (nowMs - m_since < m_times.settleMs)
            return Change::None;
        m_state = State::Listening;
        return Change::PortReady;
    case State::Listening:
    case State::Answered:
    case State::Done:
        if (sighting.present && sighting.identity == m_identity)
            return Change::None;
        // Gone, or gone and back between two looks. A port that comes back brings a new device:
        // an adapter plugged in on the same name with a device of its own, never the last one
        // restarting.
        m_endedAt = -1;
        m_state = State::NoPort;
        if (sighting.present) {
            m_identity = sighting.identity;
            m_since = nowMs;
            m_state = State::Settling;
        }
        return Change::PortGone;
    }
    // Present, and new.
    m_identity = sighting.identity;
    m_since = nowMs;
    if (m_times.settleMs <= 0) {
        m_state = State::Listening;
        return Change::PortReady;
    }
    m_state = State::Settling;
    return Change::None;
}

namespace {
constexpr int kSilencesForGone = 3;
} // namespace

PortPresence::Change PortPresence::Heard(bool answered, bool packageVersion, std::int64_t nowMs) {
    switch (m_state) {
    case State::Listening:
        if (!answered)
            return Change::None;
        m_lastAnswer = nowMs;
        m_silences = 0;
        if (packageVersion && m_endedAt >= 0 && nowMs - m_endedAt <= m_times.restartGraceMs) {
            m_state = State::Done;
            return Change::DeviceBack;
        }
        m_endedAt = -1;
        m_state = State::Answered;
        return Change::DeviceCame;
    case State::Answered:
    case State::Done:
        if (answered) {
            m_lastAnswer = nowMs;
            m_silences = 0;
            return Change::None;
        }
        if (++m_silences < kSilencesForGone || nowMs - m_lastAnswer < m_times.goneMs)
            return Change::None;
        m_state = State::Listening;
        return Change::DeviceLeft;
    case State::NoPort:
    case State::Settling:
    case State::Running:
        return Change::None; // an answer from before, or the run's business
    }
    return Change::None;
}

void PortPresence::RunEnded(bool upgraded, std::int64_t nowMs) {
    m_state = State::Done;
    m_lastAnswer = nowMs;
    m_silences = 0;
    m_endedAt = upgraded ? nowMs : -1;
}

} // namespace waypatch
