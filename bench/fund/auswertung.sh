#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Evaluating clips: Kadrello's evaluation (Fund::werteAus with its worker processes) against ffprobe +
# ffmpeg per clip, both using every core, on two corpora:
#   kamera:        100 ten-second 1080p H.264 clips, a key frame every half second (as cameras write)
#   schluesselbild: 99 three-second 1080p H.264 clips with B-frames and one key frame each
# Prints, per corpus and side by side: wall time, CPU seconds per clip (workers and tools included),
# the ratio, the CPU seconds per clip of the worker's evaluation without and with measuring how far
# the clip plays (target: at most +25 %), then the longest GUI-thread step and the memory each
# evaluated find keeps.
#
#   bench/fund/auswertung.sh [build folder, default build/release] [build folder of an older state]
#
# With a second build folder its kadrello_bench_fund is measured beside the first ("vorher").
# ANZAHL=n measures only the first n clips of each corpus, LAEUFE=n runs each side n times (default 3);
# the median run counts.
# Builds nothing: the build folder must hold bin/kadrello_bench_fund and bin/kadrello_bench_schaden. The clips are made once and
# cached in /tmp/kadrello-bench-fund.
set -euo pipefail
quelle=$(cd "$(dirname "$0")" && pwd)
bau=$(realpath "${1:-build/release}")
programm="$bau/bin/kadrello_bench_fund"
[[ -x $programm ]] || { echo "Nicht gebaut: $programm" >&2; exit 1; }
vorher=""
if [[ -n ${2:-} ]]; then
    vorher="$(realpath "$2")/bin/kadrello_bench_fund"
    [[ -x $vorher ]] || { echo "Nicht gebaut: $vorher" >&2; exit 1; }
fi

kerne=$(nproc)
laeufe=${LAEUFE:-3}
zwischen=/tmp/kadrello-bench-fund
export QT_QPA_PLATFORM=offscreen LC_ALL=C

# erzeuge <folder> <count> <seconds> <x264 options>
erzeuge() {
    local ordner=$1 anzahl=$2 sekunden=$3 optionen=$4
    local marke="$ordner/.fertig-$anzahl-v1"
    [[ -e $marke ]] && return
    echo "Erzeuge $anzahl Clips ($sekunden s, 1920x1080, 30 fps, H.264 $optionen + AAC) in $ordner ..."
    rm -rf "$ordner" && mkdir -p "$ordner"
    # shellcheck disable=SC2086 # the options are meant to split
    seq -w 1 "$anzahl" | xargs -P "$kerne" -I{} ffmpeg -v error -nostdin -y \
        -f lavfi -i "testsrc2=size=1920x1080:rate=30:duration=$sekunden,hue=h={}*3.6" \
        -f lavfi -i "sine=frequency=440:sample_rate=48000:duration=$sekunden" \
        -c:v libx264 $optionen -pix_fmt yuv420p -c:a aac -b:a 128k \
        -metadata creation_time=2024-05-11T09:41:27Z "$ordner/clip-{}.mp4"
    touch "$marke"
}
erzeuge "$zwischen/clips" 100 10 "-preset ultrafast -g 15"
erzeuge "$zwischen/schluesselbild" 99 3 "-preset veryfast -g 1000 -sc_threshold 0"

# cpu <file> <command...>: wall and CPU seconds (user + system, children included) of one run. A
# program that prints "Rechenzeit: <s>" counts its workers itself (bubblewrap hides them from time).
cpu() {
    local aus=$1
    shift
    /usr/bin/time -f '"wand": %e, "cpu": %U + %S' -o "$aus" "$@" > "$aus.ausgabe"
    local eigen
    eigen=$(sed -n 's/^Rechenzeit: \([0-9.]*\) s.*/\1/p' "$aus.ausgabe")
    if [[ -n $eigen ]]; then
        sed -i "s/\"cpu\": .*/\"cpu\": $eigen + 0/" "$aus"
    fi
}

messe() {
    local name=$1 ordner=$2
    local liste=("$ordner"/clip-*.mp4)
    liste=("${liste[@]:0:${ANZAHL:-${#liste[@]}}}")
    local ausgabe=$zwischen/werkzeuge
    rm -rf "$ausgabe" && mkdir -p "$ausgabe"
    cat "${liste[@]}" > /dev/null # every side reads from the page cache
    echo "== $name: ${#liste[@]} Clips, Kadrello gegen ffprobe + ffmpeg ($kerne parallel) =="
    "$programm" --still "${liste[0]}" > /dev/null # warm-up: libraries into the page cache
    for lauf in $(seq "$laeufe"); do
        cpu "$zwischen/$name-kadrello-$lauf" "$programm" --still "${liste[@]}"
        [[ -n $vorher ]] && cpu "$zwischen/$name-vorher-$lauf" "$vorher" --still "${liste[@]}"
        cpu "$zwischen/$name-werkzeuge-$lauf" bash -c \
            "printf '%s\n' \"\$@\" | xargs -P $kerne -I@ $quelle/vorschau_mit_werkzeugen.sh @ $ausgabe" _ "${liste[@]}"
    done
    python3 - "$zwischen" "$name" "${#liste[@]}" "$([[ -n $vorher ]] && echo 1 || echo 0)" "$laeufe" <<'PY'
import re, statistics, sys
ordner, name, anzahl, mitVorher, laeufe = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4] == "1", int(sys.argv[5])
def lies(seite):
    werte = []
    for lauf in range(1, laeufe + 1):
        text = open(f"{ordner}/{name}-{seite}-{lauf}").read()
        wand = float(re.search(r'"wand": ([0-9.]+)', text).group(1))
        cpu = sum(float(x) for x in re.search(r'"cpu": ([0-9.]+) \+ ([0-9.]+)', text).groups())
        werte.append((wand, cpu))
    return statistics.median(w for w, _ in werte), statistics.median(c for _, c in werte)
seiten = ["kadrello"] + (["vorher"] if mitVorher else []) + ["werkzeuge"]
ergebnis = {s: lies(s) for s in seiten}
print(f"{'':12} {'Wanduhr':>9} {'CPU/Clip':>10}")
for s in seiten:
    wand, cpu = ergebnis[s]
    print(f"{s:12} {wand:8.2f}s {cpu / anzahl:9.3f}s")
k, w = ergebnis["kadrello"], ergebnis["werkzeuge"]
print(f"Werkzeuge / Kadrello: {w[0] / k[0]:.1f}x Wanduhr, {w[1] / k[1]:.1f}x CPU")
if mitVorher:
    v = ergebnis["vorher"]
    print(f"Kadrello / vorher: {k[1] / v[1]:.2f} der CPU pro Clip")
PY
}

messe kamera "$zwischen/clips"
messe schluesselbild "$zwischen/schluesselbild"

# schaden <name> <folder>: the evaluation in one process, without and with the damage measurement.
schaden() {
    local liste=("$2"/clip-*.mp4)
    liste=("${liste[@]:0:${ANZAHL:-${#liste[@]}}}")
    echo "== $1: Schadensmessung, ${#liste[@]} Clips nacheinander in einem Prozess =="
    LAEUFE=$laeufe "$bau/bin/kadrello_bench_schaden" "${liste[@]}"
}
schaden kamera "$zwischen/clips"
schaden schluesselbild "$zwischen/schluesselbild"

echo "== Kadrello im Einzelnen (kamera) =="
kamera=("$zwischen"/clips/clip-*.mp4)
"$programm" "${kamera[@]:0:${ANZAHL:-${#kamera[@]}}}"
