#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Draws the station's figures into docs/plots/ from the CSV files the runs write, so they can be
# drawn again after every run:
#   station-scaling.png   bench/station.csv (scripts/bench.sh): the slowest device against one
#                         alone, and the CPU of the station and of the simulators, by devices
#   soak-memory.png       bench/soak.csv (scripts/soak-station.sh): the station's resident memory
#                         and open files over the day
#   scripts/plot.sh [STATION_CSV [SOAK_CSV]]
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh plots >/dev/null
station=${1:-bench/station.csv}
soak=${2:-bench/soak.csv}
mkdir -p docs/plots

# The command's rows with sleeping simulators, and the window's, as columns gnuplot can read.
rows() { # FRONT
    awk -F, -v front="$1" 'NR > 1 && $1 == front && $3 == "--paced-sleep" {
        print $2, $8, $11 * 100, $12 * 100 }' "$station"
}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
rows command >"$tmp/command"
rows window >"$tmp/window"
gnuplot <<GNUPLOT
set terminal pngcairo size 900,420 font "WenQuanYi Micro Hei,10"
set output "docs/plots/station-scaling.png"
set multiplot layout 1,2
set logscale x 2
set xlabel "devices at once"
set grid
set key top left
set title "slowest device ÷ one device alone"
set yrange [0.9:1.3]
plot 1.15 title "target 1.15" with lines dashtype 2 lc rgb "#c62828", \
     "$tmp/command" using 1:2 title "command" with linespoints pt 7 lc rgb "#1565c0", \
     "$tmp/window" using 1:2 title "window" with linespoints pt 5 lc rgb "#2e7d32"
set title "CPU, % of one core (2 cores in all)"
set yrange [0:*]
plot "$tmp/command" using 1:3 title "station (command)" with linespoints pt 7 lc rgb "#1565c0", \
     "$tmp/window" using 1:3 title "station window" with linespoints pt 5 lc rgb "#2e7d32", \
     "$tmp/command" using 1:4 title "simulators (command rows)" with linespoints pt 9 lc rgb "#757575"
unset multiplot
GNUPLOT
echo "docs/plots/station-scaling.png"

if [[ -f "$soak" ]]; then
    gnuplot <<GNUPLOT
set terminal pngcairo size 900,380 font "WenQuanYi Micro Hei,10"
set output "docs/plots/soak-memory.png"
set datafile separator ","
set key autotitle columnhead top left
set grid
set xlabel "devices finished"
set ylabel "resident memory, MiB"
set y2label "open files"
set ytics nomirror
set y2tics
set title "the station through a day: memory and open files"
plot "$soak" using (column("devices_done")):(column("rss_kib") / 1024.0) title "resident memory" with lines lw 2 lc rgb "#1565c0", \
     "$soak" using (column("devices_done")):(column("fds")) axes x1y2 title "open files" with lines lc rgb "#757575"
GNUPLOT
    echo "docs/plots/soak-memory.png"
else
    echo "plot.sh: no $soak, no soak figure" >&2
fi
