#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Sets up the machine, builds, and starts the window.
#   scripts/run.sh [PACKAGE]  the window, on the machine's serial ports (with PACKAGE chosen)
#   scripts/run.sh --demo     the window against a simulated device, a sample package chosen
#   scripts/run.sh --demo --station
#                             the station window on eight simulated cables, devices attached and
#                             taken off on their own
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
scripts/setup.sh
scripts/build.sh

if [[ "${1:-}" != "--demo" ]]; then
    exec "$BUILD_DIR/waypatch" "$@"
fi

station=""
[[ "${2:-}" == "--station" ]] && station=1

demo=$(mktemp -d "${TMPDIR:-/tmp}/waypatch-demo.XXXXXX")
sim_pids=()
cleanup() {
    for pid in "${sim_pids[@]}"; do
        kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
    done
    rm -rf "$demo"
}
trap cleanup EXIT

# Starts a simulated device with the given options; sets `port` to its terminal, which is the
# first line it prints. At the pace of a real 115200-baud line, so the progress can be watched.
start_sim() {
    local out="$demo/devsim${#sim_pids[@]}.out"
    "$BUILD_DIR/waypatch-devsim" "$@" >"$out" </dev/null &
    sim_pids+=($!)
    port=""
    for _ in $(seq 100); do
        if [[ $(wc -l <"$out") -ge 1 ]]; then
            port=$(head -n 1 "$out")
            return 0
        fi
        kill -0 "${sim_pids[-1]}" 2>/dev/null || break
        sleep 0.1
    done
    echo "the simulated device did not start" >&2
    exit 1
}

# A sample package, version V200: header (numbers big-endian), 3000 bytes of program data,
# 20000 bytes of GPS data.
be32() { printf "\\x$(printf %02x $(($1 >> 24 & 255)))\\x$(printf %02x $(($1 >> 16 & 255)))\\x$(printf %02x $(($1 >> 8 & 255)))\\x$(printf %02x $(($1 & 255)))"; }
program=3000
gps=20000
{
    printf 'V200'
    be32 20
    be32 $((20 + program))
    be32 $program
    be32 $gps
    head -c $((program + gps)) /dev/urandom
} >"$demo/gps-v200.dat"

if [[ -n "$station" ]]; then
    # Eight cables left in a hub. A device is attached to each after a while, upgraded, taken off
    # a few seconds after its run, and the next one attached: most take the upgrade, the one on
    # the third cable refuses a block, the one on the sixth already has the package's version.
    ports=()
    for i in 1 2 3 4 5 6 7 8; do
        options=(--cable --paced-sleep --version V100 --cycle "$((1000 + i * 700)):$((2500 + i * 300))")
        [[ $i == 3 ]] && options+=(--refuse program:5:9)
        [[ $i == 6 ]] && options=(--cable --paced-sleep --version V200 --cycle "2500:3000")
        start_sim "${options[@]}"
        ports+=(-p "$port")
    done
    cat <<MSG
Eight simulated cables: ${ports[*]//-p /}
Devices are attached and taken off on their own; the record goes to $demo/record.jsonl.
MSG
    "$BUILD_DIR/waypatch" --station "$demo/gps-v200.dat" --auto --record "$demo/record.jsonl" "${ports[@]}"
    exit 0
fi

# The simulated device, holding version V100.
start_sim --version V100 --paced
cat <<MSG
Simulated device (version V100) on $port, which the window sees as COM1.
Sample package (version V200), already chosen in the window: $demo/gps-v200.dat
Press "升级". A second press finds the device up to date.
MSG
WAYPATCH_PORTS="$port" "$BUILD_DIR/waypatch" "$demo/gps-v200.dat"
