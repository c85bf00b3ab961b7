#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Repairing MP4/MOV clips whose index is lost: a corpus of camera-like clips made with ffmpeg, each
# damaged the ways PhotoRec hands them over, repaired with a healthy clip of the same set-up. Prints per
# clip and damage kind: pictures back / present before the damage (decoded pictures compared with the
# original's framemd5, in display order), sound frames likewise, seconds per GB, peak memory; then the
# 4 GB clip and the wrong references.
#
#   bench/fund/reparatur.sh [build folder, default build/release] [--klein | --gross] [clip name regex]
#
# --klein leaves the 4 GB clip out, --gross runs only that; the regex picks clips of the corpus.
# Builds nothing: the build folder must hold bin/kadrello_bench_reparatur. The corpus is made once and
# cached in /tmp/kadrello-bench-reparatur (several GB with the 4 GB clip; --klein leaves that out).
set -euo pipefail
bau=$(realpath "${1:-build/release}")
klein=0
nurGross=0
[[ ${2:-} == --klein ]] && klein=1
[[ ${2:-} == --gross ]] && nurGross=1
auswahl=${3:-.}
programm="$bau/bin/kadrello_bench_reparatur"
[[ -x $programm ]] || { echo "Nicht gebaut: $programm" >&2; exit 1; }
basis=/tmp/kadrello-bench-reparatur
korpus=$basis/korpus
zwischen=$basis/lauf-$$ # scratch of this run
mkdir -p "$korpus" "$zwischen"
export KORPUS=$korpus
trap 'rm -rf "$zwischen"' EXIT
export LC_ALL=C

# name | size | seconds | video options | sound options | container
aufbauten=(
    "h264-1080-g15-bf0|1920x1080|20|-c:v libx264 -preset ultrafast -g 15 -bf 0|-c:a aac -b:a 128k -ac 2|mp4"
    "h264-1080-g30-bf2|1920x1080|8|-c:v libx264 -preset veryfast -g 30 -bf 2|-c:a aac -b:a 128k -ac 2|mp4"
    "h264-1080-4slices|1920x1080|8|-c:v libx264 -preset veryfast -g 15 -bf 2 -slices 4|-c:a aac -b:a 128k -ac 2|mp4"
    "h264-1080-pcm|1920x1080|8|-c:v libx264 -preset veryfast -g 30 -bf 2|-c:a pcm_s16le -ac 2|mov"
    "h264-4k-g15-bf2|3840x2160|4|-c:v libx264 -preset ultrafast -g 15 -bf 2 -b:v 60M|-c:a aac -b:a 128k -ac 2|mp4"
    "hevc-1080-g30|1920x1080|6|-c:v libx265 -preset ultrafast -x265-params log-level=error:keyint=30 -tag:v hvc1|-c:a aac -b:a 128k -ac 2|mp4"
    "hevc-4k-g15|3840x2160|2|-c:v libx265 -preset ultrafast -x265-params log-level=error:keyint=15 -tag:v hvc1|-c:a aac -b:a 128k -ac 2|mp4"
)

erzeuge() { # ziel groesse sekunden farbton video ton
    local ziel=$1 groesse=$2 sekunden=$3 farbton=$4
    [[ -s $ziel ]] && return
    # Noise keeps the bit rate camera-like; the tint tells clips apart.
    ffmpeg -v error -nostdin -y -f lavfi -i "testsrc2=size=$groesse:rate=30,hue=h=$farbton,noise=alls=12:allf=t" \
        -f lavfi -i "sine=frequency=$((300 + farbton)):sample_rate=48000" -t "$sekunden" -pix_fmt yuv420p \
        $5 $6 -metadata creation_time=2024-05-11T09:41:27Z "$ziel.tmp.${ziel##*.}"
    mv "$ziel.tmp.${ziel##*.}" "$ziel"
}

messe() { # kaputt ausgabe [--roh roh] referenz -> "status wall-s user-s sys-s peak-KB"
    /usr/bin/time -o "$zwischen/zeit" -f "%e %U %S %M" "$programm" repariere "$@" > "$zwischen/letzte" 2>/dev/null || true
    echo "$(cut -d' ' -f1 "$zwischen/letzte") $(tail -1 "$zwischen/zeit")"
}

