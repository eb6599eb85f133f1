#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Cross-builds Waypatch for 64-bit Windows with MinGW-w64: waypatch.exe, waypatch-cli.exe, the unit
# tests that need no pseudo-terminal, and the release files: the portable folder
# waypatch-windows-x64.zip, the installer waypatch-setup-x64.exe (NSIS, res/waypatch-setup.nsi) and
# SHA256SUMS for both.
#
#   scripts/build-windows.sh             into build-win/ (or $WIN_BUILD_DIR)
#
# The Windows Qt (6.4.2: Core, Gui, Widgets, Test, SerialPort) is, in this order:
#   $WAYPATCH_WINDOWS_QT            an installed Qt, e.g. scripts/build-qt-windows.sh's prefix
#   qt-6.4.2-mingw-w64-x86_64.tar.xz  from shared/windows beside the checkout ($WAYPATCH_SHARED,
#                                    ../shared, ../../shared, /work/shared), unpacked into the
#                                    build folder
# Exits 3 when there is no Qt for Windows to build with.
# moc, rcc and uic come from the build machine's own Qt 6.4.2 (QT_HOST_PATH=/usr).
#
# Qt's serial port module is built here, against that Qt, from Qt's qtserialport 6.4.2 source in
# shared/windows with the patches scripts/qt-windows/qtserialport-*.patch (docs/windows-build.md
# says why); that Qt6SerialPort.dll is the one the release files ship and the tests load.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
scripts/setup.sh windows
source scripts/qt-windows/serialport.sh

build=${WIN_BUILD_DIR:-build-win}
mkdir -p "$build"
build=$(cd "$build" && pwd)
triple=x86_64-w64-mingw32
toolchain=$root/cmake/mingw-w64.cmake
jobs=${JOBS:-2}

# --- Qt for Windows ------------------------------------------------------------------------------
qt_tarball_name=qt-6.4.2-mingw-w64-x86_64.tar.xz
if [[ -n "${WAYPATCH_WINDOWS_QT:-}" ]]; then
    qt=$WAYPATCH_WINDOWS_QT
else
    if ! tarball=$(shared_windows_file "$qt_tarball_name"); then
        echo "build-windows.sh: no Windows Qt: set WAYPATCH_WINDOWS_QT to an installed one" \
            "(scripts/build-qt-windows.sh builds it) or put shared/windows/$qt_tarball_name beside the checkout" >&2
        exit 3
    fi
    qt=$build/qt
    # Unpacked again only when the tarball changed.
    stamp="$(stat -c '%s %Y' "$tarball")"
    if [[ ! -f "$qt/.unpacked" || "$(cat "$qt/.unpacked")" != "$stamp" ]]; then
        rm -rf "$qt" "$build/qt.tmp"
        mkdir -p "$build/qt.tmp"
        tar -xJf "$tarball" -C "$build/qt.tmp"
        mv "$build/qt.tmp"/* "$qt"
        rmdir "$build/qt.tmp"
        echo "$stamp" >"$qt/.unpacked"
    fi
fi
[[ -f "$qt/lib/cmake/Qt6/Qt6Config.cmake" ]] || { echo "build-windows.sh: $qt is not a Qt 6 prefix" >&2; exit 1; }

# --- Qt's serial port module, with a WaitCommEvent event per port ------------------------------------
# Built again only when its source, the patches or the Qt it is built against changed.
serialport=$build/qtserialport
serialport_stamp=$({
    cat scripts/qt-windows/serialport.sh scripts/qt-windows/qtserialport-*.patch
    echo "$qt $(stat -c '%s %Y' "$qt/bin/Qt6Core.dll")"
} | sha256sum | cut -d' ' -f1)
if [[ ! -f "$serialport/bin/Qt6SerialPort.dll" || "$(cat "$serialport.stamp" 2>/dev/null)" != "$serialport_stamp" ]]; then
    rm -f "$serialport.stamp"
    qtserialport_source "$build/qtserialport-src"
    qtserialport_build "$qt" "$build/qtserialport-src" "$serialport" "$toolchain"
    echo "$serialport_stamp" >"$serialport.stamp"
fi

# --- GoogleTest, from Debian's source package, for the unit tests ----------------------------------
gtest=$build/googletest
if [[ ! -f "$gtest/lib/cmake/GTest/GTestConfig.cmake" ]]; then
    cmake -S /usr/src/googletest -B "$build/googletest-build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_INSTALL_PREFIX="$gtest" \
        -DBUILD_GMOCK=OFF -Dgtest_disable_pthreads=OFF >/dev/null
    cmake --build "$build/googletest-build" -j "$jobs" >/dev/null
    cmake --install "$build/googletest-build" >/dev/null
fi

# --- Waypatch --------------------------------------------------------------------------------------
# Warnings are errors here: this build is the only one that sees the Windows-only code.
out=$build/waypatch
cmake -S . -B "$out" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_PREFIX_PATH="$qt;$gtest" -DQT_HOST_PATH=/usr \
    -DCMAKE_COMPILE_WARNING_AS_ERROR=ON -DCMAKE_CROSSCOMPILING_EMULATOR=wine >/dev/null
nice -n 10 cmake --build "$out" -j "$jobs"

# --- The portable folder ---------------------------------------------------------------------------
# The two programs, every DLL they load that is not part of Windows (followed through the DLLs'
# own imports: Qt6Network.dll among them), the platform plugin, the style, the TLS backends (Windows'
# own Schannel, and the certificate-only one Qt falls back to), Qt's Chinese texts (both), and the licences
# and notices of all of it (res/licenses, LICENSE, and the patches Qt was built with).
# Debian's MinGW builds of libgcrypt and libgpg-error keep their DLLs in /usr/$triple/bin.
dll_dirs=("$serialport/bin" "$qt/bin" "/usr/lib/gcc/$triple/12-posix" "/usr/$triple/lib" "/usr/$triple/bin")

find_dll() {
    local dir
    for dir in "${dll_dirs[@]}"; do
        # Import names are case-insensitive on Windows.
        local found
        found=$(find "$dir" -maxdepth 1 -iname "$1" -print -quit)
        [[ -n "$found" ]] && { echo "$found"; return 0; }
    done
    return 1
}

copy_with_dlls() { # FILE DEST_DIR: copies FILE, and into the folder's root each DLL it needs.
    cp "$1" "$2/"
    local queue=("$1") file dll path
    while ((${#queue[@]})); do
        file=${queue[0]}
        queue=("${queue[@]:1}")
        while read -r dll; do
            [[ -e "$folder/$dll" ]] && continue
            path=$(find_dll "$dll") || continue # a system DLL (KERNEL32.dll, …)
            cp "$path" "$folder/$dll"
            queue+=("$path")
        done < <("$triple-objdump" -p "$file" | sed -n 's/^\s*DLL Name: //p')
    done
}

name=waypatch-windows-x64
folder=$build/$name
rm -rf "$folder" "$build/$name.zip"
mkdir -p "$folder/platforms" "$folder/styles" "$folder/tls" "$folder/translations"
copy_with_dlls "$out/waypatch.exe" "$folder"
copy_with_dlls "$out/waypatch-cli.exe" "$folder"
copy_with_dlls "$qt/plugins/platforms/qwindows.dll" "$folder/platforms"
copy_with_dlls "$qt/plugins/styles/qwindowsvistastyle.dll" "$folder/styles"
copy_with_dlls "$qt/plugins/tls/qschannelbackend.dll" "$folder/tls"
copy_with_dlls "$qt/plugins/tls/qcertonlybackend.dll" "$folder/tls"
cp /usr/share/qt6/translations/qtbase_zh_CN.qm /usr/share/qt6/translations/qtbase_zh_TW.qm "$folder/translations/"
# The user's guide in each language, which 帮助 (F1) and the 用户指南 shortcut open beside the
# programs (guide/zh_CN, guide/zh_TW, guide/en).
mkdir -p "$folder/guide"
for language in zh_CN zh_TW en; do cp -r "docs/$language" "$folder/guide/$language"; done
mkdir -p "$folder/licenses/qt-patches"
cp res/licenses/* "$folder/licenses/"
cp LICENSE "$folder/licenses/LICENSE.txt"
cp scripts/qt-windows/qtbase-mingw-without-opengl.patch scripts/qt-windows/qtserialport-waitcommevent-event.patch \
    scripts/qt-windows/qtserialport-close-ends-comm-wait.patch \
    "$folder/licenses/qt-patches/"
"$triple-strip" --strip-unneeded "$folder"/*.exe "$folder"/*.dll "$folder"/*/*.dll
# The portable copy keeps its settings in this file beside the programs; the programs know the copy
# by it, so the installer, built from the same folder, must not have it.
printf '; Waypatch 免安装版的设置。删除本文件后，设置改存于注册表。\r\n' >"$folder/waypatch.ini"
(cd "$build" && cmake -E tar cf "$name.zip" --format=zip "$name")
rm "$folder/waypatch.ini"
echo "build-windows.sh: $build/$name.zip ($(du -k "$build/$name.zip" | cut -f1) KiB):"
(cd "$folder" && find . -type f | sort | sed 's|^\./|  |')

