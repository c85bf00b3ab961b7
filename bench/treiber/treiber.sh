#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# What the driver costs on top of PhotoRec: wall time of a whole search on the same card image, bare PhotoRec
# beside kadrello-treiber (image mode), and how long a stop takes from .stopp to .fertig on a large card.
# Usage: bench/treiber/treiber.sh [image size, default 2G] [runs, default 5] [build folder, default build/release]
# Builds nothing: the build folder must hold libexec/kadrello/kadrello-treiber.
set -eu
quellen=$(cd -- "$(dirname -- "${BASH_SOURCE[0]}")/../.." && pwd)
groesse=${1:-2G}
laeufe=${2:-5}
treiber=$(realpath -- "${3:-$quellen/build/release}")/libexec/kadrello/kadrello-treiber
[[ -x $treiber ]] || { echo "Nicht gebaut: $treiber" >&2; exit 1; }
export MTOOLS_SKIP_CHECK=1
tmp=$(mktemp -d /tmp/kadrello-bench.XXXXXX)
trap 'rm -rf -- "$tmp"' EXIT
cd -- "$tmp"

# A card as a camera leaves it: three clips written, then deleted.
for n in 1 2 3; do
    ffmpeg -hide_banner -loglevel error -f lavfi -t 2 -i testsrc2=size=320x180:rate=25 \
        -c:v libx264 -preset ultrafast -pix_fmt yuv420p "clip$n.mp4"
done
truncate -s "$groesse" karte.img
/usr/sbin/mkfs.vfat -F 32 -S 512 -s 32 karte.img >/dev/null
mmd -i karte.img ::DCIM
for n in 1 2 3; do mcopy -i karte.img "clip$n.mp4" "::DCIM/MVI_000$n.MP4"; done
for n in 1 2 3; do mdel -i karte.img "::DCIM/MVI_000$n.MP4"; done
cat karte.img >/dev/null

befehle=partition_none,blocksize,512,fileopt,everything,disable,mov,enable,m2ts,enable,riff,enable,mkv,enable,mpg,enable,asf,enable,flv,enable,dv,enable,search
echo "== A whole search over a $groesse card image ($(nproc) cores)"
hyperfine --runs "$laeufe" --style basic --prepare 'rm -rf arbeit && mkdir arbeit' \
    -n 'photorec allein' "cd arbeit && photorec /log /d \"\$PWD/fund\" /cmd ../karte.img $befehle </dev/null >/dev/null 2>&1" \
    -n 'kadrello-treiber' "'$treiber' /usr/bin/photorec karte.img arbeit"

echo
echo "== CPU time and memory of one whole search through the driver"
rm -rf arbeit && mkdir arbeit
/usr/bin/time -f 'kadrello-treiber: %e s wall, %U s user, %S s system, %M KB max RSS' \
    "$treiber" /usr/bin/photorec karte.img arbeit

echo
echo "== From .stopp to .fertig on a 64G card"
rm -f gross.img && truncate -s 64G gross.img
/usr/sbin/mkfs.vfat -F 32 -S 512 -s 64 gross.img >/dev/null
for n in 1 2 3; do
    rm -rf arbeit && mkdir arbeit
    "$treiber" /usr/bin/photorec gross.img arbeit &
    until grep -qs 'Estimated time' arbeit/.fortschritt; do sleep 0.05; done
    start=$EPOCHREALTIME
    : >arbeit/.stopp
    until [[ -e arbeit/.fertig ]]; do sleep 0.01; done
    ende=$EPOCHREALTIME
    wait
    ms=$(((${ende//[.,]/} - ${start//[.,]/}) / 1000))
    printf 'Lauf %d: %d ms, .fertig = %s\n' "$n" "$ms" "$(cat arbeit/.fertig)"
done
