#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# The line under wine: the Windows build's command (waypatch-cli.exe upgrade) against a blocking
# Win32 floor cross-built with MinGW (bench/wine/line_floor.c), both under the same wine, both on
# COM1 mapped to the paced simulated device, in paired rounds. The time is taken at the device
# (waypatch-devsim --times: a section's first byte in to its last reply out), so both are measured
# alike. Also the floor waiting as Qt's serial port does (WaitCommEvent, then ReadFile): where the
# time goes; and reading with an overlapped ReadFile that ends on the first byte, with no line-event
# wait (the way link/WinSerialLine reads the port). And the Win32 floor against the Linux one (the
# same exchange from a native program).
#
#   scripts/bench-wine.sh [ROUNDS]      (default 4) into build-win/ (or $WIN_BUILD_DIR); writes
#                                       bench/wine.csv (or $WAYPATCH_WINE_CSV)
#
# WAYPATCH_WINE_BASELINE=FOLDER adds the waypatch-cli.exe of FOLDER (another build's build-win/waypatch,
# for instance the build before a change) to every round as host "baseline", side by side.
set -euo pipefail
cd "$(dirname "$0")/.."
rounds=${1:-4}
csv=${WAYPATCH_WINE_CSV:-bench/wine.csv}
scripts/build-windows.sh
build=$(cd "${WIN_BUILD_DIR:-build-win}" && pwd)
out=$build/waypatch
qt=${WAYPATCH_WINDOWS_QT:-$build/qt}
run=$build/wine-bench
rm -rf "$run"
mkdir -p "$run"

cmake -S . -B "$build/native" -G Ninja -DCMAKE_BUILD_TYPE=Release -DWAYPATCH_TESTS=OFF >/dev/null
cmake --build "$build/native" --target waypatch-devsim >/dev/null
devsim=$build/native/waypatch-devsim
preload=$run/libmodemlines.so
gcc -shared -fPIC -O2 -Wall -Wextra -Werror -o "$preload" tests/wine/modemlines.c -ldl
floor=$run/line_floor.exe
x86_64-w64-mingw32-gcc -O2 -Wall -Wextra -Werror -o "$floor" bench/wine/line_floor.c
nativefloor=$run/line_floor_native
# The same exchange from a Linux program: the Linux floor, on the same simulator.
cat >"$run/native.c" <<'EOF'
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <termios.h>
#include <unistd.h>
static int fd;
static unsigned char Sum(const unsigned char* b, int n) { unsigned s = 0; for (int i = 0; i < n; ++i) s += b[i]; return (unsigned char)(0u - s); }
static int Exchange(const unsigned char* f, int n, int r) {
    unsigned char reply[8]; int got = 0;
    if (write(fd, f, (size_t)n) != n) return 0;
    while (got < r) { ssize_t k = read(fd, reply + got, (size_t)(r - got)); if (k <= 0) return 0; got += (int)k; }
    return 1;
}
int main(int argc, char** argv) {
    fd = open(argv[1], O_RDWR | O_NOCTTY); if (fd < 0) return 1;
    struct termios t; tcgetattr(fd, &t); cfmakeraw(&t); tcsetattr(fd, TCSANOW, &t);
    unsigned char f[270] = {0x69, 0, 0, 0, 'V', '2', '0', '0'}; f[8] = Sum(f, 8);
    int ok = Exchange(f, 9, 5);
    for (int kind = 1; ok && kind <= 2; ++kind) {
        int payload = kind == 1 ? 64 : 256, blocks = atoi(argv[kind + 1]);
        for (int b = 0; ok && b < blocks; ++b) {
            f[0] = 0x69; f[1] = (unsigned char)kind; f[2] = (unsigned char)b; f[3] = (unsigned char)(b >> 8);
            memset(f + 4, 0x5A, (size_t)payload); f[4 + payload] = Sum(f, 4 + payload);
            ok = Exchange(f, 5 + payload, 1);
        }
    }
    return ok ? 0 : 1;
}
EOF
gcc -O2 -o "$nativefloor" "$run/native.c"

export WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
export WINEPREFIX=$run/prefix
wineboot -i >"$run/wineboot.log" 2>&1
wineserver -w
printf 'Windows Registry Editor Version 5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\Software\\Wine\\Ports]\r\n"COM1"="%s"\r\n' \
    "$run/com1" >"$run/ports.reg"