# --- The installer ---------------------------------------------------------------------------------
# The same files as the zip. The uninstaller deletes each file the installer wrote, then the folders
# if they are empty: never a folder with whatever else is in it.
nsis=$build/nsis
rm -rf "$nsis"
mkdir -p "$nsis"
nsis_path() { # RELATIVE_PATH: as NSIS reads it, under $INSTDIR
    local windows=${1//\//\\}
    windows=${windows//\$/\$\$}
    echo "\$INSTDIR${windows:+\\$windows}"
}
while IFS= read -r -d '' dir; do
    rel=${dir#"$folder"}
    rel=${rel#/}
    echo "SetOutPath \"$(nsis_path "$rel")\"" >>"$nsis/files.nsh"
    while IFS= read -r -d '' file; do
        echo "File \"${file//\$/\$\$}\"" >>"$nsis/files.nsh"
        echo "Delete \"$(nsis_path "${file#"$folder"/}")\"" >>"$nsis/unfiles.nsh"
    done < <(find "$dir" -mindepth 1 -maxdepth 1 -type f -print0 | sort -z)
done < <(find "$folder" -type d -print0 | sort -z)
# The folders, deepest first; the install folder itself goes last, in the script.
while IFS= read -r -d '' dir; do
    echo "RMDir \"$(nsis_path "${dir#"$folder"/}")\"" >>"$nsis/unfiles.nsh"
done < <(find "$folder" -mindepth 1 -type d -print0 | sort -rz)
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$out/CMakeCache.txt")
setup=$build/waypatch-setup-x64.exe
rm -f "$setup"
makensis -V2 -WX -INPUTCHARSET UTF8 -DVERSION="$version" -DICON="$root/res/waypatch.ico" -DFILES="$nsis/files.nsh" \
    -DUNFILES="$nsis/unfiles.nsh" -DOUTFILE="$setup" res/waypatch-setup.nsi
echo "build-windows.sh: $setup ($(du -k "$setup" | cut -f1) KiB)"

# --- Checksums of the release files ------------------------------------------------------------------
(cd "$build" && sha256sum "$name.zip" "$(basename "$setup")" >SHA256SUMS)
echo "build-windows.sh: $build/SHA256SUMS:"
sed 's/^/  /' "$build/SHA256SUMS"
