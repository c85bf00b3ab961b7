#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# What the user waits for after PhotoRec has ended: the time from the self-test's state line (the search is
# over) to its first find line (every find checked and every broken one repaired: from then on the window
# lets the user save), on a card of 20 clips of which two are broken, side by side with what the two repairs
# cost on their own (the same broken clips repaired by kadrello_bench_reparatur, one after the other).
# Target: the wait is the repairs' own time plus at most 1 s.
#
# Usage: bench/suche/nacharbeit.sh [build folder, default build/release]   LAEUFE=3 (rounds)
set -euo pipefail
bau=$(realpath "${1:-build/release}")
laeufe=${LAEUFE:-3}
kadrello=$bau/bin/kadrello
reparieren=$bau/bin/kadrello_bench_reparatur
for programm in "$kadrello" "$reparieren"; do
    [[ -x $programm ]] || { echo "Nicht gebaut: $programm" >&2; exit 1; }
done
export MTOOLS_SKIP_CHECK=1 LC_ALL=C
tmp=$(mktemp -d /tmp/kadrello-bench-nacharbeit.XXXXXX)
trap 'rm -rf -- "$tmp"' EXIT
cd -- "$tmp"

ff() { ffmpeg -hide_banner -loglevel error -y "$@"; }
# One camera: 1080p H.264 with AAC, as a phone or action camera writes it.
kamera() { # <seconds> <hue> <file>
    ff -f lavfi -t "$1" -i "testsrc2=size=1920x1080:rate=30,hue=h=$2" -f lavfi -t "$1" -i sine=frequency=440 \
        -c:v libx264 -preset veryfast -g 30 -bf 2 -b:v 12M -pix_fmt yuv420p -c:a aac -b:a 128k "$3"
}
for i in $(seq -w 1 18); do kamera 4 $((10#$i * 19)) "heil$i.mp4"; done
kamera 20 40 lang.mp4
kamera 10 200 ganz.mp4
# Cut at 60 %: the index at the end is lost.
head -c $(($(stat -c %s lang.mp4) * 60 / 100)) lang.mp4 >abgeschnitten.mp4
# Interrupted: the mdat size is 0 and no index follows; PhotoRec carves only up to the mdat header, the
# driver copies the rest as a raw file.
be32() { od -An -tu4 --endian=big -j "$2" -N4 "$1" | tr -d ' '; }
stelle=0
while [[ $(dd if=ganz.mp4 bs=1 skip=$((stelle + 4)) count=4 status=none) != mdat ]]; do
    stelle=$((stelle + $(be32 ganz.mp4 "$stelle")))
done
mdatEnde=$((stelle + $(be32 ganz.mp4 "$stelle")))
{ head -c "$stelle" ganz.mp4; printf '\0\0\0\0'; tail -c +$((stelle + 5)) ganz.mp4 | head -c $((mdatEnde - stelle - 4)); } >unterbrochen.mp4
head -c $((stelle + 8)) unterbrochen.mp4 >unterbrochen-stummel.mp4

truncate -s 1G karte.img
/usr/sbin/mkfs.vfat -F 32 -S 512 -s 8 karte.img >/dev/null
mmd -i karte.img ::DCIM ::DCIM/100CAM
n=0
for datei in heil*.mp4 abgeschnitten.mp4 unterbrochen.mp4; do
    n=$((n + 1))
    mcopy -i karte.img "$datei" "::DCIM/100CAM/CLIP$(printf %04d $n).MP4"
    mdel -i karte.img "::DCIM/100CAM/CLIP$(printf %04d $n).MP4"
done

# Seconds between the state line and the first find line of one self-test run.
warten() {
    rm -rf ziel
    local zustand="" fund=""
    while IFS= read -r zeile; do
        case $zeile in
        Zustand:*) zustand=$EPOCHREALTIME ;;
        Fund:*) [[ -n $fund ]] || fund=$EPOCHREALTIME ;;
        esac
    done < <("$kadrello" --selbsttest karte.img ziel)
    [[ -n $zustand && -n $fund ]] || { echo "Der Selbsttest lief nicht durch." >&2; exit 1; }
    awk -v a="$zustand" -v b="$fund" 'BEGIN { printf "%.3f\n", b - a }'
}

# CPU seconds (user + system) of one repair on its own, with a healthy clip of the camera as reference.
reparatur() { # <broken> [--roh <raw>]
    local kaputt=$1 zeit
    shift
    zeit=$( { TIMEFORMAT='%U %S'; time "$reparieren" repariere "$kaputt" aus.mp4 "$@" heil01.mp4 >/dev/null || true; } 2>&1)
    rm -f aus.mp4
    awk -v z="$zeit" 'BEGIN { split(z, t, " "); printf "%.3f\n", t[1] + t[2] }'
}

median() { sort -g | awk '{ werte[NR] = $1 } END { print werte[int((NR + 1) / 2)] }'; }

for ((runde = 1; runde <= laeufe; runde++)); do
    warten >>wartezeiten
    a=$(reparatur abgeschnitten.mp4)
    b=$(reparatur unterbrochen-stummel.mp4 --roh unterbrochen.mp4)
    awk -v a="$a" -v b="$b" 'BEGIN { printf "%.3f\n", a + b }' >>reparaturen
done
wart=$(median <wartezeiten)
rep=$(median <reparaturen)
printf '%-64s %8s\n' "Karte mit 20 Clips, davon 2 kaputt, $laeufe Runden (Median)" "Sekunden"
printf '%-64s %8.2f\n' "Warten vom Ende der Suche, bis alles geprüft und repariert ist" "$wart"
printf '%-64s %8.2f\n' "CPU-Zeit der beiden Reparaturen allein" "$rep"
printf '%-64s %8.2f   (Ziel: höchstens 1,00)\n' "Differenz" "$(awk -v a="$wart" -v b="$rep" 'BEGIN { print a - b }')"
