#!/usr/bin/env bash
# Cross-builds the Windows programs (scripts/build-windows.sh) and checks them under wine:
#   1. the unit tests as .exe (ctest, wine as the emulator, offscreen platform);
#   2. waypatch-cli.exe against the Linux simulator on a pseudo-terminal mapped to COM1: a whole
#      upgrade with the device's images compared byte for byte, refusal to the end, no device, a
#      hang-up mid-transfer, a GBK version text, and the exit right after the finish frame
#      (test_serial_exit.exe, several times: it crashed in some runs only);
#   3. the portable zip unpacked into a clean wine prefix: --version and one upgrade from there;
#   4. the window from the zip under Xvfb and openbox: it starts, the About item of its system
#      menu opens the About box (tst_systemmenu.exe checks the item from inside, and
#      waypatch-window-check.exe chooses it from outside), a picture is taken.
#
#   scripts/test-windows.sh [--screenshot]   --screenshot also writes docs/screenshots/windows.png
#
# Test aids that stay here: a preload library answering the modem-line requests on pseudo-
# terminals (tests/wine/modemlines.c), and the Qt build's WaitCommEvent patch.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
screenshot=""
[[ "${1:-}" == "--screenshot" ]] && screenshot=$root/docs/screenshots/windows.png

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

# --- The wine prefixes ---------------------------------------------------------------------------------
step "wine prefix"
export WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" # no Mono or Gecko prompts
export WINEPREFIX=$build/wineprefix
rm -rf "$WINEPREFIX" "$build/wineprefix-clean"
wineboot -i >"$run/wineboot.log" 2>&1 || { cat "$run/wineboot.log"; fail "wineboot"; }
wineserver -w
# A copy of the new prefix, untouched by what follows, for the portable folder.
cp -a "$WINEPREFIX" "$build/wineprefix-clean"

# COM1 is whatever the simulator's link points to; COM2…COM20 lead nowhere, so a scan that finds
# no device ends quickly instead of probing the machine's own serial ports.
map_ports() { # PREFIX
    {
        printf 'Windows Registry Editor Version 5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\Software\\Wine\\Ports]\r\n'
        printf '"COM1"="%s"\r\n' "$run/com1"
        for n in $(seq 2 20); do printf '"COM%d"="%s"\r\n' "$n" "$run/absent/com$n"; done
    } >"$run/ports.reg"
    WINEPREFIX=$1 wine regedit /S 'Z:'"${run//\//\\}"'\ports.reg'
    WINEPREFIX=$1 wineserver -w
    # The devices are made from the table when wine starts.
    WINEPREFIX=$1 wine cmd /c exit >/dev/null 2>&1
    WINEPREFIX=$1 wineserver -w
}
map_ports "$WINEPREFIX"
map_ports "$build/wineprefix-clean"
[[ "$(readlink "$WINEPREFIX/dosdevices/com1")" == "$run/com1" ]] || fail "COM1 is not mapped"

export WINEPATH="$qt/bin;/usr/lib/gcc/x86_64-w64-mingw32/12-posix;/usr/x86_64-w64-mingw32/lib"
# wine passes no QT_ variable on to Windows programs; WINEQT_… arrives as QT_…. The offscreen
# platform of Qt for Windows looks for fonts only in its own folder: give it the Chinese font the
# window tests measure with. QtTest writes to the debugger unless told to use standard error.
export WINEQT_QPA_PLATFORM=offscreen WINEQT_QPA_FONTDIR=Z:/usr/share/fonts/truetype/wqy
export WINEQT_FORCE_STDERR_LOGGING=1

# --- 1. Unit tests -------------------------------------------------------------------------------------
step "unit tests under wine"
# Qt's Chinese texts beside the test programs, where the portable folder carries them.
mkdir -p "$out/translations"
cp /usr/share/qt6/translations/qtbase_zh_CN.qm "$out/translations/"
ctest --test-dir "$out" --output-on-failure -j2

