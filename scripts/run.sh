#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Sets up the machine, builds, and starts the window.
#   scripts/run.sh [PACKAGE]  the window, on the machine's serial ports (with PACKAGE chosen)
#   scripts/run.sh --demo     the window against a simulated device, a sample package chosen
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
scripts/setup.sh
scripts/build.sh

if [[ "${1:-}" != "--demo" ]]; then
    exec "$BUILD_DIR/waypatch" "$@"
fi

demo=$(mktemp -d "${TMPDIR:-/tmp}/waypatch-demo.XXXXXX")
sim_pid=""
cleanup() {
    [[ -n "$sim_pid" ]] && kill "$sim_pid" 2>/dev/null && wait "$sim_pid" 2>/dev/null
    rm -rf "$demo"
}
trap cleanup EXIT

# The simulated device, holding version V100; its first line is the path of its terminal.
# At the pace of a real 115200-baud line, so the progress bar can be watched.
"$BUILD_DIR/waypatch-devsim" --version V100 --paced >"$demo/devsim.out" &
sim_pid=$!
port=""
for _ in $(seq 100); do
    if [[ $(wc -l <"$demo/devsim.out") -ge 1 ]]; then
        port=$(head -n 1 "$demo/devsim.out")
        break
    fi
    kill -0 "$sim_pid" 2>/dev/null || break
    sleep 0.1
done
[[ -n "$port" ]] || { echo "the simulated device did not start" >&2; exit 1; }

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

cat <<MSG
Simulated device (version V100) on $port, which the window sees as COM1.
Sample package (version V200), already chosen in the window: $demo/gps-v200.dat
Press "升级". A second press finds the device up to date.
MSG
WAYPATCH_PORTS="$port" "$BUILD_DIR/waypatch" "$demo/gps-v200.dat"
