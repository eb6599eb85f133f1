#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# The tests whose outcome could hang on timing, once more while stress-ng keeps both cores busy: a
# shop's PC is rarely idle, and a test that passes only on an idle machine either hides a fault or
# fails in CI now and then. They are the end-to-end and station tests and both windows' (ctest
# labels e2e and ui), the record file's, the serial port's, the exit after the last frame, the cable
# watch's and the sleep inhibitor's; then
# command upgrades in a row, each judged at the simulated device (scripts/load-upgrades.sh).
#
#   scripts/test-loaded.sh        WAYPATCH_LOADED_UPGRADES upgrades (default 40)
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh load >/dev/null
build=${BUILD_DIR:-build}
BUILD_DIR=$build scripts/build.sh

stress-ng --cpu 2 --quiet &
load_pid=$!
trap 'kill "$load_pid" 2>/dev/null || true' EXIT
export QT_QPA_PLATFORM=offscreen
ctest --test-dir "$build" --output-on-failure -j2 -L 'e2e|ui'
ctest --test-dir "$build" --output-on-failure -j2 -R '^(test_record_file|test_serial_comm|test_serial_exit|test_cable_watch|test_keep_awake)$'
kill "$load_pid"
wait "$load_pid" 2>/dev/null || true
load_pid=""

# With its own busy workers, beside nothing else.
BUILD_DIR=$build WAYPATCH_LOAD_CPUS=2 scripts/load-upgrades.sh "${WAYPATCH_LOADED_UPGRADES:-40}"
