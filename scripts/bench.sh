#!/usr/bin/env bash
# Builds an optimised tree and runs the transfer benchmark against the paced simulated device.
# Prints the table and writes it to bench/results.csv (arguments go to waypatch-bench).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
export BUILD_DIR=${BUILD_DIR:-build-release}
BUILD_TYPE=Release scripts/build.sh -DWAYPATCH_TESTS=OFF
"$BUILD_DIR/waypatch-bench" --csv bench/results.csv "$@"
