#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# The whole test suite once more, built with AddressSanitizer and UndefinedBehaviorSanitizer;
# any memory error, undefined behaviour or leak fails the test that met it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
export WAYPATCH_SET_UP=1
export BUILD_DIR=${BUILD_DIR:-build-asan}
BUILD_TYPE=Debug scripts/build.sh -DWAYPATCH_SANITIZE=ON
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LSAN_OPTIONS=suppressions=$PWD/tests/lsan.supp:print_suppressions=0
ctest --test-dir "$BUILD_DIR" --output-on-failure -j2 "$@"
