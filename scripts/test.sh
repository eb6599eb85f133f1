#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Sets up the machine, builds, and runs the whole test suite with no display.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
# What the set-up installed, tests may count on (Qt's translation, the fonts).
export WAYPATCH_SET_UP=1
scripts/build.sh
export QT_QPA_PLATFORM=offscreen
ctest --test-dir "${BUILD_DIR:-build}" --output-on-failure -j2 "$@"
