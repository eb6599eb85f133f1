# SPDX-License-Identifier: Apache-2.0
# Sourced by scripts/build-windows.sh and scripts/build-qt-windows.sh: the files of shared/windows
# beside the checkout, and Qt's serial port module built with the project's WaitCommEvent patches.

qt_windows_patches=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
qtserialport_tarball_name=qtserialport-everywhere-src-6.4.2.tar.xz
qtserialport_tarball_sha256=0a25166ad73cf82c498d29a22e225e6f366477749486ee0d971e8027498ff856

# shared_windows_file NAME: prints the path of shared/windows/NAME ($WAYPATCH_SHARED, ../shared,
# ../../shared, /work/shared, seen from the checkout), or fails.
shared_windows_file() {
    local shared
    for shared in ${WAYPATCH_SHARED:+"$WAYPATCH_SHARED"} ../shared ../../shared /work/shared; do
        if [[ -f "$shared/windows/$1" ]]; then
            echo "$(cd "$shared/windows" && pwd)/$1"
            return 0
        fi
    done
    return 1
}

# qtserialport_source DIR: Qt's qtserialport 6.4.2 unpacked into DIR/qtserialport-6.4.2, with the
# patches that give WaitCommEvent an event of each port's own and end its wait before a port closes.
qtserialport_source() {
    local tarball source
    tarball=$(shared_windows_file "$qtserialport_tarball_name") ||
        { echo "no $qtserialport_tarball_name in shared/windows" >&2; return 1; }
    echo "$qtserialport_tarball_sha256  $tarball" | sha256sum --quiet -c - ||
        { echo "$tarball is not the qtserialport 6.4.2 tarball this project knows" >&2; return 1; }
    source=$1/qtserialport-6.4.2
    rm -rf "$source"
    mkdir -p "$1"
    tar -xJf "$tarball" -C "$1"
    # The tarball holds the source with an earlier form of the patch (one event for all ports)
    # already applied: that comes out again before ours goes in.
    if grep -q 'static const HANDLE commEvent' "$source/src/serialport/qserialport_win.cpp"; then
        patch -s -R -p1 -d "$source" <"$qt_windows_patches/qtserialport-waitcommevent-static-event.patch"
    fi
    patch -s -p1 -d "$source" <"$qt_windows_patches/qtserialport-waitcommevent-event.patch"
    patch -s -p1 -d "$source" <"$qt_windows_patches/qtserialport-close-ends-comm-wait.patch"
}

# qtserialport_build QT SOURCE_DIR BUILD_DIR TOOLCHAIN: configures and builds the module against the
# Windows Qt in QT; the DLL lands in BUILD_DIR/bin, the logs in BUILD_DIR/*.log.
qtserialport_build() {
    local qt=$1 source=$2/qtserialport-6.4.2 build=$3 toolchain=$4
    rm -rf "$build"
    mkdir -p "$build"
    # The Qt's own toolchain file loads ours (the one it was built with may be gone).
    "$qt/bin/qt-cmake" -S "$source" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DQT_CHAINLOAD_TOOLCHAIN_FILE="$toolchain" -DQT_HOST_PATH=/usr -DQT_BUILD_EXAMPLES=OFF \
        -DQT_BUILD_TESTS=OFF >"$build/configure.log" 2>&1 ||
        { cat "$build/configure.log" >&2; return 1; }
    nice -n 10 cmake --build "$build" -j "${JOBS:-2}" >"$build/build.log" 2>&1 ||
        { tail -n 40 "$build/build.log" >&2; return 1; }
}
