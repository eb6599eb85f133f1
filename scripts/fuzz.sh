#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Builds the libFuzzer targets with clang and runs each for SECONDS (default 60) from its seed
# corpus. Exits non-zero when any target finds a crash, a leak or a broken invariant; the input
# that did it is left in build-fuzz/findings/.
set -euo pipefail
cd "$(dirname "$0")/.."
SECONDS_EACH=${1:-60}
BUILD_DIR=${FUZZ_BUILD_DIR:-build-fuzz}
scripts/setup.sh
CC=clang CXX=clang++ cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DWAYPATCH_FUZZ=ON >/dev/null
cmake --build "$BUILD_DIR" --target fuzz_package fuzz_replies fuzz_signature fuzz_feed fuzz_feed_check
mkdir -p "$BUILD_DIR/findings"
# The targets run side by side, one a core (FUZZ_JOBS, default: the cores there are): each still
# gets its SECONDS of fuzzing, and a 2-core machine is done in half the time.
jobs=${FUZZ_JOBS:-$(nproc)}
fuzz() {
    local target=$1 work="$BUILD_DIR/corpus-$1"
    mkdir -p "$work"
    "$BUILD_DIR/tests/fuzz/$target" -max_total_time="$SECONDS_EACH" -print_final_stats=1 -timeout=20 -rss_limit_mb=2048 \
        -artifact_prefix="$BUILD_DIR/findings/$target-" "$work" "tests/fuzz/corpus/$target" 2>"$BUILD_DIR/$target.log"
}
targets=(fuzz_package fuzz_replies fuzz_signature fuzz_feed fuzz_feed_check)
declare -A pids
for target in "${targets[@]}"; do
    while (($(jobs -rp | wc -l) >= jobs)); do wait -n || true; done
    echo "== $target: ${SECONDS_EACH}s"
    fuzz "$target" &
    pids[$target]=$!
done
status=0
for target in "${targets[@]}"; do
    if ! wait "${pids[$target]}"; then
        echo "!! $target found a problem:"; tail -40 "$BUILD_DIR/$target.log"; status=1
    fi
    echo "-- $target"
    grep -E "stat::number_of_executed_units|stat::peak_rss_mb" "$BUILD_DIR/$target.log" || true
done
exit $status
