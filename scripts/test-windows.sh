#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Cross-builds the Windows programs (scripts/build-windows.sh) and checks them under wine:
#   1. the unit tests as .exe (ctest, wine as the emulator, offscreen platform);
#   2. waypatch-cli.exe against the Linux simulator on a pseudo-terminal mapped to COM1: a whole
#      upgrade with the device's images compared byte for byte, refusal to the end, no device, a
#      hang-up mid-transfer, a GBK version text, and the exit right after the finish frame
#      (test_serial_exit.exe, several times: it crashed in some runs only);
#   3. the portable zip unpacked into a clean wine prefix: --version and one upgrade from there;
#      a vendor's pack and publish, `update` from a signed feed over HTTP and `upgrade --latest`;
#      `ports` listing COM23 and `doctor` on wine's device tree, and `upgrade` finding a device on
#      COM23 behind a silent COM1; the
#      programs' version resources and icons as Windows reads them; the release files' SHA256SUMS;
#   4. the installer in a fresh prefix: a silent install for the current user, its files, shortcuts
#      and entry in the installed-apps list, --version, one upgrade, and the station upgrading four
#      devices on COM1-COM4 at once (one of them failing) from the installed folder; a silent
#      uninstall that leaves nothing of it; then the same for all users into a folder given by /D=;
#   5. the window from the zip under Xvfb and openbox: it starts, the About item of its system
#      menu opens the About box (tst_systemmenu.exe checks the item from inside, and
#      waypatch-window-check.exe chooses it from outside), a picture is taken.
#
#   scripts/test-windows.sh [--screenshot]   --screenshot also writes docs/screenshots/windows.png
#   scripts/test-windows.sh --load-upgrades N
#                          only N upgrades in a row with both cores kept busy (stress-ng), each
#                          judged at the simulator (step 2's check); CI runs a few of them in step 2
#                          (WAYPATCH_WINE_LOADED_UPGRADES, default 10)
#   scripts/test-windows.sh --hangups N
#                          only N runs each of a device hanging up in the GPS data and in the
#                          program data, each of which must end within 60 s with its cause: a run
#                          that does not has hung in its exit; CI runs a few of them in step 2
#                          (WAYPATCH_WINE_HANGUPS, default 3)
#
# Test aids that stay here: a preload library answering the modem-line requests on pseudo-
# terminals (tests/wine/modemlines.c), and file_facts.exe (tests/wine/file_facts.c), which reads
# version resources and shortcuts as Windows does.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
screenshot=""
load_only=""
hangups_only=""
case "${1:-}" in
--screenshot) screenshot=$root/docs/screenshots/windows.png ;;
--load-upgrades) load_only=${2:?--load-upgrades needs a number} ;;
--hangups) hangups_only=${2:?--hangups needs a number} ;;
esac
scripts/setup.sh load >/dev/null

started=$SECONDS
# A machine without the Qt for Windows (see build-windows.sh) cannot cross-build: said loudly and
# skipped, unless WAYPATCH_REQUIRE_WINDOWS=1 asks for the checks whatever the machine.
status=0
scripts/build-windows.sh || status=$?
if [[ $status -eq 3 ]]; then
    if [[ "${WAYPATCH_REQUIRE_WINDOWS:-0}" != 1 ]]; then
        echo "== test-windows.sh: SKIPPED: no Qt for Windows on this machine (see scripts/build-windows.sh)"
        exit 0
    fi
    echo "test-windows.sh: FAILED: no Qt for Windows, and WAYPATCH_REQUIRE_WINDOWS=1 wants the checks" >&2
fi
[[ $status -eq 0 ]] || exit "$status"
build=$(cd "${WIN_BUILD_DIR:-build-win}" && pwd)
out=$build/waypatch
qt=${WAYPATCH_WINDOWS_QT:-$build/qt}
run=$build/wine-run
rm -rf "$run"
mkdir -p "$run"

step() { echo "== test-windows.sh: $* ($((SECONDS - started)) s)"; }
fail() {
    echo "test-windows.sh: FAILED: $*" >&2
    exit 1
}
source scripts/lib/xvfb.sh
# wineserver prints its object lists when a pseudo-terminal closes, and wine names every folder it
# cannot label; neither concerns the programs.
clean_log() { tr -d '\r' <"$1" | grep -av -e 'Read access denied for device' |
    grep -aEv '^0x[0-9a-f]+:[0-9]+: |^ +[0-9a-f]{4}: (0x|ref=)' || true; }

# --- The Linux side: the simulator and the preload library -----------------------------------------
step "native waypatch-devsim"
cmake -S . -B "$build/native" -G Ninja -DCMAKE_BUILD_TYPE=Release -DWAYPATCH_TESTS=OFF >/dev/null
nice -n 10 cmake --build "$build/native" --target waypatch-devsim >/dev/null
devsim=$build/native/waypatch-devsim
preload=$run/libmodemlines.so
gcc -shared -fPIC -O2 -Wall -Wextra -Werror -o "$preload" tests/wine/modemlines.c -ldl
file_facts=$run/file_facts.exe
x86_64-w64-mingw32-gcc -municode -O2 -Wall -Wextra -Werror -o "$file_facts" tests/wine/file_facts.c \
    -lversion -lshell32 -lole32 -luuid

# --- The wine prefixes ---------------------------------------------------------------------------------
step "wine prefix"
# No Mono or Gecko prompts; no desktop entries on this machine for the installer's shortcuts.
export WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
export WINEPREFIX=$build/wineprefix
rm -rf "$WINEPREFIX" "$build/wineprefix-clean" "$build/wineprefix-install"
wineboot -i >"$run/wineboot.log" 2>&1 || { cat "$run/wineboot.log"; fail "wineboot"; }
wineserver -w
# A copy of the new prefix, untouched by what follows, for the portable folder.
cp -a "$WINEPREFIX" "$build/wineprefix-clean"

# COM1…COM4 are whatever the simulators' links point to (COM1 alone, or the station's four);
# COM5…COM20 lead nowhere, so a scan that finds no device ends quickly instead of probing the
# machine's own serial ports; COM23, above the first twenty, is a link of its own.
map_ports() { # PREFIX
    {
        printf 'Windows Registry Editor Version 5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\Software\\Wine\\Ports]\r\n'
        for n in 1 2 3 4; do printf '"COM%d"="%s"\r\n' "$n" "$run/com$n"; done
        for n in $(seq 5 20); do printf '"COM%d"="%s"\r\n' "$n" "$run/absent/com$n"; done
        printf '"COM23"="%s"\r\n' "$run/com23"
    } >"$run/ports.reg"
    WINEPREFIX=$1 wine regedit /S 'Z:'"${run//\//\\}"'\ports.reg'
    WINEPREFIX=$1 wineserver -w
    # The devices are made from the table when wine starts.
    WINEPREFIX=$1 wine cmd /c exit >/dev/null 2>&1
    WINEPREFIX=$1 wineserver -w
}
map_ports "$WINEPREFIX"
map_ports "$build/wineprefix-clean"
# Another copy of the new prefix, ports mapped, for the installer.
cp -a "$build/wineprefix-clean" "$build/wineprefix-install"
[[ "$(readlink "$WINEPREFIX/dosdevices/com1")" == "$run/com1" ]] || fail "COM1 is not mapped"

