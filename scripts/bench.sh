#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Builds an optimised tree and runs the transfer benchmark against the paced simulated device,
# then the station's: 1 to 32 paced devices at once with the command, 1, 4 and 8 with the window.
# Prints the tables and writes them to bench/results.csv, bench/search.csv (finding the device) and
# bench/station.csv (arguments go to waypatch-bench); scripts/plot.sh draws them.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
export BUILD_DIR=${BUILD_DIR:-build-release}
# The benchmarks use the tests' simulator launcher and package writer: only they are built.
BUILD_TYPE=Release BUILD_TARGETS="waypatch-bench waypatch-station-bench waypatch" scripts/build.sh
"$BUILD_DIR/waypatch-bench" --csv bench/results.csv --search-csv bench/search.csv "$@"
"$BUILD_DIR/waypatch-station-bench" --csv bench/station.csv
