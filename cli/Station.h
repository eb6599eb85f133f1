#pragma once
// `waypatch-cli station PACKAGE`: every device on the given ports (or on all serial ports)
// upgraded at the same time, one engine per port on the one event loop; with --watch it goes on
// and upgrades each device as it is plugged in, until Ctrl-C.

#include "cli/CommandLine.h"

#include <QStringList>

#include <optional>

namespace waypatch {

// `ports`: the ports given with -p (resolved); nullopt watches WAYPATCH_PORTS or the system's list.
int RunStationCommand(const CommandLine& line, const std::optional<QStringList>& ports);

} // namespace waypatch