vergleiche() { # original repariert schnitt pcm [bis] -> "v_back v_present v_foreign a_back a_present"
    python3 - "$@" <<'PY'
import hashlib, os, pickle, subprocess, sys
orig, rep, cut, pcm = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4] == "1"
# With a stretch [cut, until) lost in the middle, the pictures from the first key frame behind it count too.
until = int(sys.argv[5]) if len(sys.argv) > 5 else 0
def cached(name, make):
    # The original's hashes are made once per clip, kept in the corpus folder.
    path = os.path.join(os.environ["KORPUS"], os.path.basename(orig) + "." + name + ".hashes")
    if os.path.exists(path):
        return pickle.load(open(path, "rb"))
    value = make()
    pickle.dump(value, open(path, "wb"))
    return value
def run(*a):
    return subprocess.run(a, capture_output=True).stdout
def md5(p, sel):
    args = ["ffmpeg", "-v", "error", "-i", p, "-map", "0:" + sel] + (["-c", "copy"] if sel == "a" else []) + ["-f", "framemd5", "-"]
    return [l.split(b",")[5].strip() for l in run(*args).splitlines() if l and not l.startswith(b"#")]
def pcm_blocks(p):
    raw = run("ffmpeg", "-v", "error", "-i", p, "-map", "0:a", "-f", "s16le", "-")
    return [hashlib.md5(raw[i:i + 4096]).digest() for i in range(0, len(raw) - 4095, 4096)]
def present(sel, bytes_=False):
    n = 0
    again = False
    for l in run("ffprobe", "-v", "error", "-select_streams", sel, "-show_entries", "packet=pos,size,flags", "-of", "csv=p=0", orig).splitlines():
        f = l.split(b",")
        if len(f) < 3:
            continue
        if int(f[0]) + int(f[1]) <= cut:
            n += int(f[0]) if bytes_ else 1
        elif until and int(f[1]) >= until and (again or sel != "v" or f[2].startswith(b"K")):
            again = True
            n += int(f[0]) if bytes_ else 1
    return n
def back(r, o):
    j = hit = 0
    for m in r:
        k = j
        while k < len(o) and o[k] != m: k += 1
        if k < len(o): hit += 1; j = k + 1
    return hit
vo, vr = cached("v", lambda: md5(orig, "v")), md5(rep, "v")
if pcm:
    ao, ar, ap = cached("a", lambda: pcm_blocks(orig)), pcm_blocks(rep), present("a", True) // 4096
else:
    ao, ar, ap = cached("a", lambda: md5(orig, "a")), md5(rep, "a"), present("a")
print(back(vr, vo), present("v"), len(vr) - back(vr, vo), back(ar, ao), ap)
PY
}

