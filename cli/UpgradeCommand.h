// SPDX-License-Identifier: Apache-2.0
#pragma once
// `waypatch-cli upgrade PACKAGE`: one run of the engine on the ports given (or the usual list),
// told as text lines, a progress bar on a terminal, or JSON Lines events.

#include "cli/CommandLine.h"

#include <QStringList>

#include <optional>

namespace waypatch {

// `ports`: the list the scan walks instead of the usual one; nullopt keeps the usual one.
int RunUpgradeCommand(const CommandLine& line, const std::optional<QStringList>& ports);

} // namespace waypatch