# --- 2. The headless command against the simulator ------------------------------------------------
# A package: version "V2版" (GBK), 1000 bytes of program data, 3000 of GPS data.
be32() { printf "$(printf '\\x%02x\\x%02x\\x%02x\\x%02x' $(($1 >> 24 & 255)) $(($1 >> 16 & 255)) $(($1 >> 8 & 255)) $(($1 & 255)))"; }
ff() { head -c "$1" /dev/zero | tr '\0' '\377'; }
head -c 1000 /dev/urandom >"$run/program.bin"
head -c 3000 /dev/urandom >"$run/gps.bin"
{
    printf 'V2\xb0\xe6'
    be32 20 && be32 1020 && be32 1000 && be32 3000
    cat "$run/program.bin" "$run/gps.bin"
} >"$run/package.dat"
# What the device must hold: each section padded with FF to whole blocks (64 and 256 bytes).
{ cat "$run/program.bin" && ff 24; } >"$run/program.expected"
{ cat "$run/gps.bin" && ff 72; } >"$run/gps.expected"

devsim_pid=""
start_devsim() { # ARGS…: a simulator behind COM1
    rm -f "$run/com1" "$run/device-program.bin" "$run/device-gps.bin"
    "$devsim" --link "$run/com1" --program-out "$run/device-program.bin" --gps-out "$run/device-gps.bin" \
        "$@" >"$run/devsim.log" 2>&1 &
    devsim_pid=$!
    for _ in $(seq 100); do [[ -L "$run/com1" ]] && return; sleep 0.05; done
    fail "the simulator made no terminal"
}
# Waits (at most 10 s) for a simulator started with --exit-after-finish to end by itself.
devsim_finished() {
    for _ in $(seq 200); do kill -0 "$devsim_pid" 2>/dev/null || break; sleep 0.05; done
    if kill -0 "$devsim_pid" 2>/dev/null; then
        stop_devsim
        return 1
    fi
    wait "$devsim_pid" || return 1
    devsim_pid=""
}
stop_devsim() {
    [[ -n "$devsim_pid" ]] || return 0
    kill "$devsim_pid" 2>/dev/null || true
    wait "$devsim_pid" 2>/dev/null || true
    devsim_pid=""
}
trap stop_devsim EXIT

