#!/usr/bin/env bash
# Evaluating 100 ten-second 1080p H.264 clips: Kadrello's in-process evaluation (Fund::werteAus on its
# worker pool) against ffprobe + ffmpeg per clip, both using every core. Prints both times, the ratio,
# the longest GUI-thread step and the memory each evaluated find keeps.
#
#   bench/fund/auswertung.sh [build folder, default build/release]
#
# Builds nothing: the build folder must hold bin/kadrello_bench_fund. The clips are made once and
# cached in /tmp/kadrello-bench-fund.
set -euo pipefail
quelle=$(cd "$(dirname "$0")" && pwd)
bau=$(realpath "${1:-build/release}")
programm="$bau/bin/kadrello_bench_fund"
[[ -x $programm ]] || { echo "Nicht gebaut: $programm" >&2; exit 1; }

anzahl=100
kerne=$(nproc)
zwischen=/tmp/kadrello-bench-fund
clips=$zwischen/clips
marke=$clips/.fertig-$anzahl-v1
export QT_QPA_PLATFORM=offscreen LC_ALL=C

if [[ ! -e $marke ]]; then
    echo "Erzeuge $anzahl Clips (10 s, 1920x1080, 30 fps, H.264 + AAC) in $clips ..."
    rm -rf "$clips" && mkdir -p "$clips"
    # Camera-like: a key frame every half second, a recording date, a sound track.
    seq -w 1 "$anzahl" | xargs -P "$kerne" -I{} ffmpeg -v error -nostdin -y \
        -f lavfi -i "testsrc2=size=1920x1080:rate=30:duration=10,hue=h={}*3.6" \
        -f lavfi -i "sine=frequency=440:sample_rate=48000:duration=10" \
        -c:v libx264 -preset ultrafast -g 15 -pix_fmt yuv420p -c:a aac -b:a 128k \
        -metadata creation_time=2024-05-11T09:41:27Z "$clips/clip-{}.mp4"
    touch "$marke"
fi
liste=("$clips"/clip-*.mp4)

ausgabe=$zwischen/werkzeuge
rm -rf "$ausgabe" && mkdir -p "$ausgabe"
cat "${liste[@]}" > /dev/null # both sides read from the page cache

echo "== Kadrello (eigener Prozess, Pool mit $kerne Threads) gegen ffprobe + ffmpeg ($kerne parallel) =="
hyperfine --warmup 1 --runs 3 --export-json "$zwischen/zeiten.json" \
    -n kadrello "$programm --still ${liste[*]}" \
    -n werkzeuge "printf '%s\n' ${liste[*]} | xargs -P $kerne -I@ $quelle/vorschau_mit_werkzeugen.sh @ $ausgabe"

python3 - "$zwischen/zeiten.json" <<'PY'
import json, sys
r = {e["command"]: e["mean"] for e in json.load(open(sys.argv[1]))["results"]}
print(f"Kadrello:  {r['kadrello']:.2f} s")
print(f"Werkzeuge: {r['werkzeuge']:.2f} s")
print(f"Verhaeltnis: {r['werkzeuge'] / r['kadrello']:.1f}x schneller (Ziel: mindestens 3x)")
PY

echo "== Kadrello im Einzelnen =="
/usr/bin/time -f "Hoechster Speicher des Prozesses: %M KB" "$programm" "${liste[@]}"
