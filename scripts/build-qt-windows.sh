#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Rebuilds from source the Qt 6.4.2 for Windows (MinGW-w64, x86_64, shared) that
# scripts/build-windows.sh cross-builds with: Core, Gui, Widgets, Test, SerialPort. About 40 minutes
# on two cores; CI does not run it.
#
#   scripts/build-qt-windows.sh [PREFIX]     installs into PREFIX
#                                            (default build-qt-windows/qt-6.4.2-mingw-w64-x86_64)
#   STOP_AFTER=configure scripts/build-qt-windows.sh       fetches, patches and configures only
#   scripts/build-qt-windows.sh --serialport-against QT   builds only qtserialport, against an
#                                            installed Windows Qt (a quick check of its patch)
#
# Then: WAYPATCH_WINDOWS_QT=PREFIX scripts/build-windows.sh
#
# Sources:
#   qtbase        Debian's source package qt6-base (6.4.2+dfsg), with Debian's own patches, fetched
#                 with apt-get source through a private sources list (the system's is left alone;
#                 apt checks the archive's signature and every file's checksum)
#   qtserialport  Qt's qtserialport 6.4.2 from shared/windows beside the checkout (Debian's source
#                 package of it cannot be fetched whole: its Debian part is missing from the archive)
# Patches (scripts/qt-windows/):
#   qtbase-mingw-without-opengl.patch        lets the Windows platform plugin build without OpenGL
#                                            and Direct2D
#   qtserialport-waitcommevent-event.patch   gives WaitCommEvent an event of each port's own; wine
#                                            8.0 otherwise runs it synchronously and open() blocks
#                                            until the device speaks
#   qtserialport-close-ends-comm-wait.patch  ends a pending WaitCommEvent before a port closes, so
#                                            that its result is not written into freed memory
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
patches=$root/scripts/qt-windows
toolchain=$root/cmake/mingw-w64.cmake
work=${QT_WORK_DIR:-$root/build-qt-windows}
jobs=${JOBS:-2}

serialport_against=""
if [[ "${1:-}" == "--serialport-against" ]]; then
    serialport_against=$(cd "${2:?--serialport-against needs a Qt prefix}" && pwd)
    shift 2
fi
prefix=${1:-$work/qt-6.4.2-mingw-w64-x86_64}
stop=${STOP_AFTER:-}

scripts/setup.sh windows qt-windows
mkdir -p "$work/src"
step() { echo "== build-qt-windows.sh: $* ($SECONDS s)"; }

# --- qtserialport --------------------------------------------------------------------------------
source "$patches/serialport.sh"
build_serialport() { # QT_PREFIX INSTALL(yes/no)
    qtserialport_build "$1" "$work/src" "$work/build-qtserialport" "$toolchain"
    step "qtserialport built"
    [[ "$2" == yes ]] && cmake --install "$work/build-qtserialport" >/dev/null && step "qtserialport installed into $1"
    return 0
}

if [[ -n "$serialport_against" ]]; then
    qtserialport_source "$work/src"
    build_serialport "$serialport_against" no
    exit 0
fi

# --- qtbase ----------------------------------------------------------------------------------------
# A deb-src line for the archive the machine uses, in a private list.
apt_dir=$work/apt
mkdir -p "$apt_dir/lists/partial" "$apt_dir/parts"
echo "deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://deb.debian.org/debian bookworm main" \
    >"$apt_dir/sources.list"
apt=(-o "Dir::Etc::SourceList=$apt_dir/sources.list" -o "Dir::Etc::SourceParts=$apt_dir/parts"
    -o "Dir::State::Lists=$apt_dir/lists")
apt-get "${apt[@]}" update -qq
if [[ ! -d "$work/src/qt6-base-6.4.2+dfsg" ]]; then
    (cd "$work/src" && apt-get "${apt[@]}" source -qq qt6-base=6.4.2+dfsg-10 >/dev/null)
    (cd "$work/src/qt6-base-6.4.2+dfsg" && patch -s -p1 <"$patches/qtbase-mingw-without-opengl.patch")
fi
step "qtbase source fetched and patched"
qtserialport_source "$work/src"
step "qtserialport source patched"

qtbase_build=$work/build-qtbase
cmake -S "$work/src/qt6-base-6.4.2+dfsg" -B "$qtbase_build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DBUILD_SHARED_LIBS=ON -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
    -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF \
    -DFEATURE_network=OFF -DFEATURE_sql=OFF -DFEATURE_opengl=OFF -DFEATURE_dbus=OFF -DFEATURE_icu=OFF \
    -DFEATURE_concurrent=OFF -DFEATURE_printsupport=OFF -DFEATURE_xml=OFF -DFEATURE_tabletevent=OFF \
    -DFEATURE_gui=ON -DFEATURE_widgets=ON -DFEATURE_testlib=ON >"$work/qtbase-configure.log"
step "qtbase configured"
[[ "$stop" == configure ]] && exit 0

nice -n 10 cmake --build "$qtbase_build" -j "$jobs" >"$work/qtbase-build.log"
cmake --install "$qtbase_build" >/dev/null
step "qtbase built and installed into $prefix"
build_serialport "$prefix" yes

# The same form as shared/windows' archive: relocatable, unpack anywhere.
tar -cJf "$work/qt-6.4.2-mingw-w64-x86_64.tar.xz" -C "$(dirname "$prefix")" "$(basename "$prefix")"
step "packed $work/qt-6.4.2-mingw-w64-x86_64.tar.xz"