# Runs PROGRAM ARGS… under wine with the preload library; leaves the log in $run/NAME.log and the
# exit status in $status. A crash (wine reports it and still exits 0) counts as a failure.
status=0
wine_run() { # NAME PROGRAM ARGS…
    local name=$1
    shift
    status=0
    local aid=$preload
    [[ -n "${WITHOUT_TEST_AID:-}" ]] && aid=""
    LD_PRELOAD=$aid timeout 120 wine "$@" >"$run/$name.raw" 2>&1 || status=$?
    clean_log "$run/$name.raw" >"$run/$name.log"
    if grep -q "Unhandled exception" "$run/$name.log"; then
        cat "$run/$name.log"
        fail "$name: crashed"
    fi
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

step "upgrade under wine"
for n in 1 2 3; do
    start_devsim --exit-after-finish
    wine_run "upgrade-$n" "$out/waypatch-cli.exe" upgrade "$package"
    expect_status "upgrade-$n" 0
    devsim_finished || fail "upgrade-$n: the simulator did not see the finish frame"
    expect_line "upgrade-$n" "恭喜你，升级成功了!"
    expect_line "upgrade-$n" "升级成功"
    cmp "$run/program.expected" "$run/device-program.bin" || fail "upgrade-$n: program data differs"
    cmp "$run/gps.expected" "$run/device-gps.bin" || fail "upgrade-$n: GPS data differs"
done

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
expect_line no-device "对不起，设备无法连线，请检查!"

step "hang-up mid-transfer"
start_devsim --hangup-at gps:1
wine_run hangup "$out/waypatch-cli.exe" upgrade "$package"
stop_devsim
expect_status hangup 1
expect_line hangup "对不起，设备没有响应，请重新升级！"

step "a port whose modem lines cannot be set (no test aid)"
# The product must not need the preload library: without it wine's pty refuses DTR/RTS, which
# is no lost line.
start_devsim --exit-after-finish
WITHOUT_TEST_AID=1 wine_run no-modem-lines "$out/waypatch-cli.exe" upgrade "$package"
expect_status no-modem-lines 0
devsim_finished || fail "no-modem-lines: the simulator did not see the finish frame"
cmp "$run/program.expected" "$run/device-program.bin" || fail "no-modem-lines: program data differs"

step "GBK version text"
wine_run info "$out/waypatch-cli.exe" info "$package"
expect_status info 0
expect_line info "version: V2版 (56 32 b0 e6)"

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
wine_run version "$portable/waypatch-cli.exe" --version
expect_status version 0
expect_line version "waypatch-cli 1.0.0.1"
start_devsim --exit-after-finish
wine_run portable-upgrade "$portable/waypatch-cli.exe" upgrade "$package"
expect_status portable-upgrade 0
devsim_finished || fail "portable upgrade: the simulator did not see the finish frame"
expect_line portable-upgrade "升级成功"
cmp "$run/program.expected" "$run/device-program.bin" || fail "portable upgrade: program data differs"
cmp "$run/gps.expected" "$run/device-gps.bin" || fail "portable upgrade: GPS data differs"

# --- 4. The window -------------------------------------------------------------------------------------
step "the window under Xvfb"
exec 3>"$run/display"
Xvfb -displayfd 3 -screen 0 1024x768x24 -dpi 96 -nolisten tcp >"$run/xvfb.log" 2>&1 &
xvfb_pid=$!
exec 3>&-
for _ in $(seq 100); do [[ -s "$run/display" ]] && break; sleep 0.05; done
[[ -s "$run/display" ]] || fail "Xvfb did not start"
export DISPLAY=:$(cat "$run/display")
openbox >/dev/null 2>&1 &
wm_pid=$!
trap 'stop_devsim; kill $wm_pid $xvfb_pid 2>/dev/null || true' EXIT
sleep 1

# From inside, on the development prefix: the item, its place and its command.
WINEPREFIX=$build/wineprefix WINEPATH="$qt/bin;/usr/lib/gcc/x86_64-w64-mingw32/12-posix;/usr/x86_64-w64-mingw32/lib" \
    wine_run systemmenu "$out/tst_systemmenu.exe"
expect_status systemmenu 0
grep -q '^Totals: [1-9][0-9]* passed, 0 failed, 0 skipped' "$run/systemmenu.log" ||
    { cat "$run/systemmenu.log"; fail "tst_systemmenu"; }

# From outside, the program of the portable folder.
LD_PRELOAD=$preload wine "$portable/waypatch.exe" >"$run/window.raw" 2>&1 &
window_pid=$!
cp "$out/waypatch-window-check.exe" "$portable/"
wine_run window-check "$portable/waypatch-window-check.exe" "Z:$run/windows.png"
rm "$portable/waypatch-window-check.exe"
expect_status window-check 0
window_status=0
wait "$window_pid" || window_status=$?
clean_log "$run/window.raw" >"$run/window.log"
grep -q "Unhandled exception" "$run/window.log" && fail "waypatch.exe crashed"
[[ "$window_status" == 0 ]] || fail "waypatch.exe ended with status $window_status"
cat "$run/window-check.log"
[[ "$(head -c 8 "$run/windows.png" | od -An -tx1 | tr -d ' \n')" == 89504e470d0a1a0a ]] || fail "no PNG picture"
[[ -n "$screenshot" ]] && cp "$run/windows.png" "$screenshot"

step "all Windows checks passed"
