// SPDX-License-Identifier: Apache-2.0
#pragma once
// `waypatch-cli report`: the records of any days and any PCs summed up per day, and written as the
// station window's spreadsheet with --csv.

#include "cli/CommandLine.h"

namespace waypatch {

int RunReportCommand(const CommandLine& line);

} // namespace waypatch
