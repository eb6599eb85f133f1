#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Installs what building, running and testing Waypatch needs (Debian 12 packages).
#   scripts/setup.sh            what the build, the window and the test suite need
#   scripts/setup.sh GROUP …    that plus the named extra groups (see `groups` below)
set -euo pipefail

base=(
    cmake ninja-build g++ pkg-config
    qt6-base-dev qt6-serialport-dev libgl-dev
    libgcrypt20-dev # Ed25519 for the packages' signatures
    minisign        # the tests sign packages with the vendors' own tool
    openssl         # the update tests' HTTPS server: a CA and a certificate of the test's own
    libgtest-dev googletest
    clang libclang-rt-14-dev # the fuzz targets (libFuzzer)
    clang-format             # scripts/check-format.sh
    fonts-wqy-microhei
    qt6-translations-l10n # Qt's own buttons and dialogs in Chinese
    qt6-l10n-tools        # lrelease builds the programs' translations; lupdate keeps the .ts files current
    qt6-tools-dev         # the CMake functions around them (Qt6LinguistTools)
    opencc                # the check that the Traditional Chinese texts use no Simplified characters
    fonts-noto-cjk        # Traditional Chinese glyphs (WenQuanYi covers Simplified Chinese only well)
    xvfb xauth
    openbox # a window manager, so the screenshots show the windows' title bars
    python3 # the station soak's driver (scripts/soak-station.sh)
    dbus-daemon # the sleep inhibitor's test runs a bus of its own, with a fake logind on it
    # The guide's test reads its pictures (no /dev/ or /tmp/ path in them): the OCR program and its
    # Chinese data (the data only recommends the program, and recommendations are not installed).
    tesseract-ocr tesseract-ocr-chi-sim
)

# Extra groups, installed only when named.
declare -A groups=(
    # tests/vm: a guest on Debian's own kernel with emulated USB-serial and 16550 ports
    [vm]="qemu-system-x86 busybox-static setserial socat python3"
    # Building and checking the .deb (scripts/package.sh): CPack's dpkg-shlibdeps and hardening
    # flags, lintian, the AppStream validator, and man for checking the man pages.
    [package]="dpkg-dev fakeroot file lintian appstream man-db desktop-file-utils"
    # Cross-building for Windows and testing the result under wine (scripts/build-windows.sh,
    # scripts/test-windows.sh): MinGW-w64 with posix threads (Qt needs them), both wine loaders,
    # Qt's Chinese translations for the portable folder and lrelease for the programs' own, patch for Qt's serial port
    # module, NSIS for the installer, Python for reading the station's record, libgcrypt built for
    # Windows (the signatures' Ed25519), and minisign to sign the packages the checks use.
    [windows]="g++-mingw-w64-x86-64-posix wine wine64 qt6-translations-l10n qt6-l10n-tools patch nsis python3 libgcrypt-mingw-w64-dev minisign"
    # Keeping both cores busy beside the timing-dependent tests (.ci/run's load run,
    # scripts/load-upgrades.sh, scripts/test-windows.sh --load).
    [load]="stress-ng"
    # The user's guide's pictures (scripts/screenshot.sh --guide): the numbered marks on them; and
    # the installer's pages (scripts/screenshot-installer.sh), gone through with the keyboard.
    [screenshots]="imagemagick xdotool"
    # Drawing the benchmark's and the soak's figures (scripts/plot.sh).
    [plots]="gnuplot-nox"
    # Rebuilding that Qt from Debian's source (scripts/build-qt-windows.sh).
    [qt-windows]="dpkg-dev patch perl"
)

packages=("${base[@]}")
for group in "$@"; do
    [[ -n "${groups[$group]+set}" ]] || { echo "setup.sh: unknown group '$group'" >&2; exit 2; }
    read -r -a extra <<<"${groups[$group]}"
    packages+=("${extra[@]}")
done

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
    SUDO=""
    [[ $(id -u) -ne 0 ]] && SUDO="sudo"
    # Another installer may hold the lock for a while (a second setup running side by side).
    apt_opts=(-o DPkg::Lock::Timeout=900)
    $SUDO apt-get "${apt_opts[@]}" update -qq
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get "${apt_opts[@]}" install -y -qq --no-install-recommends "${missing[@]}"
fi
