#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Takes the user's guide's pictures (docs/LANG/images/, or the folder given) from the Windows build
# under wine, as a shop's PC shows them: COM port names, the record in the documents folder, the
# Windows title bars. The simulated devices run on this machine, each behind a COM port of a wine
# prefix of its own, as scripts/test-windows.sh runs them; waypatch-screenshots.exe takes each
# state in a fresh window, in 256 colours. Numbered marks are then drawn on the pictures whose page
# refers to the window's parts (the program writes where, in NAME.png.callouts).
#
# Last the vendor's feed in the window, over HTTP from 127.0.0.1: a feed made here (packed and
# published with this machine's waypatch-cli, signed with minisign by a key made for it) that the
# program serves itself; the pictures show the newer package as a line, its download and the
# package chosen.
#
#   scripts/screenshot-windows.sh [--lang zh_CN|zh_TW|en] [OUTDIR]
#   scripts/screenshot-windows.sh [--lang zh_CN|zh_TW|en] --update [OUTDIR]   the feed's pictures only
#
# --lang is the windows' language (the setting of their menu's 语言 / 語言 / Language), zh_CN by
# default; the pictures go to that language's guide, and the package sits in a folder named in it.
#
# Called by scripts/screenshot.sh --guide. Exits 3 when there is no Qt for Windows to build with.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
lang=zh_CN
if [[ "${1:-}" == --lang ]]; then
    lang=${2:?--lang needs zh_CN, zh_TW or en}
    shift 2
fi
# The vendor's note on the new package is written for the guide's readers too.
case $lang in
zh_CN) package_folder=升级文件 notes="新增测速点 1200 个" ;;
zh_TW) package_folder=升級檔案 notes="新增測速點 1200 個" ;;
en) package_folder=Upgrades notes="1200 new speed cameras" ;;
*)
    echo "screenshot-windows.sh: --lang takes zh_CN, zh_TW or en, not $lang" >&2
    exit 2
    ;;
esac
only_update=""
if [[ "${1:-}" == --update ]]; then
    only_update=1
    shift
fi
out=${1:-docs/$lang/images}
mkdir -p "$out"
out=$(cd "$out" && pwd)
scripts/setup.sh windows screenshots >/dev/null

scripts/build-windows.sh >/dev/null
build=$(cd "${WIN_BUILD_DIR:-build-win}" && pwd)
win=$build/waypatch
qt=${WAYPATCH_WINDOWS_QT:-$build/qt}
nice -n 10 cmake --build "$win" --target waypatch-screenshots -j "${JOBS:-2}" >"$build/guide-pictures-build.log" ||
    { tail -30 "$build/guide-pictures-build.log"; exit 1; }
run=$build/guide-pictures
rm -rf "$run"
mkdir -p "$run/shots"

fail() {
    echo "screenshot-windows.sh: FAILED: $*" >&2
    exit 1
}
source scripts/lib/xvfb.sh

# The simulator, and the preload library that answers the modem-line requests wine makes of a
# pseudo-terminal (see scripts/test-windows.sh).
cmake -S . -B "$build/native" -G Ninja -DCMAKE_BUILD_TYPE=Release -DWAYPATCH_TESTS=OFF >/dev/null
nice -n 10 cmake --build "$build/native" --target waypatch-devsim waypatch-cli >/dev/null
devsim=$build/native/waypatch-devsim
cli=$build/native/waypatch-cli
preload=$run/libmodemlines.so
gcc -shared -fPIC -O2 -Wall -Wextra -Werror -o "$preload" tests/wine/modemlines.c -ldl

export WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
export WINEPREFIX=$build/wineprefix-pictures
if [[ ! -f "$WINEPREFIX/system.reg" ]]; then
    wineboot -i >"$run/wineboot.log" 2>&1 || { cat "$run/wineboot.log"; fail "wineboot"; }
    wineserver -w
