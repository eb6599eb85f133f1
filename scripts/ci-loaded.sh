#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Runs CI (.ci/run) on a fresh clone of a commit as on a busy 2-core machine: the run and three busy
# loops (stress-ng --cpu 3) share the same two cores, pinned with taskset. Several passes go one
# after another; the first failure stops them.
#   scripts/ci-loaded.sh [-n PASSES] [-c CPUS] [-l LOOPS] [COMMIT]
#     -n  passes in a row (1)                 -c  the two cores, as taskset takes them (0,1)
#     -l  busy loops beside the run (3; 0 for an unloaded pass on the same cores)
#     COMMIT  what to clone (HEAD of this checkout)
# Each pass clones into a folder of its own under ${CI_LOADED_DIR:-/tmp/waypatch-ci-loaded} and
# writes its whole output to pass-N.log there; a line per pass says its exit status and minutes.
set -euo pipefail
cd "$(dirname "$0")/.."
passes=1 cpus=0,1 loops=3
while getopts "n:c:l:" opt; do
    case $opt in
    n) passes=$OPTARG ;;
    c) cpus=$OPTARG ;;
    l) loops=$OPTARG ;;
    *) exit 2 ;;
    esac
done
shift $((OPTIND - 1))
commit=$(git rev-parse "${1:-HEAD}")
root=${CI_LOADED_DIR:-/tmp/waypatch-ci-loaded}
mkdir -p "$root"
((loops == 0)) || command -v stress-ng >/dev/null || { echo "ci-loaded.sh: stress-ng is missing (scripts/setup.sh load)" >&2; exit 2; }

for ((pass = 1; pass <= passes; pass++)); do
    clone=$root/clone-$pass
    rm -rf "$clone"
    git clone -q "$PWD" "$clone"
    git -C "$clone" checkout -q "$commit"
    stress=""
    if ((loops > 0)); then
        taskset -c "$cpus" stress-ng --cpu "$loops" --timeout 0 >/dev/null 2>&1 &
        stress=$!
    fi
    start=$(date +%s)
    set +e
    (cd "$clone" && CI=true taskset -c "$cpus" bash .ci/run) >"$root/pass-$pass.log" 2>&1
    status=$?
    set -e
    [[ -z $stress ]] || { kill "$stress" 2>/dev/null; wait "$stress" 2>/dev/null || true; }
    minutes=$(awk -v s=$(($(date +%s) - start)) 'BEGIN { printf "%.1f", s / 60 }')
    echo "pass $pass of $passes, ${commit:0:7} on cores $cpus with $loops busy loops: exit $status after $minutes min ($root/pass-$pass.log)"
    ((status == 0)) || exit "$status"
done
