#!/usr/bin/env bash
# Installs what building, running and testing Waypatch needs (Debian 12 packages).
set -euo pipefail
packages=(
    cmake ninja-build g++ pkg-config
    qt6-base-dev qt6-serialport-dev libgl-dev
    libgtest-dev googletest
    clang libclang-rt-14-dev # the fuzz targets (libFuzzer)
    fonts-wqy-microhei
    xvfb xauth
    openbox # a window manager, so the screenshots show the windows' title bars
)
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
    SUDO=""
    [[ $(id -u) -ne 0 ]] && SUDO="sudo"
    $SUDO apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
