// SPDX-License-Identifier: Apache-2.0
#pragma once
// A serial driver whose output queue holds bytes for a while, for one terminal device.
//
// A pseudo-terminal hands written bytes on at once, so its queue is never seen holding any, and a
// drain that looks only at Qt's buffer cannot be told from one that waits for the driver. Linked
// into a test program (never into the support library: it stands in for the C library's write,
// ioctl and tcdrain for the whole process), this makes every write to the held device stay
// "queued" for `holdMs`: TIOCOUTQ reports bytes until then and tcdrain waits until then. The bytes
// themselves go out at once, as before. Every other descriptor, and the held one once released,
// goes straight to the C library. Linux only.

#include <QString>

#include <cstdint>

namespace driverqueue {

// From now on, writes to the terminal device at `path` (the device itself, whichever descriptor
// reaches it) stay queued for `holdMs`. False when `path` is no terminal device.
bool Hold(const QString& path, int holdMs);
void Release();
// The time (CLOCK_MONOTONIC, ms) at which the last write to the held device left its queue, or
// will; -1 before any write.
std::int64_t EmptyAtMs();
std::int64_t NowMs();
// How often TIOCOUTQ and tcdrain were asked about the held device since Hold.
int QueueAsked();
int DrainAsked();

} // namespace driverqueue
