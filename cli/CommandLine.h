// SPDX-License-Identifier: Apache-2.0
#pragma once
// The command line of waypatch-cli: a command, its package, and the options, which may stand
// before or after the command. Nothing here touches a file or a port.

#include <QString>
#include <QStringList>

#include <optional>

namespace waypatch {

struct CommandLine {
    QString command; // info, upgrade, station, ports, doctor; empty with --help or --version
    bool help = false;
    bool version = false;
    QString package;
    QStringList ports; // -p/--port, in the order given
    bool json = false;
    bool watch = false;
    QString record;
    QString error; // a wrong command line: what is wrong
};

CommandLine ParseCommandLine(const QStringList& args);

} // namespace waypatch
