// SPDX-License-Identifier: Apache-2.0
#pragma once
// Whether a watched port holds a new device: the station's rules for ports that come and go.
//
// A port counts as a new device once it has been seen present, as the same device file, for the
// settle time: a device that shows up for a moment while it reboots is not taken. A port whose
// device was upgraded (or failed, or had no device) is left alone until it has gone away, so a
// finished device left plugged in is never upgraded twice. A device file made anew between two
// looks (unplugged and plugged in again quickly) counts as having gone away.

#include <QString>

#include <cstdint>

namespace waypatch {

// One look at a port's device file.
struct PortSighting {
    bool present = false;
    std::uint64_t identity = 0; // changes when the device file is made anew
};

// Looks at `path`, following symbolic links. On Windows, `path` is a COM name.
PortSighting LookAt(const QString& path);

class PortPresence {
public:
    enum class State {
        Absent,   // not there, or gone since its last run
        Settling, // there, not yet for the settle time
        Ready,    // there for the settle time; its run has not started (nobody asked yet)
        Running,  // a run is under way
        Done,     // its run has ended; waiting for the port to go away
    };

    // A look at the port at `nowMs`; true when the port has just become Ready. With `settleMs` 0 a
    // present port is ready at once.
    bool Observe(const PortSighting& sighting, std::int64_t nowMs, std::int64_t settleMs);
    void RunStarted() { m_state = State::Running; }
    void RunEnded() { m_state = State::Done; }
    State state() const { return m_state; }

private:
    State m_state = State::Absent;
    std::int64_t m_since = 0;
    std::uint64_t m_identity = 0;
};

} // namespace waypatch
