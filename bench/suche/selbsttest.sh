#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# What a whole headless search costs on top of PhotoRec: the median wall time of `kadrello --selbsttest`
# beside the median of a bare PhotoRec run with the driver's options, on the same large card image, side by
# side in one hyperfine session. Target: kadrello ≤ 1.10 × bare PhotoRec.
#
# The bare run is PhotoRec alone, in a folder of its own, with no terminal and its screen output thrown away:
# the cheapest way it runs at all. Everything Kadrello adds is thus counted against Kadrello: the tmux pane the
# driver gives PhotoRec, the driver's polling, the watch timer, evaluating and saving the finds.
#
# Usage: bench/suche/selbsttest.sh [kadrello binary] [image size, default 64G] [rounds, default 5]
set -eu
quellen=$(cd -- "$(dirname -- "${BASH_SOURCE[0]}")/../.." && pwd)
kadrello=${1:-$quellen/build/release/bin/kadrello}
groesse=${2:-64G}
laeufe=${3:-5}
[[ -x $kadrello ]] || { printf 'Kein ausführbares kadrello: %s (erst bauen)\n' "$kadrello" >&2; exit 1; }
kadrello=$(realpath -- "$kadrello")
export MTOOLS_SKIP_CHECK=1 TZ=${TZ:-Europe/Berlin}
tmp=$(mktemp -d /tmp/kadrello-bench-suche.XXXXXX)
trap 'rm -rf -- "$tmp"' EXIT
cd -- "$tmp"

# A card as a camera leaves it: clips of the common kinds written near its start, most of them deleted, and
# tens of GiB of empty space that PhotoRec still has to read.
ff() { ffmpeg -hide_banner -loglevel error -y "$@"; }
quelle=(-f lavfi -t 3 -i testsrc2=size=640x360:rate=25 -f lavfi -t 3 -i sine=frequency=440:sample_rate=48000)
ff "${quelle[@]}" -c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac -metadata creation_time=2024-05-11T09:41:27Z a.mp4
ff "${quelle[@]}" -c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac -metadata creation_time=2024-05-11T09:45:00Z b.mp4
ff "${quelle[@]}" -c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac c.mov
ff "${quelle[@]}" -c:v mpeg4 -c:a pcm_s16le d.avi
ff -f lavfi -t 5 -i testsrc2=size=1920x1080:rate=25 -f lavfi -t 5 -i sine=frequency=440:sample_rate=48000 \
    -c:v libx264 -preset ultrafast -b:v 8M -pix_fmt yuv420p -c:a ac3 -f mpegts -mpegts_m2ts_mode 1 e.mts
truncate -s "$groesse" karte.img
/usr/sbin/mkfs.vfat -F 32 -S 512 -s 64 karte.img >/dev/null
mmd -i karte.img ::DCIM ::DCIM/100TEST ::PRIVATE
mcopy -i karte.img a.mp4 ::DCIM/100TEST/MVI_0001.MP4
mcopy -i karte.img b.mp4 ::DCIM/100TEST/MVI_0002.MP4
mcopy -i karte.img c.mov ::DCIM/100TEST/MVI_0003.MOV
mcopy -i karte.img e.mts ::PRIVATE/00000.MTS
mcopy -i karte.img d.avi ::DCIM/100TEST/MVI_0004.AVI
mdel -i karte.img ::DCIM/100TEST/MVI_0001.MP4 ::DCIM/100TEST/MVI_0003.MOV ::PRIVATE/00000.MTS ::DCIM/100TEST/MVI_0004.AVI

befehle=partition_none,blocksize,512,fileopt,everything,disable,mov,enable,m2ts,enable,riff,enable,mkv,enable,mpg,enable,asf,enable,flv,enable,dv,enable,search
allein="cd allein && photorec /log /d \"\$PWD/fund\" /cmd ../karte.img $befehle </dev/null >/dev/null 2>&1"
selbsttest="'$kadrello' --selbsttest karte.img ziel >selbsttest.txt 2>&1"
# Each run starts with the image out of the page cache (only this file's pages are dropped), as a card is
# read from the device: reading dominates both commands alike, as it does on a real card. The image is read
# once beforehand: in a virtual machine the very first touch of memory is many times slower than any later
# one, and that would fall on whichever command came first.
vergiss='dd if=karte.img iflag=nocache count=0 status=none'
cat karte.img >/dev/null

# On a shared machine the load drifts over minutes, so the two commands take turns, one run each per round
# and the order swapped every round, rather than all runs of one and then all of the other.
printf '== Ganze Suche auf einem %s-Kartenabbild (%s Kerne, %s Runden)\n' "$groesse" "$(nproc)" "$laeufe"
: >zeiten.csv
for ((runde = 1; runde <= laeufe; runde++)); do
    a=(-n 'photorec allein' --prepare "rm -rf allein && mkdir allein && $vergiss" "$allein")
    k=(-n 'kadrello --selbsttest' --prepare "rm -rf ziel && $vergiss" "$selbsttest")
    if ((runde % 2)); then reihe=("${a[@]}" "${k[@]}"); else reihe=("${k[@]}" "${a[@]}"); fi
    hyperfine --runs 1 --style none --export-csv runde.csv "${reihe[@]}" >/dev/null
    tail -n +2 runde.csv >>zeiten.csv
    awk -F, 'NR > 1 { printf "Runde %d  %-22s %8.2f s\n", r, $1, $4 }' r="$runde" runde.csv
done

echo
echo '== Was der letzte Selbsttest ausgab (ohne Fortschritt)'
grep -v '^Fortschritt: ' selbsttest.txt || true
grep -qx 'Zustand: fertig' selbsttest.txt || echo 'WARNUNG: der Selbsttest endete nicht "fertig"; die Messung taugt nicht.'
printf 'photorec allein fand %s Dateien\n' "$(find allein -path '*/fund.*' -type f ! -name report.xml | wc -l)"

echo
median() { grep -F -- "$1," zeiten.csv | cut -d, -f4 | sort -g | awk '{ t[NR] = $1 } END { print (NR % 2) ? t[(NR + 1) / 2] : (t[NR / 2] + t[NR / 2 + 1]) / 2 }'; }
awk -v allein="$(median 'photorec allein')" -v kadrello="$(median 'kadrello --selbsttest')" 'BEGIN {
    q = kadrello / allein
    printf "Median photorec allein:        %8.2f s\n", allein
    printf "Median kadrello --selbsttest:  %8.2f s\n", kadrello
    printf "Verhältnis:                    %8.3f  (Ziel: höchstens 1,10 — %s)\n", q, q <= 1.10 ? "erfüllt" : "verfehlt"
    if (allein < 20) printf "WARNUNG: photorec allein unter 20 s; ein größeres Abbild wählen.\n"
}'
