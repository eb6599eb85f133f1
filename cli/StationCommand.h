// SPDX-License-Identifier: Apache-2.0
#pragma once
// `waypatch-cli station PACKAGE`: the station's runs told on the terminal: one line per port drawn
// again in place on a terminal, a line per event in a pipe, or JSON Lines events; with --watch it
// goes on and upgrades each device as it is plugged in, until Ctrl-C.

#include "cli/CommandLine.h"

#include <QStringList>

#include <optional>

namespace waypatch {

// `ports`: the ports given with -p (resolved); nullopt watches WAYPATCH_PORTS or the system's list.
int RunStationCommand(const CommandLine& line, const std::optional<QStringList>& ports);

} // namespace waypatch
