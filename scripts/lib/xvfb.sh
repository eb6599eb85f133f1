# SPDX-License-Identifier: Apache-2.0
# Sourced by the scripts that show the Windows build's windows under wine.

# start_xvfb DIR
# Starts Xvfb on a display no one uses, a screen of 1366 x 768 at 96 dpi (as for the Linux pictures),
# and openbox on it so the windows get their title bars. Exports DISPLAY and sets xvfb_pid and
# wm_pid for the caller to stop. DIR keeps the display number and the server's log. Returns 1 when
# the server has not said its display within 5 s.
start_xvfb() {
    local dir=$1
    exec 3>"$dir/display"
    Xvfb -displayfd 3 -screen 0 1366x768x24 -dpi 96 -nolisten tcp >"$dir/xvfb.log" 2>&1 &
    xvfb_pid=$!
    exec 3>&-
    for _ in $(seq 100); do [[ -s "$dir/display" ]] && break; sleep 0.05; done
    [[ -s "$dir/display" ]] || return 1
    export DISPLAY=:$(cat "$dir/display")
    openbox >/dev/null 2>&1 &
    wm_pid=$!
    # openbox takes a moment to manage the screen; a window mapped before that has no title bar.
    sleep 1
}
