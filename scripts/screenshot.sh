#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Takes the windows' pictures under Xvfb, against the simulated device, into docs/screenshots/
# (or the folder given as the first argument), and the same at 150 % into its subfolder 150/.
#
#   scripts/screenshot.sh [OUTDIR] [--palette]
#   scripts/screenshot.sh --guide [--lang zh_CN|zh_TW|en] [OUTDIR]
#
# --palette writes them in 256 colours and at 100 % only.
# --guide takes the user's guide's pictures (docs/zh_CN/images/, or docs/zh_TW/ or docs/en/ with
# --lang; shipped with the program) from the Windows build under wine, as its readers see them:
# scripts/screenshot-windows.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
if [[ "${1:-}" == --guide ]]; then
    shift
    exec scripts/screenshot-windows.sh "$@"
fi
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
