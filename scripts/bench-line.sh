#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# The line check of CI, on an otherwise idle machine: the found-port path of the command (and, for
# comparison, of the window) against the floor of bare blocking terminal I/O, as the median of
# paired rounds against the paced simulated device. Fails when the command's median for program or
# GPS blocks is below WAYPATCH_LINE_FAIL_BELOW (default 0.99) of the floor: a hop between threads
# per block, as the runs had before each went to its port's thread, costs about 1.5 %.
#
#   scripts/bench-line.sh [ROUNDS]      ROUNDS paired rounds (default 6)
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh >/dev/null
export BUILD_DIR=${BUILD_DIR:-build-release}
BUILD_TYPE=Release BUILD_TARGETS="waypatch-bench waypatch-devsim" scripts/build.sh
"$BUILD_DIR/waypatch-bench" --paired "${1:-6}" --program-blocks 256 --gps-blocks 64 \
    --fail-below "${WAYPATCH_LINE_FAIL_BELOW:-0.99}" ${WAYPATCH_LINE_CSV:+--paired-csv "$WAYPATCH_LINE_CSV"}
