#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Takes the windows' pictures under Xvfb, against the simulated device, into docs/screenshots/
# (or the folder given as the first argument), and the same at 150 % into its subfolder 150/.
#
#   scripts/screenshot.sh [OUTDIR] [--palette]
#
# --palette writes them in 256 colours and at 100 % only, as the user's guide (docs/zh_CN/images/)
# keeps them: the guide ships with the program.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
OUT=docs/screenshots
PALETTE=
for arg in "$@"; do
    case $arg in
    --palette) PALETTE=--palette ;;
    *) OUT=$arg ;;
    esac
done
scripts/setup.sh
scripts/build.sh
cmake --build "$BUILD_DIR" --target waypatch-screenshots
mkdir -p "$OUT"
# 96 dpi, so the pictures show the window at its size on an ordinary screen (1366 x 768, the
# smallest a shop's PC is likely to have, for the station window); openbox draws the title bars.
export BUILD_DIR PALETTE
# shoot OUTDIR SCREEN SCALE
shoot() {
    mkdir -p "$1"
    OUT=$1 QT_SCALE_FACTOR=$3 QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 $2x24 -dpi 96" bash -c '
        openbox >/dev/null 2>&1 &
        wm=$!
        sleep 1
        "$BUILD_DIR/waypatch-screenshots" "$OUT" $PALETTE
        status=$?
        kill $wm
        exit $status
    '
}
shoot "$OUT" 1366x768 1
# A 150 % screen of the same size in inches: what a laptop set to 150 % shows.
[[ -n "$PALETTE" ]] || shoot "$OUT/150" 2049x1152 1.5
