// SPDX-License-Identifier: Apache-2.0
#pragma once
// Keeps the computer from going to sleep while a device is being written: a machine that sleeps in
// the middle of a transfer leaves the device half-written. Each run holds one while it runs; the
// first holder asks the system, the last one to go lets it sleep again.
//
// Windows: SetThreadExecutionState. Linux: a sleep inhibitor of logind, over the system bus where
// there is one (none in a container, or without systemd: then nothing is held, without a word).

namespace waypatch {

class KeepAwake {
public:
    KeepAwake();
    ~KeepAwake();
    KeepAwake(const KeepAwake&) = delete;
    KeepAwake& operator=(const KeepAwake&) = delete;

    // How many are alive in this process.
    static int Holders();
    // Whether the system was asked successfully and the hold is in force.
    static bool Held();
};

} // namespace waypatch
