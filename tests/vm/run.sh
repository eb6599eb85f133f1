#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# The upgrade through Debian's own kernel drivers (ftdi_sio on an emulated FTDI FT232, 8250 on an
# emulated PCI 16550), with real unplugs, in a QEMU guest without KVM. Installs what it needs,
# builds waypatch-cli and waypatch-devsim into build/ (or $BUILD_DIR), keeps what it takes from
# the kernel package in $BUILD_DIR/vm/cache, and runs every scenario in one boot
# (tests/vm/vmtest.py).
#   tests/vm/run.sh [--only SCENARIO ...]
# WAYPATCH_VM_SKIP="unplug station" runs those scenarios without counting their checks.
set -euo pipefail
cd "$(dirname "$0")/../.."
scripts/setup.sh vm
BUILD_TARGETS="waypatch-cli waypatch-devsim" scripts/build.sh
# About a minute once the kernel is cached; a guest that hangs must not hold CI for longer than this.
exec timeout --kill-after=20 300 python3 tests/vm/vmtest.py --build "${BUILD_DIR:-build}" "$@"
