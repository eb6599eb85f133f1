// SPDX-License-Identifier: Apache-2.0
#pragma once
// Whether a watched port holds a device, and whether it is a new one: the station's rules.
//
// Two things are looked at. The port (its device file, or COM name) must have been there, as the
// same file, for the settle time: an adapter that shows up for a moment is left alone. Then the
// cable's far end is asked: a device is there when it answers the version query, which is what
// counts in a shop where the cables stay in the hub and only the devices come and go.
//
// After its run a device is left alone until it is taken off: until it has been silent for the
// gone time and at least three asks in a row (a device slow to answer on a busy PC is not taken
// for gone), or its port went away. The next device that answers is new. One exception: a device
// that restarts after its upgrade is silent for a moment and then answers with the package's
// version; within the restart grace, and while its port stayed, it is the same device, not one to
// count again. A port that went away and came back is another adapter, with a device of its own.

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

struct PresenceTimes {
    std::int64_t settleMs = 900;        // the port there, as the same file, before it is asked
    std::int64_t goneMs = 2000;         // silent this long: the device was taken off
    std::int64_t restartGraceMs = 4500; // after an upgrade: a device answering with the package's version
};

class PortPresence {
public:
    enum class State {
        NoPort,    // not there (or not in the system's list)
        Settling,  // there, not yet for the settle time
        Listening, // there; asked, nothing has answered
        Answered,  // a device answers; its run has not started
        Running,   // a run is under way (the cable is not asked meanwhile)
        Done,      // its run has ended; the device has not been taken off
    };
    enum class Change {
        None,
        PortReady,  // settled: start asking
        PortGone,   // the port went away (or was made anew)
        DeviceCame, // a device answered: a new one
        DeviceBack, // the device of the last run answers again after a restart: not a new one
        DeviceLeft, // the device was taken off; the port stays
    };

    explicit PortPresence(PresenceTimes times = {}) : m_times(times) {}

    // A look at the port at `nowMs`.
    Change Look(const PortSighting& sighting, std::int64_t nowMs);
    // One ask of the cable: answered (and whether with the package's version), or silent.
    Change Heard(bool answered, bool packageVersion, std::int64_t nowMs);
    void RunStarted() { m_state = State::Running; }
    // `upgraded`: the run wrote the package into the device.
    void RunEnded(bool upgraded, std::int64_t nowMs);

    State state() const { return m_state; }
    // The cable is to be asked in this state.
    bool Asking() const { return m_state == State::Listening || m_state == State::Answered || m_state == State::Done; }

private:
    PresenceTimes m_times;
    State m_state = State::NoPort;
    std::int64_t m_since = 0;
    std::uint64_t m_identity = 0;
    std::int64_t m_lastAnswer = 0;
    int m_silences = 0;          // asks in a row without an answer
    std::int64_t m_endedAt = -1; // the last run's end, when it upgraded the device
};

} // namespace waypatch