# The serial port module build-windows.sh built comes before the Windows Qt's own.
dev_winepath="$build/qtserialport/bin;$qt/bin;/usr/lib/gcc/x86_64-w64-mingw32/12-posix;/usr/x86_64-w64-mingw32/lib;/usr/x86_64-w64-mingw32/bin"
export WINEPATH=$dev_winepath
# wine passes no QT_ variable on to Windows programs; WINEQT_… arrives as QT_…. The offscreen
# platform of Qt for Windows looks for fonts only in its own folder: give it the Chinese font the
# window tests measure with. QtTest writes to the debugger unless told to use standard error.
export WINEQT_QPA_PLATFORM=offscreen WINEQT_QPA_FONTDIR=Z:/usr/share/fonts/truetype/wqy
export WINEQT_FORCE_STDERR_LOGGING=1

# --- 1. Unit tests -------------------------------------------------------------------------------------
if [[ -z "$load_only$hangups_only" ]]; then
    step "unit tests under wine"
    # Qt's Chinese texts beside the test programs, where the portable folder carries them.
    mkdir -p "$out/translations"
    cp /usr/share/qt6/translations/qtbase_zh_CN.qm /usr/share/qt6/translations/qtbase_zh_TW.qm "$out/translations/"
    # One at a time: beside another test, a timing test under wine once missed its bound (a tick
    # caught up 119 ms after the loop was free, bound 45 ms); alone it passed 4 times in 4.
    ctest --test-dir "$out" --output-on-failure -j1
fi

# --- 2. The headless command against the simulator ------------------------------------------------
# A package: version "V2版" (GBK), 1000 bytes of program data, 3000 of GPS data, and what the
# device must hold afterwards.
scripts/make-test-package.sh "$run" 'V2\xb0\xe6'

