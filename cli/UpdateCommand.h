// SPDX-License-Identifier: Apache-2.0
#pragma once
// The feed's commands: `update` (what the vendor's feed offers, and the package downloaded into
// the library), and the vendor's `pack` and `publish`. The work is update/'s; these print.

#include "cli/CommandLine.h"

#include <QString>

#include <optional>

namespace waypatch {

int RunUpdateCommand(const CommandLine& line);
int RunPackCommand(const CommandLine& line);
int RunPublishCommand(const CommandLine& line);

// For `upgrade --latest`: the newest package of the library that verifies now; nothing, with the
// cause printed, when there is none.
std::optional<QString> LatestPackage();

} // namespace waypatch