for n in $(seq 2 20); do printf '"COM%d"="%s"\r\n' "$n" "$run/absent/com$n" >>"$run/ports.reg"; done
wine regedit /S 'Z:'"${run//\//\\}"'\ports.reg'
wineserver -w
wine cmd /c exit >/dev/null 2>&1
wineserver -w
export WINEPATH="$build/qtserialport/bin;$qt/bin;/usr/lib/gcc/x86_64-w64-mingw32/12-posix;/usr/x86_64-w64-mingw32/lib;/usr/x86_64-w64-mingw32/bin"
# wine's own processes stay up between the runs, as on a PC where the program is started again.
wineserver -p

program_blocks=256
gps_blocks=64
# The package for the runs: as many blocks as the floor sends (the header as
# scripts/make-test-package.sh writes it: version, then program offset, GPS offset, program length
# and GPS length, big-endian).
python3 - "$run/bench.dat" "$program_blocks" "$gps_blocks" <<'EOF'
import struct, sys
p, g = int(sys.argv[2]) * 64, int(sys.argv[3]) * 256
body = bytes([0x5A]) * p + bytes([0xA5]) * g
open(sys.argv[1], 'wb').write(b'V200' + struct.pack('>IIII', 20, 20 + p, p, g) + body)
EOF

# One measurement: PROGRAM… against a fresh simulator on COM1; prints "program_s gps_s".
measure() {
    rm -f "$run/com1" "$run/times.txt"
    "$devsim" --paced --link "$run/com1" --times "$run/times.txt" >"$run/devsim.log" 2>&1 &
    local pid=$!
    for _ in $(seq 100); do [[ -L "$run/com1" ]] && break; sleep 0.05; done
    "$@" >"$run/last.log" 2>&1 || { cat "$run/last.log" >&2; kill "$pid"; wait "$pid" || true; return 1; }
    kill "$pid"
    wait "$pid" || true
    awk '{ printf "%s ", ($4 - $3) / 1e9 } END { print "" }' "$run/times.txt"
}
median() { sort -g | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

echo "round,host,program_s,gps_s" >"$csv"
for r in $(seq "$rounds"); do
    hosts="linux-floor win32-floor win32-commevent win32-firstbyte command"
    [[ -n ${WAYPATCH_WINE_BASELINE:-} ]] && hosts+=" baseline"
    for host in $hosts; do
        case $host in
        linux-floor) figures=$(measure "$nativefloor" "$run/com1" "$program_blocks" "$gps_blocks") ;;
        win32-floor) figures=$(measure env LD_PRELOAD="$preload" wine "$floor" COM1 blocking "$program_blocks" "$gps_blocks") ;;
        win32-commevent) figures=$(measure env LD_PRELOAD="$preload" wine "$floor" COM1 commevent "$program_blocks" "$gps_blocks") ;;
        win32-firstbyte) figures=$(measure env LD_PRELOAD="$preload" wine "$floor" COM1 firstbyte "$program_blocks" "$gps_blocks") ;;
        command) figures=$(measure env LD_PRELOAD="$preload" wine "$out/waypatch-cli.exe" upgrade "Z:$run/bench.dat" -p COM1) ;;
        baseline) figures=$(measure env LD_PRELOAD="$preload" wine "$WAYPATCH_WINE_BASELINE/waypatch-cli.exe" upgrade "Z:$run/bench.dat" -p COM1) ;;
        esac
        read -r p g <<<"$figures"
        echo "$r,$host,$p,$g" >>"$csv"
        echo "round $r $host: program $p s, GPS $g s"
    done
done
wineserver -k || true

ratio() { # HOST SECTION-COLUMN: the HOST's median ratio to the Win32 floor, round by round
    awk -F, -v host="$1" -v col="$2" 'NR > 1 { t[$1, $2] = $col } END {
        for (k in t) { split(k, p, SUBSEP); if (p[2] == host && t[p[1], "win32-floor"] > 0) print t[p[1], "win32-floor"] / t[k] } }' "$csv" | median
}
echo
missed=0
report_hosts="command win32-commevent win32-firstbyte linux-floor"
[[ -n ${WAYPATCH_WINE_BASELINE:-} ]] && report_hosts="command baseline ${report_hosts#command }"
for host in $report_hosts; do
    for section in program:3 gps:4; do
        value=$(ratio "$host" "${section#*:}")
        goal=""
        if [[ $host == command ]]; then
            if awk -v v="$value" 'BEGIN { exit !(v >= 0.98) }'; then goal=" (goal >= 0.98: met)"; else
                goal=" (goal >= 0.98: MISSED)"
                missed=1
            fi
        fi
        printf '%-16s %-8s %.4f of the Win32 floor%s\n' "$host" "${section%%:*}" "$value" "$goal"
        echo "median,$host-ratio-${section%%:*},$value," >>"$csv"
    done
done
echo "CSV: $csv"
exit "$missed"