devsim_pid=""
start_devsim() { # ARGS…: a simulator behind COM1
    rm -f "$run/com1" "$run/device-program.bin" "$run/device-gps.bin"
    rm -f "$run/frames.log"
    "$devsim" --link "$run/com1" --program-out "$run/device-program.bin" --gps-out "$run/device-gps.bin" \
        --log "$run/frames.log" "$@" >"$run/devsim.log" 2>&1 &
    devsim_pid=$!
    for _ in $(seq 100); do [[ -L "$run/com1" ]] && return; sleep 0.05; done
    fail "the simulator made no terminal"
}
# After a command that said it upgraded: the simulator (started with --exit-after-finish) must
# have taken the finish frame and ended by itself. When it has not within 10 s, the check tells
# which of the two it was: the frame came later (this check's wait was too short for a busy
# machine; the command had sent it) or never (the command ended before its last frame had left).
finish_check() { # NAME
    local waited=0
    while kill -0 "$devsim_pid" 2>/dev/null && ((waited < 200)); do
        sleep 0.05
        waited=$((waited + 1))
    done
    if kill -0 "$devsim_pid" 2>/dev/null; then
        while kill -0 "$devsim_pid" 2>/dev/null && ((waited < 1400)); do
            sleep 0.05
            waited=$((waited + 1))
        done
        if kill -0 "$devsim_pid" 2>/dev/null; then
            stop_devsim
            fail "$1: the simulator never saw the finish frame: the command ended before its last frame had" \
                "left the port ($(grep -c '^gps' "$run/frames.log" || true) GPS frames came in)"
        fi
        wait "$devsim_pid" || true
        devsim_pid=""
        fail "$1: the finish frame reached the simulator only after $((waited / 20)) s: the command had sent" \
            "it; this check's 10 s wait ran out"
    fi
    wait "$devsim_pid" || fail "$1: the simulator ended with an error"
    devsim_pid=""
    [[ $(grep -c '^finish' "$run/frames.log") == 1 ]] || fail "$1: the simulator did not take one finish frame"
}
# One upgrade under wine that must succeed: its lines, the finish frame at the simulator, the
# device's data.
wine_upgrade() { # NAME PROGRAM
    start_devsim --exit-after-finish
    wine_run "$1" "$2" upgrade "$package"
    expect_status "$1" 0
    finish_check "$1"
    expect_line "$1" "恭喜你，升级成功了!"
    expect_line "$1" "升级成功"
    cmp "$run/program.expected" "$run/device-program.bin" || fail "$1: program data differs"
    cmp "$run/gps.expected" "$run/device-gps.bin" || fail "$1: GPS data differs"
}
load_pid=""
# Upgrades in a row while stress-ng keeps both cores busy (a shop's PC scanning for viruses).
loaded_upgrades() { # COUNT
    stress-ng --cpu 2 --quiet &
    load_pid=$!
    local n
    for n in $(seq "$1"); do
        wine_upgrade "loaded-$n" "$out/waypatch-cli.exe"
    done
    kill "$load_pid"
    wait "$load_pid" 2>/dev/null || true
    load_pid=""
}
stop_devsim() {
    [[ -n "$devsim_pid" ]] || return 0
    kill "$devsim_pid" 2>/dev/null || true
    wait "$devsim_pid" 2>/dev/null || true
    devsim_pid=""
}
# The station's four simulators: COM1, COM2 and COM4 hold their reply to GPS block 1 back for
# $station_delay_ms ms, COM3's refuses program block 2 to the end.
station_delay_ms=2000
station_pids=()
start_station_devsims() { # [stay]: the devices stay plugged in after their run
    rm -f "$run"/com[1-4] "$run"/station-*.bin
    local n faults stay=${1:-}
    for n in 1 2 3 4; do
        faults=(--delay "gps:1:$station_delay_ms")
        [[ -z "$stay" ]] && faults+=(--exit-after-finish)
        [[ $n == 3 ]] && faults=(--refuse program:2:4)
        "$devsim" --link "$run/com$n" --program-out "$run/station-program-$n.bin" \
            --gps-out "$run/station-gps-$n.bin" "${faults[@]}" >"$run/devsim-$n.log" 2>&1 &
        station_pids+=($!)
    done
    for n in 1 2 3 4; do
        for _ in $(seq 100); do [[ -L "$run/com$n" ]] && break; sleep 0.05; done
        [[ -L "$run/com$n" ]] || fail "the simulator of COM$n made no terminal"
    done
}
stop_station_devsims() {
    ((${#station_pids[@]})) || return 0
    kill "${station_pids[@]}" 2>/dev/null || true
    wait "${station_pids[@]}" 2>/dev/null || true
    station_pids=()
}
trap 'stop_devsim; stop_station_devsims; [[ -z "$load_pid" ]] || kill "$load_pid"' EXIT

# A serial port's pending wait for line events must end before the port closes: wine runs it in a
# thread of its own that goes on writing into the port's memory until it sees the end, and it says
# so ("stop_waiting failed to clear waiting state") when the port was closed first. The program
# itself does not notice; what the late thread wrote into freed memory crashed the command about
# once in 900 loaded upgrades. A log with that line fails, whether the run crashed or not.
late_wait_check() { # NAME LOG
    if grep -q 'err:comm:stop_waiting' "$2"; then
        grep 'err:comm:' "$2"
        fail "$1: a port closed while its wait for line events was still running (see the serial port module in docs/windows-build.md)"
    fi
}
# Runs PROGRAM ARGS… under wine with the preload library; leaves the log in $run/NAME.log and the
# exit status in $status. A crash (wine reports it and still exits 0) counts as a failure.
status=0
wine_run() { # NAME PROGRAM ARGS…
    local name=$1
    shift
    status=0
    local aid=$preload
    [[ -n "${WITHOUT_TEST_AID:-}" ]] && aid=""
    # The checks read the design's texts in 简体中文; wine's environment here is C.UTF-8, in which
    # the command speaks English, so it is told (its lines in English: test_cli, on Linux).
    local program=$1
    shift
    [[ "$program" == *waypatch-cli.exe ]] && set -- --lang zh_CN "$@"
    LD_PRELOAD=$aid timeout -k 10 "${WINE_RUN_TIMEOUT:-120}" wine "$program" "$@" >"$run/$name.raw" 2>&1 || status=$?
    clean_log "$run/$name.raw" >"$run/$name.log"
    if grep -q "Unhandled exception" "$run/$name.log"; then
        cat "$run/$name.log"
        fail "$name: crashed"
    fi
    late_wait_check "$name" "$run/$name.log"
}
expect_status() { # NAME STATUS
    if [[ "$status" != "$2" ]]; then
        cat "$run/$1.log"
        fail "$1: exit status $status, expected $2"
    fi
}
expect_line() { # NAME LINE: LINE is one of the output's lines
    grep -qxF -- "$2" "$run/$1.log" || { cat "$run/$1.log"; fail "$1: no line '$2'"; }
}
package=Z:$run/package.dat

# Runs in a row in which the device hangs up, once in the GPS data and once in the program data:
# each must end with its cause within 60 s. One that does not has hung in its exit, after its
# cause was printed (a thread of the program still ending while the process went). Wine is killed
# with the run; the prefix's server ends with it.
hangups() { # COUNT
    local n at name hung=0
    for n in $(seq "$1"); do
        for at in gps:1 program:3; do
            name=hangup-${at/:/-}-$n
            start_devsim --hangup-at "$at"
            WINE_RUN_TIMEOUT=60 wine_run "$name" "$out/waypatch-cli.exe" upgrade "$package"
            stop_devsim
            if [[ "$status" == 124 ]]; then
                hung=$((hung + 1))
                echo "test-windows.sh: $name did not end within 60 s" >&2
                grep -qxF "对不起，设备没有响应，请重新升级！" "$run/$name.log" && echo "  (after its cause was printed)" >&2
                wineserver -k || true
                continue
            fi
            expect_status "$name" 1
            expect_line "$name" "对不起，设备没有响应，请重新升级！"
        done
    done
    echo "test-windows.sh: $(($1 * 2)) hang-up runs, $hung did not end within 60 s"
    ((hung == 0)) || fail "$hung of $(($1 * 2)) hang-up runs hung"
}

if [[ -n "$hangups_only" ]]; then
    step "$hangups_only hang-up runs each in the GPS data and in the program data"
    hangups "$hangups_only"
    exit 0
fi

if [[ -n "$load_only" ]]; then
    step "$load_only upgrades under wine, both cores busy"
    loaded_upgrades "$load_only"
    step "$load_only upgrades, $load_only finish frames at the simulator"
    exit 0
fi

step "upgrade under wine"
for n in 1 2 3; do
    wine_upgrade "upgrade-$n" "$out/waypatch-cli.exe"
done
step "upgrades under wine, both cores busy"
loaded_upgrades "${WAYPATCH_WINE_LOADED_UPGRADES:-10}"

step "refusal to the end"
start_devsim --refuse program:0:4
wine_run refused "$out/waypatch-cli.exe" upgrade "$package"
stop_devsim
expect_status refused 1
expect_line refused "对不起，升级失败，请重新升级！"
expect_line refused "升级失败"

step "no device"
rm -f "$run/com1"
wine_run no-device "$out/waypatch-cli.exe" upgrade "$package"
expect_status no-device 1
# The machine's own serial ports are asked too (wine maps them past the mapped ones, e.g. a VM's
# ttyS0 as COM21): the box depends on whether one of them opens, the log line does not.
expect_line no-device "设备无法连线"
grep -q '^原因：COM1 ' "$run/no-device.log" || { cat "$run/no-device.log"; fail "no-device: cause"; }
# The same causes as the record and the windows have them, read with wine's device tree (which
# lists no USB-serial adapter): each port tried once, each with a whole reason, in both languages.
wine_run no-device-json "$out/waypatch-cli.exe" upgrade "$package" --json
expect_status no-device-json 1
python3 - "$run/no-device-json.log" <<'PY' || { cat "$run/no-device-json.log"; fail "no-device: the causes are not whole"; }
import json, re, sys
events = [json.loads(line) for line in open(sys.argv[1], encoding="utf-8") if line.startswith("{")]
finished = [e for e in events if e.get("event") == "finished"]
if len(finished) != 1:
    sys.exit(f"{len(finished)} finished events")
english, chinese = finished[0]["cause"], finished[0]["cause_zh"]
reasons_en = r"(no answer|no such port|cannot be opened|busy, another program has it open: close it \(a serial terminal, a phone suite, another upgrade tool\) and try again)"
reasons_zh = r"(没有应答|没有这个串口|无法打开|被其他程序占用：请关闭正在使用它的程序（如串口调试助手、手机助手）后再试)"
if not re.fullmatch(rf"no device answered: COM\d+: {reasons_en}(; COM\d+: {reasons_en})*", english):
    sys.exit(f"English cause: {english!r}")
if not re.fullmatch(rf"COM\d+ {reasons_zh}(；COM\d+ {reasons_zh})*", chinese):
    sys.exit(f"Chinese cause: {chinese!r}")
if english.count("COM") != chinese.count("COM"):
    sys.exit(f"the causes name different ports: {english!r} / {chinese!r}")
print(f"no device: {chinese}")
PY

step "hang-up mid-transfer"
start_devsim --hangup-at gps:1
wine_run hangup "$out/waypatch-cli.exe" upgrade "$package"
stop_devsim
expect_status hangup 1
expect_line hangup "对不起，设备没有响应，请重新升级！"
step "hang-ups in a row, each ending"
hangups "${WAYPATCH_WINE_HANGUPS:-3}"

step "a port whose modem lines cannot be set (no test aid)"
# The product must not need the preload library: without it wine's pty refuses DTR/RTS, which
# is no lost line.
start_devsim --exit-after-finish
WITHOUT_TEST_AID=1 wine_run no-modem-lines "$out/waypatch-cli.exe" upgrade "$package"
expect_status no-modem-lines 0
finish_check no-modem-lines
cmp "$run/program.expected" "$run/device-program.bin" || fail "no-modem-lines: program data differs"

step "GBK version text"
wine_run info "$out/waypatch-cli.exe" info "$package"
expect_status info 0
expect_line info "版本：V2版（56 32 b0 e6）"

step "the exit after the last frame (test_serial_exit.exe)"
# It crashed in some runs only: each case runs several times, each with its own simulator.
for n in 1 2 3 4; do
    for case in TheFinishFrameLeavesAfterRepliesWereHandled TheDeviceHangingUpOnTheLastWriteEndsTheProgramQuietly; do
        name=serial-exit-$case-$n
        start_devsim --exit-after-finish
        WAYPATCH_TEST_DEVICE_PORT=COM1 wine_run "$name" "$out/test_serial_exit.exe" --gtest_filter="SerialExit.$case"
        expect_status "$name" 0
        grep -q '^\[  PASSED  \] 1 test' "$run/$name.log" || { cat "$run/$name.log"; fail "$name"; }
        # The simulator ends only after the finish frame came in.
        for _ in $(seq 40); do kill -0 "$devsim_pid" 2>/dev/null || break; sleep 0.05; done
        kill -0 "$devsim_pid" 2>/dev/null && fail "$name: the finish frame did not reach the device"
        stop_devsim
    done
done

# --- 3. The portable folder in a clean prefix -------------------------------------------------------
step "portable zip in a clean prefix"
unset WINEPATH WINEQT_QPA_PLATFORM WINEQT_QPA_FONTDIR
export WINEPREFIX=$build/wineprefix-clean
mkdir -p "$run/unpacked"
(cd "$run/unpacked" && cmake -E tar xf "$build/waypatch-windows-x64.zip")
portable=$run/unpacked/waypatch-windows-x64
# The user's guide in each language, whole, where the help window looks for it.
for language in zh_CN zh_TW en; do
    diff -r "docs/$language" "$portable/guide/$language" || fail "the zip's guide/$language is not docs/$language"
done
[[ -f "$portable/waypatch.ini" ]] || fail "the zip has no waypatch.ini: the portable copy would keep its settings in the registry"
# Qt Network and its TLS backends, for the online update (the installer ships the same files).
for file in Qt6Network.dll tls/qschannelbackend.dll tls/qcertonlybackend.dll; do
    [[ -f "$portable/$file" ]] || fail "the zip has no $file"
done
# The windows' checks find them by their 简体中文 texts; wine's interface language here is English,
# which the windows would follow: they are told in their own setting (the menu's 语言 / 語言 /
# Language), which the portable copy keeps in this file.
printf '[General]\r\nlanguage=zh_CN\r\n' >>"$portable/waypatch.ini"
wine_run version "$portable/waypatch-cli.exe" --version
expect_status version 0
expect_line version "waypatch-cli 1.0.0.1"
start_devsim --exit-after-finish
wine_run portable-upgrade "$portable/waypatch-cli.exe" upgrade "$package"
expect_status portable-upgrade 0
finish_check portable-upgrade
expect_line portable-upgrade "升级成功"
cmp "$run/program.expected" "$run/device-program.bin" || fail "portable upgrade: program data differs"
cmp "$run/gps.expected" "$run/device-gps.bin" || fail "portable upgrade: GPS data differs"

step "signatures: a trusted key in keys\\ beside the programs"
# Signed with the vendors' own tool; the key goes where a distributor puts it in the zip.
signing=$run/signing
mkdir -p "$signing" "$portable/keys"
minisign -G -W -p "$portable/keys/vendor.pub" -s "$signing/vendor.key" >/dev/null
cp "$run/package.dat" "$signing/signed.dat"
minisign -S -s "$signing/vendor.key" -m "$signing/signed.dat" -t "V2 for wine" </dev/null >/dev/null
wine_run signed-info "$portable/waypatch-cli.exe" info "Z:$signing/signed.dat"
expect_status signed-info 0
expect_line signed-info "签名：已验证：vendor"
expect_line signed-info "可信注释：V2 for wine"
start_devsim --exit-after-finish
wine_run signed-upgrade "$portable/waypatch-cli.exe" upgrade "Z:$signing/signed.dat"
expect_status signed-upgrade 0
finish_check signed-upgrade
cmp "$run/program.expected" "$run/device-program.bin" || fail "signed upgrade: program data differs"
# The same bytes with one changed after signing: refused before the port is opened.
cp "$signing/signed.dat" "$signing/changed.dat"
cp "$signing/signed.dat.minisig" "$signing/changed.dat.minisig"
printf '\x5a' | dd of="$signing/changed.dat" bs=1 seek=2000 conv=notrunc 2>/dev/null
start_devsim --log "$run/changed-frames.log"
wine_run changed-upgrade "$portable/waypatch-cli.exe" upgrade "Z:$signing/changed.dat"
stop_devsim
expect_status changed-upgrade 2
expect_line changed-upgrade "升级文件的签名不符，不能使用！"
expect_line changed-upgrade "原因：升级文件的签名不符，文件可能被改动过"
[[ ! -s "$run/changed-frames.log" ]] || { cat "$run/changed-frames.log"; fail "changed-upgrade: a frame reached the device"; }
# An unsigned package is refused too while the key is there; without it, used as before.
wine_run unsigned-upgrade "$portable/waypatch-cli.exe" upgrade "$package"
expect_status unsigned-upgrade 2
expect_line unsigned-upgrade "升级文件没有签名，不能使用！"

step "online update: a signed feed over HTTP on 127.0.0.1, then upgrade --latest"
# The vendor's side with the Windows command and minisign; the feed served by Python's server.
feed=$run/feed
rm -rf "$feed" "$run/library" "$run/update-state"
mkdir -p "$feed"
wine_run pack "$portable/waypatch-cli.exe" pack --version V300 --program "Z:$run/program.expected" \
    --gps "Z:$run/gps.expected" -o "Z:$run/gps-v300.dat"
expect_status pack 0
minisign -S -s "$signing/vendor.key" -m "$run/gps-v300.dat" -t "V300 for wine" </dev/null >/dev/null
wine_run publish "$portable/waypatch-cli.exe" publish "Z:$feed" "Z:$run/gps-v300.dat" --notes "新增测速点"
expect_status publish 0
minisign -S -s "$signing/vendor.key" -m "$feed/feed.json" </dev/null >/dev/null
python3 -u -m http.server --bind 127.0.0.1 --directory "$feed" 0 >"$run/http.log" 2>&1 &
http_pid=$!
port=""
for _ in $(seq 100); do
    port=$(sed -n 's/^Serving HTTP on .* port \([0-9]*\).*/\1/p' "$run/http.log")
    [[ -n "$port" ]] && break
    sleep 0.05
done
[[ -n "$port" ]] || fail "the feed's HTTP server did not start"
export WAYPATCH_LIBRARY="Z:$run/library" WAYPATCH_STATE="Z:$run/update-state"
wine_run update "$portable/waypatch-cli.exe" update --feed "http://127.0.0.1:$port/"
expect_status update 0
expect_line update "说明：新增测速点"
downloaded=$(find "$run/library" -maxdepth 1 -name '*.dat')
[[ -n "$downloaded" ]] && cmp "$run/gps-v300.dat" "$downloaded" || fail "update: the library does not hold the package"
start_devsim --exit-after-finish
wine_run latest "$portable/waypatch-cli.exe" upgrade --latest
expect_status latest 0
finish_check latest
cmp "$run/program.expected" "$run/device-program.bin" || fail "upgrade --latest: program data differs"
# A list published again and not signed is refused, with its cause. (Had only the signature gone,
# the server's "not modified" would have the copy held, signature and all, checked again.)
wine_run republish "$portable/waypatch-cli.exe" publish "Z:$feed" "Z:$run/gps-v300.dat" --notes "again"
expect_status republish 0
[[ ! -e "$feed/feed.json.minisig" ]] || fail "publish left the old list's signature"
touch -d '+1 minute' "$feed/feed.json" # newer than the copy held, whatever the clock's second
wine_run unsigned-feed "$portable/waypatch-cli.exe" update --feed "http://127.0.0.1:$port/"
expect_status unsigned-feed 2
grep -q "^原因：更新源的列表没有签名" "$run/unsigned-feed.log" ||
    { cat "$run/unsigned-feed.log"; fail "unsigned-feed: no cause line"; }
kill "$http_pid"
wait "$http_pid" 2>/dev/null || true
unset WAYPATCH_LIBRARY WAYPATCH_STATE
rm -r "$portable/keys"

step "the zip: COM23 listed, and its device found behind a silent COM1"
rm -f "$run/com23"
"$devsim" --link "$run/com1" --mute >"$run/devsim-mute.log" 2>&1 &
mute_pid=$!
"$devsim" --link "$run/com23" --exit-after-finish --program-out "$run/com23-program.bin" \
    --gps-out "$run/com23-gps.bin" --log "$run/com23-frames.log" >"$run/devsim-23.log" 2>&1 &
com23_pid=$!
for _ in $(seq 100); do [[ -L "$run/com1" && -L "$run/com23" ]] && break; sleep 0.05; done
wine_run ports23 "$portable/waypatch-cli.exe" ports
expect_status ports23 0
grep -q '^COM23\b' "$run/ports23.log" || { cat "$run/ports23.log"; fail "ports does not list COM23"; }
# ports and doctor with the device tree read for real: wine's ports (from the registry's SERIALCOMM,
# not the tree) opened for a moment each, and the tree's answer (no USB-serial adapter) said, in
# the command's language (their English: tests/test_doctor.cpp).
expect_line ports23 "COM1：空闲"
expect_line ports23 "COM23：空闲"
expect_line ports23 "Windows 的设备树中没有 USB 转串口适配器"
wine_run doctor "$portable/waypatch-cli.exe" doctor
expect_line doctor "正常：COM1：空闲"
expect_line doctor "正常：COM23：空闲"
expect_line doctor "提示：Windows 的设备树中没有 USB 转串口适配器"
case $status in # the machine's own serial ports come after the mapped ones, whatever they are
0) summary="doctor：没有妨碍升级的问题" ;;
1) summary="doctor：有问题妨碍升级" ;;
*) cat "$run/doctor.log"; fail "doctor: exit status $status" ;;
esac
grep -q "^$summary（" "$run/doctor.log" || { cat "$run/doctor.log"; fail "doctor: its summary is not its status $status"; }
wine_run found23 "$portable/waypatch-cli.exe" upgrade "$package"
expect_status found23 0
expect_line found23 "设备在 COM23 上，版本 V100（升级文件 V2版）"
for _ in $(seq 200); do kill -0 "$com23_pid" 2>/dev/null || break; sleep 0.05; done
kill -0 "$com23_pid" 2>/dev/null && fail "found23: the device on COM23 did not see the finish frame"
kill "$mute_pid" && wait "$mute_pid" || true
cmp "$run/program.expected" "$run/com23-program.bin" || fail "found23: program data differs"
[[ $(grep -c '^version ' "$run/com23-frames.log") == 2 ]] || fail "found23: COM23 was not asked as on its own"
rm -f "$run/com1" "$run/com23"

