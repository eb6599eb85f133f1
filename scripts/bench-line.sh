#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# The line check of CI, on an otherwise idle machine: the found-port path of the command (and, for
# comparison, of the window) against the floor of bare blocking terminal I/O, as the median of
# paired rounds against the paced simulated device; the medians are printed with their goal (0.995).
# Fails when the command's best round for program or GPS blocks is below WAYPATCH_LINE_FAIL_BELOW
# (default 0.99) of the floor's best: a hop between threads per block, as the runs had before each
# went to its port's thread, costs about 1.5 % on every block. The median swings with the machine's
# load (0.9855 for program blocks in six rounds with other builds running, single rounds from 0.949
# to 1.000) while the best stayed at 0.995, so the check is on the best; see docs/performance.md.
#
#   scripts/bench-line.sh [ROUNDS]      ROUNDS paired rounds (default 6)
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh >/dev/null
export BUILD_DIR=${BUILD_DIR:-build-release}
BUILD_TYPE=Release BUILD_TARGETS="waypatch-bench waypatch-devsim" scripts/build.sh
# The check measures the code's path against the floor, not what else the machine is doing: where
# it may (root, or CAP_SYS_NICE), the bench and its simulated devices run under the real-time FIFO
# policy, so other programs' busy loops on the same cores do not decide the figure. Measured with
# three busy loops pinned to the bench's two cores: the command's program-block median 0.9977 of
# the floor this way, 0.898 without (docs/performance.md). The kernel still leaves others 5 % of
# each second, and the bench itself sleeps almost all the time (1-2 % of one core).
realtime=()
if chrt -f 10 true 2>/dev/null; then
    realtime=(chrt -f 10)
else
    echo "bench-line: no real-time scheduling here; the figures include the machine's other load" >&2
fi
"${realtime[@]}" "$BUILD_DIR/waypatch-bench" --paired "${1:-6}" --program-blocks 256 --gps-blocks 64 \
    --fail-below "${WAYPATCH_LINE_FAIL_BELOW:-0.99}" ${WAYPATCH_LINE_CSV:+--paired-csv "$WAYPATCH_LINE_CSV"}
