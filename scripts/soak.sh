#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# The full fault soak: WAYPATCH_SOAK_RUNS runs (default 240) from the seeded plan
# WAYPATCH_SOAK_SEED against the simulated device. Prints the counts.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh
QT_QPA_PLATFORM=offscreen WAYPATCH_SOAK_RUNS=${WAYPATCH_SOAK_RUNS:-240} "${BUILD_DIR:-build}/tests/test_soak"