step "version resources and icons; SHA256SUMS"
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$out/CMakeCache.txt")
for program in waypatch waypatch-cli; do
    description="GPS行车安全警示器升级工具"
    [[ $program == waypatch-cli ]] && description+="（命令行）"
    wine_run "facts-$program" "$file_facts" version "$portable/$program.exe"
    expect_status "facts-$program" 0
    for line in "FILEVERSION=$version" "PRODUCTVERSION=$version" "FileVersion=$version" "ProductVersion=$version" \
        "FileDescription=$description" "ProductName=Waypatch" "CompanyName=The Waypatch developers" \
        "LegalCopyright=Copyright 2026 The Waypatch developers. Apache License 2.0" "OriginalFilename=$program.exe"; do
        expect_line "facts-$program" "$line"
    done
    grep -qx 'ICONS=[1-9][0-9]*' "$run/facts-$program.log" || { cat "$run/facts-$program.log"; fail "$program.exe has no icon"; }
done
[[ "$(awk '{print $2}' "$build/SHA256SUMS" | sort | tr '\n' ' ')" == "waypatch-setup-x64.exe waypatch-windows-x64.zip " ]] ||
    fail "SHA256SUMS does not list the zip and the installer"
(cd "$build" && sha256sum --quiet -c SHA256SUMS) || fail "SHA256SUMS does not match the release files"

