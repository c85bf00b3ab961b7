#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The comparison for one clip: ffprobe for the duration, then ffmpeg for one frame at
# min(duration / 2, 1 s), scaled to fit 480 × 270 (never enlarged) and written as JPEG.
set -euo pipefail
clip=$1
ziel=$2
dauer=$(ffprobe -v error -show_entries format=duration -of default=noprint_wrappers=1:nokey=1 "$clip")
zeit=$(awk -v d="$dauer" 'BEGIN { t = d / 2; if (t > 1) t = 1; printf "%.3f", t }')
ffmpeg -v error -nostdin -y -ss "$zeit" -i "$clip" -frames:v 1 \
    -vf "scale='min(480,iw)':'min(270,ih)':force_original_aspect_ratio=decrease" \
    -q:v 4 "$ziel/$(basename "$clip").jpg"
