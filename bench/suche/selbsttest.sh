#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# What a whole headless search costs on top of PhotoRec: the median wall time of `kadrello --selbsttest`
# beside the median of a bare PhotoRec run with the driver's options, on a small and on a large card image,
# side by side with an older build when one is given. Targets: on the 1 GiB card at most 0.5 s more than
# bare PhotoRec (what is left there is the cost of noticing the end, evaluating and saving); on the 64 GiB
# card at most 1.03 × bare PhotoRec.
#
# The bare run is PhotoRec alone, in a folder of its own, with no terminal and its screen output thrown away:
# the cheapest way it runs at all. Everything Kadrello adds is thus counted against Kadrello: the tmux pane the
# driver gives PhotoRec, the driver's polling, the watch timer, evaluating and saving the finds.
#
# Usage: bench/suche/selbsttest.sh [kadrello binary] [kadrello binary of an older state]
#   GROESSEN="1G 64G" (image sizes), LAEUFE=5 (rounds per size)
set -eu
quellen=$(cd -- "$(dirname -- "${BASH_SOURCE[0]}")/../.." && pwd)
kadrello=${1:-$quellen/build/release/bin/kadrello}
vorher=${2:-}
groessen=${GROESSEN:-1G 64G}
laeufe=${LAEUFE:-5}
for programm in "$kadrello" ${vorher:+"$vorher"}; do
    [[ -x $programm ]] || { printf 'Kein ausführbares kadrello: %s (erst bauen)\n' "$programm" >&2; exit 1; }
done
kadrello=$(realpath -- "$kadrello")
[[ -n $vorher ]] && vorher=$(realpath -- "$vorher")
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

befehle=partition_none,blocksize,512,fileopt,everything,disable,mov,enable,m2ts,enable,riff,enable,mkv,enable,mpg,enable,asf,enable,flv,enable,dv,enable,search
allein="cd allein && photorec /log /d \"\$PWD/fund\" /cmd ../karte.img $befehle </dev/null >/dev/null 2>&1"
# Each run starts with the image out of the page cache (only this file's pages are dropped), as a card is
# read from the device: reading dominates both commands alike, as it does on a real card.
vergiss='dd if=karte.img iflag=nocache count=0 status=none'

# karte <size>: the card image; below 4 GiB FAT32 needs smaller clusters.
karte() {
    local cluster=64
    (($(numfmt --from=iec "$1") < 4 * 1024 ** 3)) && cluster=8
    rm -f karte.img
    truncate -s "$1" karte.img
    /usr/sbin/mkfs.vfat -F 32 -S 512 -s "$cluster" karte.img >/dev/null
    mmd -i karte.img ::DCIM ::DCIM/100TEST ::PRIVATE
    mcopy -i karte.img a.mp4 ::DCIM/100TEST/MVI_0001.MP4
    mcopy -i karte.img b.mp4 ::DCIM/100TEST/MVI_0002.MP4
    mcopy -i karte.img c.mov ::DCIM/100TEST/MVI_0003.MOV
    mcopy -i karte.img e.mts ::PRIVATE/00000.MTS
    mcopy -i karte.img d.avi ::DCIM/100TEST/MVI_0004.AVI
    mdel -i karte.img ::DCIM/100TEST/MVI_0001.MP4 ::DCIM/100TEST/MVI_0003.MOV ::PRIVATE/00000.MTS ::DCIM/100TEST/MVI_0004.AVI
}

median() { grep -F -- "$1," zeiten.csv | cut -d, -f4 | sort -g | awk '{ t[NR] = $1 } END { print (NR % 2) ? t[(NR + 1) / 2] : (t[NR / 2] + t[NR / 2 + 1]) / 2 }'; }

for groesse in $groessen; do
    karte "$groesse"
    # In a virtual machine the very first touch of memory is many times slower than any later one, and that
    # would fall on whichever command came first.
    cat karte.img >/dev/null
    printf '\n== Ganze Suche auf einem %s-Kartenabbild (%s Kerne, %s Runden)\n' "$groesse" "$(nproc)" "$laeufe"
    : >zeiten.csv
    # On a shared machine the load drifts over minutes, so the commands take turns, one run each per round
    # and the order turned every round, rather than all runs of one and then all of the others.
    for ((runde = 1; runde <= laeufe; runde++)); do
        befehle_der_runde=(
            "-n|photorec allein|--prepare|rm -rf allein && mkdir allein && $vergiss|$allein"
            "-n|kadrello|--prepare|rm -rf ziel && $vergiss|'$kadrello' --selbsttest karte.img ziel >selbsttest.txt 2>&1")
        [[ -n $vorher ]] && befehle_der_runde+=(
            "-n|vorher|--prepare|rm -rf ziel-vorher && $vergiss|'$vorher' --selbsttest karte.img ziel-vorher >vorher.txt 2>&1")
        reihe=()
        for ((i = 0; i < ${#befehle_der_runde[@]}; i++)); do
            IFS='|' read -ra teile <<<"${befehle_der_runde[(i + runde) % ${#befehle_der_runde[@]}]}"
            reihe+=("${teile[@]}")
        done
        hyperfine --runs 1 --style none --export-csv runde.csv "${reihe[@]}" >/dev/null
        tail -n +2 runde.csv >>zeiten.csv
        awk -F, 'NR > 1 { printf "Runde %d  %-16s %8.2f s\n", r, $1, $4 }' r="$runde" runde.csv
    done

    for ausgabe in selbsttest.txt ${vorher:+vorher.txt}; do
        grep -qx 'Zustand: fertig' "$ausgabe" || echo "WARNUNG: $ausgabe endete nicht \"fertig\"; die Messung taugt nicht."
    done
    printf 'Funde: photorec allein %s, kadrello %s\n' "$(find allein -path '*/fund.*' -type f ! -name report.xml | wc -l)" \
        "$(grep -c '^Fund: ' selbsttest.txt)"

    awk -v allein="$(median 'photorec allein')" -v kadrello="$(median kadrello)" \
        -v vorher="$([[ -n $vorher ]] && median vorher)" -v gross="$(($(numfmt --from=iec "$groesse") >= 4 * 1024 ** 3))" 'BEGIN {
        printf "%-22s %10s %10s %10s\n", "Median", "Wanduhr", "mehr", "Verhältnis"
        printf "%-22s %9.2fs\n", "photorec allein", allein
        if (vorher != "") printf "%-22s %9.2fs %9.2fs %10.3f\n", "kadrello vorher", vorher, vorher - allein, vorher / allein
        printf "%-22s %9.2fs %9.2fs %10.3f\n", "kadrello", kadrello, kadrello - allein, kadrello / allein
        if (gross) { ok = kadrello / allein <= 1.03; printf "Ziel: Verhältnis höchstens 1,03 — %s\n", ok ? "erfüllt" : "verfehlt" }
        else { ok = kadrello - allein <= 0.5; printf "Ziel: höchstens 0,5 s mehr — %s\n", ok ? "erfüllt" : "verfehlt" }
    }'
done
