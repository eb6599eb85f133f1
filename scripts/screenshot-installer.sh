#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Takes pictures of the Windows installer's pages, and of the uninstaller's, under wine on Xvfb, in
# each of its languages (/LANG=2052 简体中文, 1028 繁體中文, 1033 English), so that someone can look
# at them: every text whole, in the language asked for. It goes through the pages with the
# keyboard as a user would (Enter for Next, Install and Finish) and installs into a wine prefix of
# its own.
#
#   scripts/screenshot-installer.sh [OUTDIR]
#
# The pictures go to OUTDIR (docs/screenshots/installer/ by default) as LANG-PAGE.png, in 256
# colours: LANG is zh_CN, zh_TW or en; PAGE is 1-welcome, 2-mode, 3-folder, 4-finish and
# 5-uninstall (the files' page goes on to the last by itself). Builds the installer first
# (scripts/build-windows.sh); exits 3 when there is no Qt for Windows to build with.
#
# Wine has no Windows fonts: the installer's Chinese pages ask for 宋体 and 新細明體 by name, as
# Windows has them, and would show boxes for every character. The prefix maps them to this
# machine's fonts of the same scripts (fonts-wqy-microhei, fonts-noto-cjk).
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:-docs/screenshots/installer}
mkdir -p "$out"
out=$(cd "$out" && pwd)
scripts/setup.sh windows screenshots >/dev/null

scripts/build-windows.sh >/dev/null
build=$(cd "${WIN_BUILD_DIR:-build-win}" && pwd)
setup=$build/waypatch-setup-x64.exe
[[ -f "$setup" ]] || { echo "screenshot-installer.sh: no $setup" >&2; exit 1; }
run=$build/installer-pictures
rm -rf "$run"
mkdir -p "$run"

fail() {
    echo "screenshot-installer.sh: FAILED: $*" >&2
    exit 1
}
source scripts/lib/xvfb.sh

export WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
export WINEPREFIX=$run/wineprefix
wineboot -i >"$run/wineboot.log" 2>&1 || { cat "$run/wineboot.log"; fail "wineboot"; }
wineserver -w
# In UTF-16, as regedit reads names that are not in the ANSI code page.
{
    printf '\xff\xfe'
    {
        printf 'Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\Software\\Wine\\Fonts\\Replacements]\r\n'
        for name in 宋体 SimSun 新宋体 NSimSun; do printf '"%s"="WenQuanYi Micro Hei"\r\n' "$name"; done
        for name in 新細明體 PMingLiU 細明體 MingLiU; do printf '"%s"="Noto Sans CJK TC"\r\n' "$name"; done
    } | iconv -f UTF-8 -t UTF-16LE
} >"$run/fonts.reg"
wine regedit /S "$(printf 'Z:%s' "${run//\//\\}")"'\fonts.reg'
wineserver -w

xvfb_pid=""
wm_pid=""
trap 'kill $wm_pid $xvfb_pid 2>/dev/null || true; wineserver -k 2>/dev/null || true' EXIT
start_xvfb "$run" || fail "Xvfb did not start"

# window PATTERN: the id of the visible window whose whole title matches PATTERN, once it is there
# (30 s at most).
window() {
    local id
    for _ in $(seq 300); do
        id=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | tail -1) && [[ -n "$id" ]] && {
            echo "$id"
            return 0
        }
        sleep 0.1
    done
    return 1
}
# shoot NAME: the screen, cut to the window on it (the screen around it is black), in 256 colours.
shoot() {
    sleep 1 # the page drawn whole
    import -window root "$run/screen.png"
    convert "$run/screen.png" -trim +repage -colors 256 "PNG8:$out/$1.png"
}
# next ID: Enter in the window, as a click on its default button (Next, Install, Finish).
next() {
    xdotool windowactivate --sync "$1" key --window "$1" Return
}

for language in zh_CN:2052 zh_TW:1028 en:1033; do
    code=${language%%:*}
    lcid=${language##*:}
    folder="C:\\Waypatch-$code"
    wine "$setup" "/LANG=$lcid" "/D=$folder" >"$run/setup-$code.log" 2>&1 &
    setup_pid=$!
    # The installer's title: its name and "Setup" in the language (MUI's caption).
    id=$(window ".*Waypatch.*") || fail "no installer window ($code)"
    shoot "$code-1-welcome"
    next "$id"
    shoot "$code-2-mode"
    next "$id"
    shoot "$code-3-folder"
    next "$id"
    # The files page: done when the programs are in the folder and the uninstaller written.
    unix_folder=$WINEPREFIX/drive_c/Waypatch-$code
    for _ in $(seq 600); do [[ -f "$unix_folder/uninstall.exe" ]] && break; sleep 0.1; done
    [[ -f "$unix_folder/uninstall.exe" ]] || fail "the installer wrote no uninstaller ($code)"
    sleep 2
    shoot "$code-4-finish"
    # Not Finish: its ticked box would start the program. The installer has done its work.
    wineserver -k 2>/dev/null || true
    wait "$setup_pid" || true
    wineserver -w

    wine "$unix_folder/uninstall.exe" "/LANG=$lcid" >"$run/uninstall-$code.log" 2>&1 &
    uninstall_pid=$!
    window ".*Waypatch.*" >/dev/null || fail "no uninstaller window ($code)"
    shoot "$code-5-uninstall"
    wineserver -k 2>/dev/null || true
    wait "$uninstall_pid" || true
    wineserver -w
done
echo "screenshot-installer.sh: $(cd "$out" && ls | tr '\n' ' ')into $out"
