// SPDX-License-Identifier: Apache-2.0
#pragma once
// Lines to standard output or standard error, UTF-8, flushed at once so that the order on a
// terminal and in a pipe is the order of events.

#include <QString>

#include <cstdio>

namespace waypatch {

void PrintLine(std::FILE* to, const QString& text);
// Whether the stream is a terminal.
bool IsTerminal(std::FILE* stream);
// The terminal's width in columns; 80 when it cannot be told.
int TerminalColumns(std::FILE* stream);
// "512 B", "12.5 KiB", "3.20 MiB".
QString SizeText(double bytes);

// The exit statuses of waypatch-cli; a signal adds its number to 128 (130 SIGINT, 143 SIGTERM).
inline constexpr int kExitOk = 0;
inline constexpr int kExitRunFailed = 1;
inline constexpr int kExitUnusable = 2;

} // namespace waypatch
