// SPDX-License-Identifier: Apache-2.0
#pragma once
// How the engine looks for the device when every port is asked at once instead of one after
// another (the window and the command over real ports). The finder opens and asks the ports and
// says where the device answered; the engine goes on from there as after its own probe, on the
// port the finder handed to its communications control.

#include "link/VersionProbe.h"
#include "upgrade/UpgradeView.h"

#include <QList>
#include <QString>

#include <functional>

namespace waypatch {

class CPortFinder {
public:
    struct Tried {
        int port = 0;   // COMn
        QString device; // the system's name, empty when the number has no port
        PortTrial trial = PortTrial::Failed;
    };
    struct Outcome {
        QList<Tried> tried; // in port order; up to the device's port when one answered
        int found = 0;      // the port the device answered on, now the control's; 0: none
        int ports = 0;      // how many ports were asked
        bool anyOpened = false;
    };

    virtual ~CPortFinder() = default;
    // Asks every port with the version query offering `offered`; a port silent for `waitMs` after
    // its query has no device. Calls back on the engine's thread: opened() once when the first
    // port is open and asked, ended() once at the end, neither after Cancel().
    virtual void Find(const VersionBytes& offered, int waitMs) = 0;
    virtual void Cancel() = 0;

    std::function<void()> opened;
    std::function<void(const Outcome&)> ended;
};

} // namespace waypatch
