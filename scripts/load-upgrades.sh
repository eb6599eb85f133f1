#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Command upgrades in a row while the machine is kept busy, each judged at the simulated device:
# the command may say "upgraded" only where the device took the finish frame. A shop's PC is often
# busy (antivirus scans, other programs); this is where a frame left behind at the program's end
# would show.
#
#   scripts/load-upgrades.sh [RUNS]      default 200
#
# WAYPATCH_LOAD_CPUS (default 2) busy workers of stress-ng run beside it (0: none). Each run ends
# in one of:
#   delivered  exit 0, the finish frame came in within 10 s of the command's end, images exact;
#   late       exit 0, the finish frame came in only later (the check's own wait would have run out);
#   lost       exit 0, the finish frame never came (the command ended before its last frame left);
#   said       not 0, and the command said that its last frame did not leave (no false success);
#   failed     anything else.
# Fails unless every run was delivered. The runs' outputs stay in build/load-upgrades/.
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-200}
cpus=${WAYPATCH_LOAD_CPUS:-2}
scripts/setup.sh load >/dev/null
build=${BUILD_DIR:-build}
BUILD_DIR=$build BUILD_TARGETS="waypatch-cli waypatch-devsim" scripts/build.sh >/dev/null
cli=$build/waypatch-cli
devsim=$build/waypatch-devsim
work=$build/load-upgrades
rm -rf "$work"
mkdir -p "$work"
work=$(cd "$work" && pwd)

# A package: 1000 bytes of program data and 3000 of GPS data, and what the device must hold.
scripts/make-test-package.sh "$work" V200

load_pid=""
devsim_pid=""
cleanup() {
    [[ -n "$devsim_pid" ]] && kill "$devsim_pid" 2>/dev/null
    [[ -n "$load_pid" ]] && kill "$load_pid" 2>/dev/null
    wait 2>/dev/null
    return 0
}
trap cleanup EXIT
if ((cpus > 0)); then
    stress-ng --cpu "$cpus" --quiet &
    load_pid=$!
fi

declare -A outcomes=([delivered]=0 [late]=0 [lost]=0 [said]=0 [failed]=0)
started=$SECONDS
for n in $(seq "$runs"); do
    dir=$work/$n
    mkdir -p "$dir"
    "$devsim" --link "$dir/tty" --exit-after-finish --log "$dir/frames.log" \
        --program-out "$dir/device-program.bin" --gps-out "$dir/device-gps.bin" >"$dir/devsim.log" 2>&1 &
    devsim_pid=$!
    for _ in $(seq 200); do [[ -L "$dir/tty" ]] && break; sleep 0.05; done
    status=0
    "$cli" upgrade -p "$dir/tty" "$work/package.dat" >"$dir/cli.log" 2>&1 || status=$?
    # The simulator ends by itself once the finish frame has come in; after a failure it is not
    # waited for.
    waited=0
    while ((status == 0)) && kill -0 "$devsim_pid" 2>/dev/null && ((waited < 700)); do
        sleep 0.1
        waited=$((waited + 1))
    done
    kill "$devsim_pid" 2>/dev/null || true
    wait "$devsim_pid" 2>/dev/null || true
    devsim_pid=""
    finishes=$(grep -c '^finish' "$dir/frames.log" 2>/dev/null || true)
    if ((status == 0)) && ((finishes == 1)) && ((waited <= 100)) &&
        cmp -s "$work/program.expected" "$dir/device-program.bin" && cmp -s "$work/gps.expected" "$dir/device-gps.bin"; then
        outcome=delivered
        rm -rf "$dir"
    elif ((status == 0)) && ((finishes == 1)); then
        outcome=late
    elif ((status == 0)); then
        outcome=lost
    elif grep -q 'did not leave the port' "$dir/cli.log"; then
        outcome=said
    else
        outcome=failed
    fi
    outcomes[$outcome]=$((outcomes[$outcome] + 1))
    [[ $outcome == delivered ]] || echo "run $n: $outcome (exit $status, $finishes finish frames, $((waited / 10)).$((waited % 10)) s waited after the command)"
done
echo "load-upgrades.sh: $runs upgrades in $((SECONDS - started)) s beside $cpus busy workers:" \
    "${outcomes[delivered]} delivered, ${outcomes[late]} late, ${outcomes[lost]} lost," \
    "${outcomes[said]} said the frame did not leave, ${outcomes[failed]} failed otherwise"
((outcomes[delivered] == runs))