fi
# wine links the profile's folders (Documents, Desktop, …) to this machine's home: the station's
# record would land there. Folders of the prefix's own instead.
for link in "$WINEPREFIX"/drive_c/users/*/*; do
    if [[ -L "$link" ]]; then
        rm "$link"
        mkdir "$link"
    fi
done
# Today's figures in the station's picture are its own runs', not those of an earlier taking.
rm -rf "$WINEPREFIX"/drive_c/users/*/Documents/Waypatch升级记录
# The package where a shop keeps it, on a drive of its own: D:\升级文件\gps-v200.dat (in 简体中文).
mkdir -p "$run/d/$package_folder"
ln -sfn "$run/d" "$WINEPREFIX/dosdevices/d:"
# The windows' language, where the program keeps its settings (ui/Settings).
printf 'Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\Software\\Waypatch\\Waypatch]\r\n"language"="%s"\r\n' \
    "$lang" >"$run/language.reg"
wine regedit /S "$(printf 'Z:%s' "${run//\//\\}")"'\language.reg'
wineserver -w

export WINEPATH="$build/qtserialport/bin;$qt/bin;/usr/lib/gcc/x86_64-w64-mingw32/12-posix;/usr/x86_64-w64-mingw32/lib;/usr/x86_64-w64-mingw32/bin"
mkdir -p "$win/translations"
cp /usr/share/qt6/translations/qtbase_zh_CN.qm /usr/share/qt6/translations/qtbase_zh_TW.qm "$win/translations/"
winpath() { # PATH: as the Windows program names it
    printf 'Z:%s' "${1//\//\\}"
}
# wineserver prints its object lists when a pseudo-terminal closes; they do not concern the program.
show_log() {
    tr -d '\r' <"$1" | grep -aEv '^0x[0-9a-f]+:[0-9]+: |^ +[0-9a-f]{4}: (0x|ref=)|Read access denied' || true
}

# The vendor's feed: V210 published after the V200 the window has chosen, both signed.
update_pictures() {
    local vendor=$run/vendor
    mkdir -p "$vendor/keys" "$vendor/feed"
    minisign -G -W -p "$vendor/keys/星辰电子.pub" -s "$vendor/secret.key" >/dev/null </dev/null
    head -c 6000 /dev/zero | tr '\0' '\125' >"$vendor/program.bin"
    head -c 60000 /dev/zero | tr '\0' '\252' >"$vendor/gps.bin"
    "$cli" pack --version V200 --program "$vendor/program.bin" --gps "$vendor/gps.bin" -o "$run/d/$package_folder/gps-v200.dat" >/dev/null
    "$cli" pack --version V210 --program "$vendor/program.bin" --gps "$vendor/gps.bin" -o "$vendor/gps-v210.dat" >/dev/null
    for file in "$run/d/$package_folder/gps-v200.dat" "$vendor/gps-v210.dat"; do
        minisign -S -s "$vendor/secret.key" -m "$file" >/dev/null </dev/null
    done
    "$cli" publish "$vendor/feed" "$vendor/gps-v210.dat" --notes "$notes" --date 2026-12-20 >/dev/null
    # The package library where a shop's PC has it, 升级文件 in the documents folder: empty, so the
    # package is downloaded.
    rm -rf "$WINEPREFIX"/drive_c/users/*/Documents/升级文件
    minisign -S -s "$vendor/secret.key" -m "$vendor/feed/feed.json" >/dev/null </dev/null
    local status=0
    wine "$win/waypatch-screenshots.exe" "$(winpath "$run/shots")" --palette --update "$(winpath "$vendor/feed")" \
        "$(winpath "$vendor/keys")" 'D:\'"$package_folder"'\gps-v200.dat' >"$run/update-shots.log" 2>&1 || status=$?
    show_log "$run/update-shots.log"
    grep -aq "Unhandled exception" "$run/update-shots.log" && fail "waypatch-screenshots.exe crashed (the feed)"
    [[ $status == 0 ]] || fail "waypatch-screenshots.exe ended with status $status (the feed)"
}

if [[ -n "$only_update" ]]; then
    xvfb_pid=""
    wm_pid=""
    trap 'kill $wm_pid $xvfb_pid 2>/dev/null || true; wineserver -k 2>/dev/null || true' EXIT
    start_xvfb "$run" || fail "Xvfb did not start"
    update_pictures
    cp "$run/shots"/*.png "$out/"
    echo "screenshot-windows.sh: $(ls "$run/shots" | tr '\n' ' ')into $out"
    exit 0
fi

# The devices, each behind its COM port: COM3 to upgrade, COM4 pulled out in its GPS data, COM5
# silent, and COM6-COM9 the small station's four cables (upgraded, slow, nothing attached, refusing;
# the last is taken off when the program asks, by creating $run/detach).
pids=()
xvfb_pid=""
wm_pid=""
cleanup() {
    kill "${pids[@]}" $wm_pid $xvfb_pid 2>/dev/null || true
    wineserver -k 2>/dev/null || true
}
trap cleanup EXIT
start_device() { # N ARGS…: a simulator behind COMN
    "$devsim" --link "$run/com$1" "${@:2}" >"$run/devsim-com$1.log" 2>&1 &
    pids+=($!)
}
start_device 3 --version V100 --paced
start_device 4 --version V100 --paced --hangup-at gps:40
start_device 5 --mute
start_device 6 --cable --attached
start_device 7 --cable --attached --paced-sleep
start_device 8 --cable
mkfifo "$run/com9-commands"
"$devsim" --link "$run/com9" --cable --attached --refuse program:3:9 <"$run/com9-commands" >"$run/devsim-com9.log" 2>&1 &
pids+=($!)
exec 4>"$run/com9-commands"
(
    while [[ ! -e "$run/detach" ]]; do sleep 0.1; done
    echo detach >&4
) &
pids+=($!)
for n in 3 4 5 6 7 8 9; do
    for _ in $(seq 100); do [[ -L "$run/com$n" ]] && break; sleep 0.05; done
    [[ -L "$run/com$n" ]] || fail "the simulator behind COM$n made no terminal"
done

{
    printf 'Windows Registry Editor Version 5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\Software\\Wine\\Ports]\r\n'
    for n in 3 4 5 6 7 8 9; do printf '"COM%d"="%s"\r\n' "$n" "$run/com$n"; done
} >"$run/ports.reg"
wine regedit /S 'Z:'"${run//\//\\}"'\ports.reg'
wineserver -w
wine cmd /c exit >/dev/null 2>&1 # the devices are made from the table when wine starts
wineserver -w
[[ "$(readlink "$WINEPREFIX/dosdevices/com3")" == "$run/com3" ]] || fail "COM3 is not mapped"

start_xvfb "$run" || fail "Xvfb did not start"

status=0
LD_PRELOAD=$preload wine "$win/waypatch-screenshots.exe" 'Z:'"${run//\//\\}"'\shots' --palette \
    --guide COM3,COM4,COM5,COM6,COM7,COM8,COM9 'Z:'"${run//\//\\}"'\detach' 'D:\'"$package_folder"'\gps-v200.dat' >"$run/shots.log" 2>&1 || status=$?
show_log "$run/shots.log"
grep -aq "Unhandled exception" "$run/shots.log" && fail "waypatch-screenshots.exe crashed"
[[ $status == 0 ]] || fail "waypatch-screenshots.exe ended with status $status"
update_pictures

# Numbered marks: a red disc with a white rim and a white number, at each point the program wrote.
for marks in "$run/shots"/*.callouts; do
    [[ -e "$marks" ]] || continue
    picture=${marks%.callouts}
    draw=()
    while read -r number x y; do
        draw+=(-fill '#c8102e' -stroke white -strokewidth 2 -draw "circle $x,$y $((x + 10)),$y"
            -stroke none -fill white -draw "text $((x - 4)),$((y + 5)) '$number'")
    done <"$marks"
    convert "$picture" -font DejaVu-Sans-Bold -pointsize 14 "${draw[@]}" -colors 256 "PNG8:$picture"
    rm "$marks"
done
cp "$run/shots"/*.png "$out/"
echo "screenshot-windows.sh: $(ls "$run/shots" | tr '\n' ' ')into $out"
