#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# The station through a compressed day: simulated devices plugged into 8 ports one after another,
# with a seeded mix of faults, then the record, the devices' images and the station's memory,
# descriptors, timers and CPU checked (tests/soak/soak_station.py says what exactly).
#
#   scripts/soak-station.sh           the command's station, 1000 plug-ins; then the window's, 200
#   scripts/soak-station.sh --short   the version CI runs: 120 plug-ins, then 24, about 2.5 minutes
#
# WAYPATCH_SOAK_SEED chooses the plan (default 20261215); WAYPATCH_STATION_PLUGINS and
# WAYPATCH_WINDOW_PLUGINS the number of plug-ins. The samples (time, devices done, RSS, descriptors,
# timers, CPU) go to build/soak-station/cli/station.csv and build/soak-station/window/station.csv.
set -euo pipefail
cd "$(dirname "$0")/.."
short=0
for arg in "$@"; do
    case "$arg" in
    --short) short=1 ;;
    *) echo "usage: scripts/soak-station.sh [--short]" >&2; exit 2 ;;
    esac
done
scripts/setup.sh
scripts/build.sh
build=${BUILD_DIR:-build}
out=$build/soak-station
seed=${WAYPATCH_SOAK_SEED:-20261215}
if ((short)); then
    cli_plugins=${WAYPATCH_STATION_PLUGINS:-120}
    window_plugins=${WAYPATCH_WINDOW_PLUGINS:-24}
    idle=4
else
    cli_plugins=${WAYPATCH_STATION_PLUGINS:-1000}
    window_plugins=${WAYPATCH_WINDOW_PLUGINS:-200}
    idle=10
fi
rm -rf "$out"
status=0
common=(--devsim "$build/waypatch-devsim" --probe "$build/waypatch-timer-probe.so" --seed "$seed" --idle "$idle")
python3 tests/soak/soak_station.py --cli "$build/waypatch-cli" "${common[@]}" --plugins "$cli_plugins" \
    --out "$out/cli" || status=1
python3 tests/soak/soak_station.py --window "$build/waypatch" "${common[@]}" --plugins "$window_plugins" \
    --out "$out/window" || status=1
exit $status