# --- 4. The installer ------------------------------------------------------------------------------
export WINEPREFIX=$build/wineprefix-install
setup=$build/waypatch-setup-x64.exe
me=$(id -un) # wine's user folder
uninstall_key='Software\Microsoft\Windows\CurrentVersion\Uninstall\Waypatch'
unix_path() { # C:\FOLDER…: where it is in the prefix
    local path=${1#C:\\}
    echo "$WINEPREFIX/drive_c/${path//\\//}"
}
# Whether KEY (HKCU or HKLM) is in the prefix's registry files; wineserver has ended.
has_key() { # HIVE KEY
    local file=user.reg
    [[ $1 == HKLM ]] && file=system.reg
    grep -qF "[${2//\\/\\\\}]" "$WINEPREFIX/$file"
}

# What the prefix holds: every file and folder of drive C:, every registry key (U: the user's, M: the
# machine's). Registry files are up to date once wineserver has ended. Not the uninstallers' own
# copies in the temporary folder, which Windows deletes when it next starts (NSIS asks for that,
# which expect_nothing_left checks).
prefix_state() { # FILE
    wineserver -w
    {
        (cd "$WINEPREFIX" && find drive_c -mindepth 1 -not -path "drive_c/users/$me/Temp/~nsu*" | sed 's/^/F:/')
        sed -n 's/^\[\([^]]*\)\].*/U:\1/p' "$WINEPREFIX/user.reg"
        sed -n 's/^\[\([^]]*\)\].*/M:\1/p' "$WINEPREFIX/system.reg"
    } | sort >"$1"
}
# After the uninstaller: the prefix as before, but for what every Windows has anyway: the list of
# installed apps (the Uninstall key) and the per-user programs folder.
expect_nothing_left() { # BEFORE_FILE NAME
    prefix_state "$run/$2.after"
    local extra copy
    extra=$(comm -3 "$1" "$run/$2.after" | sed 's/^\t/+ /; t; s/^/- /' | { grep -v \
        -e '^+ U:Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Uninstall$' \
        -e '^+ M:Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Uninstall$' \
        -e "^+ F:drive_c/users/$me/AppData/Local/Programs$" || true; })
    [[ -z "$extra" ]] || { printf '%s\n' "$extra"; fail "$2: the prefix differs from before the install"; }
    for copy in "$WINEPREFIX/drive_c/users/$me/Temp"/~nsu*.tmp/Un.exe; do
        [[ -e "$copy" ]] || continue
        copy=${copy#"$WINEPREFIX/drive_c/users/$me/Temp/"}
        grep -qF "${copy//\//\\\\}" <(grep '^"PendingFileRenameOperations"=' "$WINEPREFIX/system.reg") ||
            fail "$2: the uninstaller's copy $copy is not to be deleted"
    done
    ! has_key HKCU "$uninstall_key" && ! has_key HKLM "$uninstall_key" || fail "$2: the installed-apps entry is still there"
}
# The entry in Windows' list of installed apps, as regedit exports it.
expect_entry() { # HIVE INSTALLED_FOLDER(Windows path) NAME [DISPLAY_NAME]
    wine reg export "$1\\$uninstall_key" "Z:${run//\//\\}\\$3.reg" /y >/dev/null 2>&1 ||
        fail "$3: no $1\\$uninstall_key"
    iconv -f UTF-16 -t UTF-8 "$run/$3.reg" | tr -d '\r' >"$run/$3.log"
    local folder=${2//\\/\\\\}
    expect_line "$3" "\"DisplayName\"=\"${4:-Waypatch GPS行车安全警示器升级工具}\""
    expect_line "$3" "\"DisplayVersion\"=\"$version\""
    expect_line "$3" '"Publisher"="The Waypatch developers"'
    expect_line "$3" "\"DisplayIcon\"=\"$folder\\\\waypatch.exe,0\""
    expect_line "$3" "\"InstallLocation\"=\"$folder\""
    expect_line "$3" "\"UninstallString\"=\"\\\"$folder\\\\uninstall.exe\\\"\""
    local size
    size=$((16#$(sed -n 's/^"EstimatedSize"=dword://p' "$run/$3.log")))
    # In KiB, as Windows counts it: within a tenth of what the folder holds.
    local actual
    actual=$(du -sk --apparent-size "$(unix_path "$2")" | cut -f1)
    ((size * 10 > actual * 9 && size * 10 < actual * 11)) || fail "$3: EstimatedSize $size KiB, the folder holds $actual KiB"
}
# The Start-menu folder: exactly the four shortcuts, each to the installed program, named in the
# installer's language (/LANG=2052: 简体中文, 1028: 繁體中文).
expect_shortcuts() { # MENU_FOLDER(Windows path) INSTALLED_FOLDER(Windows path) NAME LANGID
    local entries=("单台升级|waypatch.exe|" "多台升级|waypatch.exe|--station" "用户指南|waypatch.exe|--guide"
        "卸载|uninstall.exe|")
    [[ "${4:-2052}" == 1028 ]] && entries=("單台升級|waypatch.exe|" "多台升級|waypatch.exe|--station"
        "使用者指南|waypatch.exe|--guide" "解除安裝|uninstall.exe|")
    local entry title program arguments files=() names=()
    for entry in "${entries[@]}"; do
        IFS='|' read -r title program arguments <<<"$entry"
        files+=("$1\\$title.lnk")
        names+=("$title.lnk")
    done
    [[ "$(ls "$(unix_path "$1")" | LC_ALL=C sort | tr '\n' ' ')" == "$(printf '%s\n' "${names[@]}" | LC_ALL=C sort | tr '\n' ' ')" ]] ||
        { ls "$(unix_path "$1")"; fail "$3: the Start-menu folder does not hold the four shortcuts"; }
    LC_ALL=C.UTF-8 wine_run "$3" "$file_facts" shortcut "${files[@]}"
    expect_status "$3" 0
    for entry in "${entries[@]}"; do
        IFS='|' read -r title program arguments <<<"$entry"
        expect_line "$3" "$title.lnk:Target=$2\\$program"
        expect_line "$3" "$title.lnk:Arguments=$arguments"
    done
}

step "installer: silent install for the current user"
prefix_state "$run/user-install.before"
wine_run user-install "$setup" /S /LANG=2052
expect_status user-install 0
wineserver -w
installed_win="C:\\users\\$me\\AppData\\Local\\Programs\\Waypatch"
installed=$(unix_path "$installed_win")
# The zip's files, and the uninstaller.
diff -rq "$portable" "$installed" >"$run/user-install.diff" || true
# The portable copy's ini is the zip's alone: the installed copy keeps its settings in the registry.
only() { printf 'Only in %s\n' "$@" | sort | tr '\n' '|'; } # the lines of `diff -rq`, in one order
[[ "$(sort "$run/user-install.diff" | tr '\n' '|')" == "$(only "$installed: uninstall.exe" "$portable: waypatch.ini")" ]] ||
    { cat "$run/user-install.diff"; fail "the installed files are not the zip's"; }
expect_shortcuts "C:\\users\\$me\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs\\Waypatch" \
    "$installed_win" user-shortcut
expect_entry HKCU "$installed_win" user-entry
! has_key HKLM "$uninstall_key" || fail "an install for the current user wrote HKLM"

step "installed: --version and one upgrade"
wine_run installed-version "$installed/waypatch-cli.exe" --version
expect_status installed-version 0
expect_line installed-version "waypatch-cli $version"
start_devsim --exit-after-finish
wine_run installed-upgrade "$installed/waypatch-cli.exe" upgrade "$package"
expect_status installed-upgrade 0
finish_check installed-upgrade
expect_line installed-upgrade "升级成功"
cmp "$run/program.expected" "$run/device-program.bin" || fail "installed upgrade: program data differs"
cmp "$run/gps.expected" "$run/device-gps.bin" || fail "installed upgrade: GPS data differs"

step "installed: the station upgrades four devices at once, one of them failing"
# Without the modem-line test aid, as the program meets a port. Three devices each hold a reply
# back for $station_delay_ms ms: a station that ran them one after the other would need three
# times that.
start_station_devsims
WITHOUT_TEST_AID=1 wine_run station "$installed/waypatch-cli.exe" station "$package" -p COM1 -p COM2 -p COM3 -p COM4
expect_status station 1
for n in 1 2 4; do
    grep -qE "^COM$n: 已升级 V100 -> V2版，用时 [0-9.]+ 秒$" "$run/station.log" ||
        { cat "$run/station.log"; fail "station: COM$n was not upgraded"; }
    for _ in $(seq 100); do kill -0 "${station_pids[n - 1]}" 2>/dev/null || break; sleep 0.05; done
    kill -0 "${station_pids[n - 1]}" 2>/dev/null && fail "station: the simulator of COM$n did not see the finish frame"
    cmp "$run/program.expected" "$run/station-program-$n.bin" || fail "station: COM$n's program data differs"
    cmp "$run/gps.expected" "$run/station-gps-$n.bin" || fail "station: COM$n's GPS data differs"
done
expect_line station "COM3: 失败：COM3 上的设备 4 次拒收程序数据第 3/16 块"
summary=$(grep -E '^station：成功 3，已是最新 0，失败 1，中断 0（[0-9.]+ 秒）$' "$run/station.log") ||
    { cat "$run/station.log"; fail "station: no summary of 3 upgraded and 1 failed"; }
seconds=$(sed -E 's/.*（([0-9.]+) 秒）$/\1/' <<<"$summary")
awk -v s="$seconds" -v limit="$((3 * station_delay_ms))" 'BEGIN { exit !(s * 1000 < limit) }' ||
    fail "station: $seconds s for four devices: they did not run at the same time"
stop_station_devsims

step "installed: the station watching two cables left in the hub"
# The cables stay on COM1 and COM2; devices are attached at their far ends (the simulators read
# "attach" and "detach" from a FIFO each). Empty cables wait and nothing is recorded; each device
# attached is upgraded once and left alone while it stays; the next device on a cable is upgraded.
rm -f "$run"/com[1-4] "$run"/cable*
cable_pids=()
for n in 1 2; do
    mkfifo "$run/cable$n.in"
    "$devsim" --cable --link "$run/com$n" --program-out "$run/cable-program-$n.bin" \
        --gps-out "$run/cable-gps-$n.bin" --log "$run/cable-$n.frames" <"$run/cable$n.in" >"$run/cable-$n.log" 2>&1 &
    cable_pids+=($!)
done
exec 7>"$run/cable1.in" 8>"$run/cable2.in"
trap 'stop_devsim; stop_station_devsims; kill "${cable_pids[@]}" 2>/dev/null || true' EXIT
# wait_until SECONDS WHAT COMMAND…: polls COMMAND until it succeeds.
wait_until() {
    local seconds=$1 what=$2
    shift 2
    for _ in $(seq $((seconds * 10))); do "$@" && return 0; sleep 0.1; done
    cat "$run/cables.log" 2>/dev/null || true
    fail "cables: $what"
}
frames() { grep -c "^$2" "$run/cable-$1.frames" 2>/dev/null || true; }
at_least() { [[ $(frames "$1" "$2") -ge $3 ]]; }
record_lines() { [[ $(wc -l <"$run/cables.jsonl" 2>/dev/null || echo 0) -ge $1 ]]; }
LD_PRELOAD="" timeout 120 wine "$installed/waypatch-cli.exe" --lang zh_CN station "$package" --watch \
    --record 'Z:'"${run//\//\\}"'\cables.jsonl' -p COM1 -p COM2 >"$run/cables.raw" 2>&1 &
cables_pid=$!
wait_until 60 "the empty cables were not asked" eval 'at_least 1 nobody 4 && at_least 2 nobody 4'
[[ -s "$run/cables.jsonl" ]] && fail "cables: an empty cable was recorded"
echo attach >&7
echo attach >&8
wait_until 30 "the two devices attached were not both recorded" record_lines 2
asked=$(frames 1 version)
wait_until 30 "a device left attached was no longer asked" at_least 1 version $((asked + 4))
[[ $(frames 1 finish) == 1 && $(frames 2 finish) == 1 ]] || fail "cables: a device left attached was run again"
echo detach >&7
wait_until 30 "the device taken off COM1 was not noticed" grep -q "COM1: 已拔下" "$run/cables.raw"
echo attach >&7
wait_until 30 "the next device on COM1 was not recorded" record_lines 3
wait_until 10 "the next device on COM1 has not got its data" cmp -s "$run/program.expected" "$run/cable-program-1.bin"
# Nothing is under way now: a Ctrl+C ends the command (its status is the summary's, not judged here).
kill -INT "$cables_pid" 2>/dev/null || true
wait "$cables_pid" 2>/dev/null || true
exec 7>&- 8>&-
kill "${cable_pids[@]}" 2>/dev/null || true
wait "${cable_pids[@]}" 2>/dev/null || true
clean_log "$run/cables.raw" >"$run/cables.log"
late_wait_check cables "$run/cables.log"
for n in 1 2; do
    cmp "$run/program.expected" "$run/cable-program-$n.bin" || fail "cables: COM$n's program data differs"
    cmp "$run/gps.expected" "$run/cable-gps-$n.bin" || fail "cables: COM$n's GPS data differs"
done
python3 - "$run/cables.jsonl" <<'PY' || { cat "$run/cables.jsonl"; fail "cables: the record"; }
import json, sys
lines = [json.loads(line) for line in open(sys.argv[1], encoding="utf-8")]
ports = sorted(line["port"] for line in lines)
if ports != ["COM1", "COM1", "COM2"] or any(line["outcome"] != "upgraded" for line in lines):
    sys.exit(f"record {[(l['port'], l['outcome']) for l in lines]}, expected COM1 twice and COM2 once, upgraded")
print("cables: COM1 upgraded two devices one after the other, COM2 one; the empty cables recorded nothing")
PY

step "installer: silent uninstall"
wine_run user-uninstall "$installed/uninstall.exe" /S
expect_status user-uninstall 0
expect_nothing_left "$run/user-install.before" user-uninstall

step "installer: for all users, into a folder given with /D="
prefix_state "$run/all-install.before"
all_win='C:\Waypatch'
wine_run all-install "$setup" /S /ALLUSERS /LANG=1028 "/D=$all_win"
expect_status all-install 0
wineserver -w
diff -rq "$portable" "$(unix_path "$all_win")" >"$run/all-install.diff" || true
[[ "$(sort "$run/all-install.diff" | tr '\n' '|')" == "$(only "$(unix_path "$all_win"): uninstall.exe" "$portable: waypatch.ini")" ]] ||
    { cat "$run/all-install.diff"; fail "the files installed for all users are not the zip's"; }
expect_shortcuts 'C:\ProgramData\Microsoft\Windows\Start Menu\Programs\Waypatch' "$all_win" all-shortcut 1028
expect_entry HKLM "$all_win" all-entry "Waypatch GPS行車安全警示器升級工具"
! has_key HKCU "$uninstall_key" || fail "an install for all users wrote HKCU"
wine_run all-uninstall "$(unix_path "$all_win")/uninstall.exe" /S
expect_status all-uninstall 0
expect_nothing_left "$run/all-install.before" all-uninstall

# --- 5. The window -------------------------------------------------------------------------------------
step "the window under Xvfb"
export WINEPREFIX=$build/wineprefix-clean
xvfb_pid=""
wm_pid=""
session_pids=()
trap 'stop_devsim; stop_station_devsims; kill $wm_pid $xvfb_pid "${session_pids[@]}" 2>/dev/null || true' EXIT
start_xvfb "$run" || fail "Xvfb did not start"

# From inside, on the development prefix: the item, its place and its command.
WINEPREFIX=$build/wineprefix WINEPATH=$dev_winepath wine_run systemmenu "$out/tst_systemmenu.exe"
expect_status systemmenu 0
grep -q '^Totals: [1-9][0-9]* passed, 0 failed, 0 skipped' "$run/systemmenu.log" ||
    { cat "$run/systemmenu.log"; fail "tst_systemmenu"; }

# The portable folder's waypatch.exe with ARGS…, driven from outside by waypatch-window-check.exe
# with CHECK_ARGS…; both must end well and the window must not crash. Logs: $run/NAME.log and
# $run/NAME-check.log.
check_window() { # NAME CHECK_ARGS… -- ARGS…
    local name=$1 check=() window_pid window_status=0
    shift
    while [[ $1 != -- ]]; do check+=("$1"); shift; done
    shift
    LD_PRELOAD=$preload wine "$portable/waypatch.exe" "$@" >"$run/$name.raw" 2>&1 &
    window_pid=$!
    cp "$out/waypatch-window-check.exe" "$portable/"
    wine_run "$name-check" "$portable/waypatch-window-check.exe" "${check[@]}"
    rm "$portable/waypatch-window-check.exe"
    expect_status "$name-check" 0
    wait "$window_pid" || window_status=$?
    clean_log "$run/$name.raw" >"$run/$name.log"
    grep -q "Unhandled exception" "$run/$name.log" && fail "$name: waypatch.exe crashed"
    late_wait_check "$name" "$run/$name.log"
    [[ "$window_status" == 0 ]] || fail "$name: waypatch.exe ended with status $window_status"
    cat "$run/$name-check.log"
}

# From outside, the program of the portable folder.
check_window window "Z:$run/windows.png" --
[[ "$(head -c 8 "$run/windows.png" | od -An -tx1 | tr -d ' \n')" == 89504e470d0a1a0a ]] || fail "no PNG picture"
[[ -n "$screenshot" ]] && cp "$run/windows.png" "$screenshot"

step "the station window under Xvfb: four devices at once, one of them failing"
# WAYPATCH_WINE_STATION_WINDOWS=N runs it N times (by hand: a crash that comes in some runs only).
for round in $(seq "${WAYPATCH_WINE_STATION_WINDOWS:-1}"); do
    # Plugged in and left there: with 插上即升级 each is upgraded once, at the same time as the others.
    start_station_devsims stay
    rm -f "$run/station-window.jsonl"
    check_window station-window --station "Z:$run/windows-station.png" "Z:$run/station-window.jsonl" 4 -- \
        --station "$package" --auto --record 'Z:'"${run//\//\\}"'\station-window.jsonl' \
        -p COM1 -p COM2 -p COM3 -p COM4
    for n in 1 2 4; do
        cmp "$run/program.expected" "$run/station-program-$n.bin" || fail "station window $round: COM$n's program data differs"
        cmp "$run/gps.expected" "$run/station-gps-$n.bin" || fail "station window $round: COM$n's GPS data differs"
    done
    # One line per device with its outcome; the three upgrades overlap in time: each started before
    # any of them finished (three devices hold GPS block 1 back for $station_delay_ms ms each).
    python3 - "$run/station-window.jsonl" <<'PY' || { cat "$run/station-window.jsonl"; fail "station window $round: its record"; }
import json, sys
from datetime import datetime, timedelta
lines = [json.loads(line) for line in open(sys.argv[1], encoding="utf-8")]
outcomes = {line["port"]: line["outcome"] for line in lines}
expected = {"COM1": "upgraded", "COM2": "upgraded", "COM3": "refused", "COM4": "upgraded"}
if len(lines) != 4 or outcomes != expected:
    sys.exit(f"outcomes {outcomes}, expected {expected}, in {len(lines)} lines")
upgraded = [l for l in lines if l["outcome"] == "upgraded"]
ends = [datetime.fromisoformat(l["time"].replace("Z", "+00:00")) for l in upgraded]
starts = [end - timedelta(seconds=l["seconds"]) for end, l in zip(ends, upgraded)]
if max(starts) >= min(ends):
    sys.exit("the upgrades did not run at the same time")
print("station window: COM1, COM2 and COM4 upgraded at the same time, COM3 refused")
PY
    stop_station_devsims
    [[ "$(head -c 8 "$run/windows-station.png" | od -An -tx1 | tr -d ' \n')" == 89504e470d0a1a0a ]] ||
        fail "station window $round: no PNG picture"
done

step "the portable copy remembers in its own ini"
# Both windows ran from the unpacked zip: their settings went to the ini beside the programs (the
# package chosen, 插上即升级, each window's place), none to the registry.
ini=$(tr -d '\r' <"$portable/waypatch.ini") # Windows line ends
grep -q "^last=.*$(basename "$package")\$" <<<"$ini" || { echo "$ini"; fail "portable: the ini has no last package"; }
grep -q '^autoStart=true$' <<<"$ini" || { echo "$ini"; fail "portable: the ini has no 插上即升级"; }
grep -q '^language=zh_CN$' <<<"$ini" || { echo "$ini"; fail "portable: the ini lost the language"; }
for window in station upgrade; do
    grep -q "^$window=@ByteArray(" <<<"$ini" || { echo "$ini"; fail "portable: the ini has not the $window window's place"; }
done
! has_key HKCU 'Software\Waypatch' || fail "portable: settings went to the registry too"
# The next start, given neither the package nor --auto: the devices are upgraded all the same, with
# the package and 插上即升级 the ini kept.
start_station_devsims stay
rm -f "$run/station-again.jsonl"
check_window station-again --station "Z:$run/windows-station-again.png" "Z:$run/station-again.jsonl" 4 -- \
    --station --record 'Z:'"${run//\//\\}"'\station-again.jsonl' -p COM1 -p COM2 -p COM3 -p COM4
stop_station_devsims
[[ "$(grep -c '"outcome":"upgraded"' "$run/station-again.jsonl")" == 3 ]] ||
    { cat "$run/station-again.jsonl"; fail "portable: the next start did not upgrade with the package it kept"; }
[[ -n "$screenshot" ]] && cp "$run/windows-station.png" "$(dirname "$screenshot")/windows-station.png"

step "the station window under Xvfb: a session's end waits for two runs"
# wineboot --end-session asks every window (WM_QUERYENDSESSION). While runs are under way the window
# asks the session to wait, and wine then gives the end up; once they are over, the window lets it
# end. Wine has no way to end a session that a window asked to wait for (--force concerns hung
# windows only, --kill sends nothing), so "ended anyway" cannot be shown here.
for n in 1 2; do
    rm -f "$run/com$n" "$run/session-frames-$n.log"
    # Each holds its reply to GPS block 1 back for 5 s, within the reply wait: two runs under way.
    "$devsim" --link "$run/com$n" --delay gps:1:5000 --exit-after-finish --log "$run/session-frames-$n.log" \
        --program-out "$run/session-program-$n.bin" --gps-out "$run/session-gps-$n.bin" \
        >"$run/session-devsim-$n.log" 2>&1 &
    session_pids+=($!)
done
for n in 1 2; do
    for _ in $(seq 100); do [[ -L "$run/com$n" ]] && break; sleep 0.05; done
done
rm -f "$run/session.jsonl"
LD_PRELOAD=$preload wine "$portable/waypatch.exe" --station "$package" --auto \
    --record 'Z:'"${run//\//\\}"'\session.jsonl' -p COM1 -p COM2 >"$run/session-window.raw" 2>&1 &
session_window=$!
both_in_gps() { [[ $(grep -c '^gps' "$run/session-frames-1.log" 2>/dev/null) -ge 2 &&
    $(grep -c '^gps' "$run/session-frames-2.log" 2>/dev/null) -ge 2 ]]; }
for _ in $(seq 600); do both_in_gps && break; sleep 0.05; done
both_in_gps || fail "session end: the two runs did not start"
status=0
wineboot --end-session >"$run/session-wineboot-1.log" 2>&1 || status=$?
[[ $status == 1 ]] || fail "session end: the session ended during two runs (wineboot $status)"
kill -0 "$session_window" 2>/dev/null || fail "session end: the window ended during two runs"
[[ ! -s "$run/session.jsonl" ]] || fail "session end: runs ended when the session asked"
for pid in "${session_pids[@]}"; do
    wait "$pid" || fail "session end: a device was not upgraded after the session's end had waited"
done
for _ in $(seq 200); do [[ $(wc -l <"$run/session.jsonl" 2>/dev/null || echo 0) -ge 2 ]] && break; sleep 0.05; done
[[ $(grep -c '"outcome":"upgraded"' "$run/session.jsonl") == 2 ]] ||
    { cat "$run/session.jsonl"; fail "session end: the two runs were not recorded upgraded"; }
status=0
wineboot --end-session >"$run/session-wineboot-2.log" 2>&1 || status=$?
[[ $status == 0 ]] || fail "session end: an idle window kept the session (wineboot $status)"
for _ in $(seq 200); do kill -0 "$session_window" 2>/dev/null || break; sleep 0.05; done
kill -0 "$session_window" 2>/dev/null && fail "session end: the idle window did not end with the session"
wait "$session_window" 2>/dev/null || true
echo "session end: wine's end of session waited for two runs, which then finished and were recorded"

step "all Windows checks passed"
