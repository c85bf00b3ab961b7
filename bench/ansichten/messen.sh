#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Prints the window's figures: memory per find and paint time per screenful with 5,000 evaluated finds,
# the longest GUI stall while a fake driver delivers finds, and while drives are listed and a card unmounted.
#   bench/ansichten/messen.sh [build folder]   (default: build/release)
set -euo pipefail
wurzel=$(cd "$(dirname "$0")/../.." && pwd)
bau=${1:-$wurzel/build/release}
cmake --build "$bau" --target kadrello_bench_ansichten >/dev/null
programm=$bau/bench/ansichten/kadrello_bench_ansichten
[[ -x $programm ]] || programm=$bau/bin/kadrello_bench_ansichten

arbeit=$(mktemp -d)
trap 'rm -rf "$arbeit"' EXIT
# A clip with a busy picture, so its thumbnail (480x270) is a JPEG of realistic size; every frame a key
# frame, so that evaluating 5,000 of them takes minutes, not a quarter of an hour.
ffmpeg -loglevel error -f lavfi -i "mandelbrot=s=640x360:r=25" -t 1 -g 1 -c:v libx264 -preset ultrafast \
    -pix_fmt yuv420p -metadata creation_time=2024-05-11T09:41:27Z "$arbeit/clip.mp4"

export QT_QPA_PLATFORM=offscreen
echo "== 5000 finds in the result grid"
/usr/bin/time -f "peak rss                      %M KB" "$programm" speicher 5000 "$arbeit/clip.mp4"
echo "== a search delivering 600 finds"
"$programm" ruckeln 600 "$arbeit/clip.mp4"
echo "== reading the drive list 20 times, unmounting a card that takes 2 s"
"$programm" laufwerke 20 2000
