#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Fails when a C++ file of the project is not formatted as .clang-format says, or when a source
# file (C++, C, shell, Python, CMake) does not name its licence in its first lines.
#   scripts/check-format.sh        check
#   scripts/check-format.sh --fix  reformat in place
set -euo pipefail
cd "$(dirname "$0")/.."
command -v clang-format >/dev/null || scripts/setup.sh
mapfile -t files < <(git ls-files '*.cpp' '*.h')
if [[ "${1:-}" == "--fix" ]]; then
    clang-format -i "${files[@]}"
else
    clang-format --dry-run --Werror "${files[@]}"
fi

missing=()
while IFS= read -r f; do
    head -n 3 "$f" | grep -q "SPDX-License-Identifier: Apache-2.0" || missing+=("$f")
done < <(git ls-files '*.cpp' '*.h' '*.c' '*.sh' '*.py' '*.cmake' '*CMakeLists.txt' .ci/run)
if ((${#missing[@]})); then
    printf '%s: no SPDX-License-Identifier line in its first three lines\n' "${missing[@]}" >&2
    exit 1
fi
