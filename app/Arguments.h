// SPDX-License-Identifier: Apache-2.0
#pragma once
// The program's command line: `waypatch [PACKAGE]` opens the upgrade window with the package
// chosen; `waypatch --station [PACKAGE] [--auto] [--record FILE] [-p PORT]…` opens the station
// window; `waypatch --guide` the user's guide. Nothing here touches a file or a port.

#include <QString>
#include <QStringList>

namespace waypatch {

struct AppArguments {
    bool station = false;
    bool guide = false; // --guide: the user's guide alone (the Start menu's 用户指南)
    bool autoStart = false;
    QString package;
    QString record;
    QStringList ports; // -p/--port, in the order given
    QString error;     // what is wrong with the line; empty when nothing is
};

AppArguments ParseAppArguments(const QStringList& args);

} // namespace waypatch
