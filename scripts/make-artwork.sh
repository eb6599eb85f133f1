#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Draws the icon and the banner picture, in each language, into res/ (commit the result).
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
cmake -S . -B "$BUILD_DIR" -G Ninja >/dev/null
cmake --build "$BUILD_DIR" --target waypatch-artwork
QT_QPA_PLATFORM=offscreen "$BUILD_DIR/waypatch-artwork" res
ls -l res/banner*.png res/waypatch-*.png