beschaedige() { # original art ziel -> prints "schnitt [roh]"
    python3 - "$@" <<'PY'
import os, sys
orig, art, ziel = sys.argv[1:4]
d = open(orig, "rb").read()
i = 0
while i + 8 <= len(d):
    s = int.from_bytes(d[i:i+4], "big"); t = d[i+4:i+8]
    if s == 1: s = int.from_bytes(d[i+8:i+16], "big")
    if t == b"mdat": ms, me = i, i + s
    i += s
rnd = lambda n: os.urandom(n)
if art.startswith("moov"):
    cut = len(d) * int(art[4:]) // 100
    open(ziel, "wb").write(d[:cut] + rnd(max(0, me - cut)))
    print(cut)
elif art == "fremd":
    cut = len(d) * 6 // 10
    # a JPEG-like foreign file behind the surviving part
    fremd = b"\xff\xd8\xff\xe0" + rnd(me - cut)
    open(ziel, "wb").write(d[:cut] + fremd[:me - cut])
    print(cut)
elif art == "luecke":
    # 4 MB of zeros at 60 % of the media data, the index lost: the surviving part ends there.
    cut = ms + (me - ms) * 6 // 10
    gap = 4 * 1024 * 1024
    open(ziel, "wb").write(d[:cut] + bytes(min(gap, me - cut)) + d[cut + gap:me])
    print(cut)
elif art == "luecke1m":
    # 1 MB of zeros at 40 % of the media data, the index intact: the repair goes on behind it.
    cut = ms + (me - ms) * 4 // 10
    gap = 1024 * 1024
    open(ziel, "wb").write(d[:cut] + bytes(gap) + d[cut + gap:])
    print(cut, "-", cut + gap)
elif art == "splice":
    # 1 MB of another camera's media data at 40 %, the index intact.
    cut = ms + (me - ms) * 4 // 10
    fremd = open(os.environ["FREMD"], "rb").read()
    j = 0
    while j + 8 <= len(fremd):
        s = int.from_bytes(fremd[j:j+4], "big")
        if fremd[j+4:j+8] == b"mdat": break
        j += s
    stueck = fremd[j + 8:j + s][:1024 * 1024]
    open(ziel, "wb").write(d[:cut] + stueck + d[cut + len(stueck):])
    print(cut, "-", cut + len(stueck))
elif art == "naechste":
    # Cut at 60 %, the next recording of the same camera in the following clusters: PhotoRec leaves out
    # the cluster with that one's header and carves on through its pictures.
    cut = len(d) * 6 // 10
    cluster = 32 * 1024
    ende = (cut // cluster + 1) * cluster
    open(ziel, "wb").write((d[:cut] + bytes(ende - cut) + d[cluster:])[:me])
    print(cut)
elif art == "abbruch":
    kopf = bytearray(d[:ms + 8]); kopf[ms:ms + 4] = b"\0\0\0\0"
    open(ziel, "wb").write(kopf)
    open(ziel + ".roh", "wb").write(bytes(kopf) + d[ms + 8:me] + rnd(8 * 1024 * 1024))
    print(me, ziel + ".roh")
PY
}

versatz() { # repariert -> seconds between the ends of the first video and the first sound stream
    ffprobe -v error -show_entries stream=codec_type,start_time,duration -of csv=p=0 "$1" | python3 -c '
import sys
ende = {}
for zeile in sys.stdin:
    f = zeile.strip().split(",")
    if len(f) >= 3 and f[0] not in ende and f[1] != "N/A" and f[2] != "N/A":
        ende[f[0]] = float(f[1]) + float(f[2])
print("%.3f" % abs(ende["video"] - ende["audio"]) if "video" in ende and "audio" in ende else "-")'
}

fall() { # name original referenz endung pcm art
    local name=$1 original=$2 referenz=$3 endung=$4 pcm=$5 art=$6
    local kaputt=$zwischen/kaputt.$endung schnitt roh bis
    read -r schnitt roh bis <<< "$(beschaedige "$original" "$art" "$kaputt")"
    [[ ${roh:-} == - ]] && roh=""
    local eingabe=("$kaputt" "$zwischen/repariert.$endung")
    [[ -n ${roh:-} ]] && eingabe+=(--roh "$roh")
    local quelle=${roh:-$kaputt}
    cat "$quelle" > /dev/null # from the page cache
    local ausgang uhr nutzer system speicher
    read -r ausgang uhr nutzer system speicher <<< "$(messe "${eingabe[@]}" "$referenz")"
    if [[ $ausgang != ausgang=repariert ]]; then
        printf '%-20s %-9s %s\n' "$name" "$art" "$ausgang"
        rm -f "${roh:-}"
        return
    fi
    local vz vv vf az av gb
    read -r vz vv vf az av <<< "$(vergleiche "$original" "$zwischen/repariert.$endung" "$schnitt" "$pcm" "${bis:-0}")"
    gb=$(python3 -c "import os;print(os.path.getsize('$quelle')/1e9)")
    printf '%-20s %-9s %6s / %-6s %6s / %-6s %6s %8s %9.1f %9.1f %6s MB\n' \
        "$name" "$art" "$vz" "$vv" "$az" "$av" "$vf" \
        "$(versatz "$zwischen/repariert.$endung")" \
        "$(python3 -c "print(($nutzer + $system) / $gb)")" "$(python3 -c "print($uhr / $gb)")" "$((speicher / 1024))"
    rm -f "$zwischen/repariert.$endung" "${roh:-}"
}

# s/GB: CPU seconds (user + system) per GB of the carved file, which a shared machine does not distort;
# the wall-clock figure beside it. Versatz: seconds between the ends of picture and sound.
printf '%-20s %-9s %15s %15s %6s %8s %9s %9s %9s\n' Clip Schaden "Bilder" "Ton" "fremd" "Versatz" "CPU s/GB" \
    "Uhr s/GB" "Speicher"
for eintrag in "${aufbauten[@]}"; do
    IFS='|' read -r name groesse sekunden video ton endung <<< "$eintrag"
    [[ $nurGross == 1 || ! $name =~ $auswahl ]] && continue
    original=$korpus/$name.$endung
    referenz=$korpus/$name-referenz.$endung
    erzeuge "$original" "$groesse" "$sekunden" 10 "$video" "$ton"
    erzeuge "$referenz" "$groesse" 2 90 "$video" "$ton"
    pcm=0; [[ $ton == *pcm* ]] && pcm=1
    for art in moov30 moov60 moov90 fremd luecke abbruch; do
        fall "$name" "$original" "$referenz" "$endung" "$pcm" "$art"
    done
done

# A real camera's clip (timecode and metadata tracks between pictures and sound), its own intact copy as
# the reference; the spliced data is another set-up's clip of the corpus.
gopro=$(realpath "$(dirname "$0")/../../tests/daten/kameras/gopro-max.mp4")
if [[ $nurGross == 0 && "gopro-max" =~ $auswahl && -s $gopro ]]; then
    export FREMD=$korpus/fremd-320.mp4
    [[ -s $FREMD ]] || ffmpeg -v error -nostdin -y -f lavfi -i "testsrc2=size=320x240:rate=25" \
        -f lavfi -i "sine=frequency=500:sample_rate=48000" -t 8 -pix_fmt yuv420p -c:v libx264 -preset ultrafast \
        -c:a aac "$FREMD"
    for art in moov30 moov60 moov90 abbruch luecke1m splice naechste; do
        fall gopro-max "$gopro" "$gopro" mp4 0 "$art"
    done
fi

[[ $nurGross == 0 ]] && echo "== Falsche Referenzen (erwartet: keine-referenz) =="
original=$korpus/h264-1080-g30-bf2.mp4
[[ -s $original ]] && beschaedige "$original" moov60 "$zwischen/kaputt.mp4" > /dev/null
for falsch in h264-1080-g15-bf0.mp4 h264-4k-g15-bf2-referenz.mp4 hevc-1080-g30-referenz.mp4; do
    [[ $nurGross == 1 || ! -s $korpus/$falsch ]] && continue
    printf '%-32s %s\n' "$falsch" "$(cut -d' ' -f1 <<< "$(messe "$zwischen/kaputt.mp4" "$zwischen/aus.mp4" "$korpus/$falsch")")"
done

if [[ $klein == 0 ]]; then
    echo "== Ein 4-GB-Clip, Index verloren bei 90 % =="
    gross=$korpus/gross-4gb.mp4
    if [[ ! -s $gross ]]; then
        # The first 1080p clip (about 90 Mb/s) copied end to end up to 4 GB.
        ffmpeg -v error -nostdin -y -stream_loop -1 -i "$korpus/h264-1080-g15-bf0.mp4" -c copy -fs 4000000000 "$gross"
    fi
    beschaedige "$gross" moov90 "$zwischen/kaputt.mp4" > /dev/null
    cat "$zwischen/kaputt.mp4" > /dev/null
    read -r ausgang uhr nutzer system speicher <<< \
        "$(messe "$zwischen/kaputt.mp4" "$zwischen/gross-repariert.mp4" "$korpus/h264-1080-g15-bf0-referenz.mp4")"
    gb=$(python3 -c "import os;print(os.path.getsize('$zwischen/kaputt.mp4')/1e9)")
    cat "$zwischen/letzte"
    printf 'Groesse %.2f GB: %.1f CPU-s/GB, %.1f s/GB Uhr (Ziel: hoechstens 15), hoechster Speicher %d MB (Ziel: unter 256)\n' \
        "$gb" "$(python3 -c "print(($nutzer + $system) / $gb)")" "$(python3 -c "print($uhr / $gb)")" "$((speicher / 1024))"
    rm -f "$zwischen/gross-repariert.mp4" "$zwischen/kaputt.mp4"
fi
