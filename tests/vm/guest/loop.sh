# SPDX-License-Identifier: Apache-2.0
# The guest's command loop. The host writes one command a line on the virtio console (hvc0); every
# answer line starts with "@@TAG " and a command ends with "@@TAG end rc=N". The upgrades run as
# "tester", an ordinary user in the dialout group, as a desktop user would.
#
#   ports TAG                      the serial devices in /sys/class/tty and their device nodes
#   wait TAG PATH present|absent S  waits up to S seconds for a device node (present: and for mdev
#                                  to have given it to dialout)
#   upgrade TAG PORTS DEVICE       waypatch-cli upgrade /pkg/v200.dat; PORTS "-" leaves
#                                  WAYPATCH_PORTS unset; DEVICE (e.g. ttyUSB0, "-" for none) has its
#                                  driver settings read before, every 50 ms during, and after the run
#   station TAG PORTS              waypatch-cli station /pkg/v200.dat --watch --json on PORTS (device
#                                  names joined by commas, e.g. ttyUSB0,ttyUSB1) with a record file,
#                                  until Ctrl-C. Each JSON event but progress is passed on as it
#                                  comes, "json UPTIME EVENT", with the guest's time of reading it
#   has TAG COMMAND                whether waypatch-cli knows COMMAND
#   dmesg TAG                      the kernel's USB and serial lines
stty -echo
# A Ctrl-C for the program in the foreground must not end the loop; a trap (not an ignore) is
# reset in the programs it starts.
trap ':' INT

PKG=/pkg/v200.dat

uptime_s() {
    read -r up _ </proc/uptime
    echo "$up"
}

say() {
    echo "@@$tag $*"
}

print_file() { # prefix file
    [ -f "$2" ] || return 0
    while IFS= read -r line || [ -n "$line" ]; do
        say "$1 $line"
    done <"$2"
}

as_tester() {
    su -s /bin/sh tester -c "$1"
}

cmd_ports() {
    for entry in /sys/class/tty/*; do
        [ -e "$entry/device" ] || continue
        name=${entry##*/}
        say "tty $name $(readlink -f "$entry/device")"
    done
    for node in /dev/ttyUSB* /dev/ttyS*; do
        [ -e "$node" ] && say "node $(ls -l "$node")"
    done
    return 0
}

cmd_wait() { # path present|absent seconds
    i=0
    while [ "$i" -lt $(($3 * 20)) ]; do
        if [ "$2" = present ]; then
            [ -c "$1" ] && [ "$(stat -c %G "$1")" = dialout ] && return 0
        else
            [ -e "$1" ] || return 0
        fi
        usleep 50000
        i=$((i + 1))
    done
    return 1
}

# One reading of a port's driver settings, "LATENCY/FLAG": the USB adapter's latency_timer ("-" for
# other ports) and whether setserial shows the low_latency flag.
reading() { # device name
    latency=-
    [ -r "/sys/bus/usb-serial/devices/$1/latency_timer" ] && latency=$(cat "/sys/bus/usb-serial/devices/$1/latency_timer")
    case " $(setserial -G "/dev/$1" 2>&1) " in
    *" low_latency "*) flag=low_latency ;;
    *) flag=normal ;;
    esac
    echo "$latency/$flag"
}

cmd_upgrade() { # ports sample
    env=""
    [ "$1" = - ] || env="export WAYPATCH_PORTS=$1; "
    if [ "$2" != - ]; then
        say "settings-before $(reading "$2")"
        (
            while [ ! -e "/tmp/$tag.done" ]; do
                reading "$2" >>"/tmp/$tag.readings"
                usleep 50000
            done
        ) &
        sampler=$!
    fi
    t0=$(uptime_s)
    # The checks read the window's own texts (升级成功, the boxes), which the command says in
    # 简体中文; the guest has no language of its own, so it would speak English.
    as_tester "${env}exec /usr/bin/waypatch-cli --lang zh_CN upgrade $PKG" >"/tmp/$tag.out" 2>"/tmp/$tag.err"
    rc=$?
    t1=$(uptime_s)
    : >"/tmp/$tag.done"
    say "exit rc=$rc start=$t0 end=$t1"
    if [ "$2" != - ]; then
        wait "$sampler"
        say "settings-during $(tr '\n' ' ' <"/tmp/$tag.readings")"
        say "settings-after $(reading "$2")"
    fi
    print_file out "/tmp/$tag.out"
    print_file err "/tmp/$tag.err"
    return 0
}

cmd_station() { # ports
    ports=""
    for name in $(echo "$1" | tr , ' '); do
        ports="$ports -p /dev/$name"
    done
    # The events go through a FIFO to a reader in the background (which, started by a shell without
    # job control, ignores the Ctrl-C meant for the station) and on to the host at once.
    fifo=/tmp/$tag.events
    mkfifo "$fifo"
    (
        while IFS= read -r line; do
            case "$line" in
            *'"event":"progress"'*) ;;
            *) say "json $(uptime_s) $line" ;;
            esac
        done <"$fifo"
    ) &
    reader=$!
    t0=$(uptime_s)
    as_tester "exec /usr/bin/waypatch-cli station $PKG --watch --json$ports --record /tmp/$tag.record" \
        >"$fifo" 2>"/tmp/$tag.err"
    rc=$?
    wait "$reader"
    say "exit rc=$rc start=$t0 end=$(uptime_s)"
    print_file err "/tmp/$tag.err"
    print_file record "/tmp/$tag.record"
    return 0
}

cmd_has() {
    # Without its arguments a known command stops at a usage error of its own.
    case "$(/usr/bin/waypatch-cli "$1" 2>&1)" in
    *"unknown command"*) return 1 ;;
    esac
    return 0
}

cmd_dmesg() {
    dmesg | grep -E 'usb|ftdi|ttyUSB|ttyS|serial' | while IFS= read -r line; do say "dmesg $line"; done
    return 0
}

echo "@@boot ready $(uname -r) $(uptime_s)"
while read -r cmd tag a b c; do
    case "$cmd" in
    ports) cmd_ports ;;
    wait) cmd_wait "$a" "$b" "$c" ;;
    upgrade) cmd_upgrade "$a" "$b" ;;
    station) cmd_station "$a" ;;
    has) cmd_has "$a" ;;
    dmesg) cmd_dmesg ;;
    "") continue ;;
    *)
        say "unknown command $cmd"
        false
        ;;
    esac
    say "end rc=$?"
done
