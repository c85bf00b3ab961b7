#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# How long the drive listing takes and how much memory it needs, next to lsblk alone:
# on this machine's real disks, with test images, and with a fake lsblk printing 20 000 disks (~5 MB).
# Usage: bench/laufwerke/laufwerke.sh [build folder, default build/release]
set -euo pipefail
cd "$(dirname "$0")/../.."
kadrello="$(realpath "${1:-build/release}")/bin/kadrello"
[[ -x "$kadrello" ]] || { echo "kein Programm unter $kadrello" >&2; exit 1; }

arbeit=$(mktemp -d)
trap 'rm -rf "$arbeit"' EXIT
spalten=NAME,PATH,SIZE,TYPE,RM,HOTPLUG,TRAN,SUBSYSTEMS,MODEL,LABEL,FSTYPE,MOUNTPOINTS,PKNAME

truncate -s 4G "$arbeit/karte eins.img"
truncate -s 1G "$arbeit/karte zwei.img"

# A fake lsblk in a PATH of its own, printing many USB disks with partitions.
mkdir "$arbeit/pfad"
python3 - "$arbeit/viele.json" <<'PY'
import json, sys
geraete = [{"name": f"sd{i}", "path": f"/dev/sd{i}", "size": 64000000000, "type": "disk", "rm": True,
            "hotplug": True, "tran": "usb", "subsystems": "block:scsi:usb:pci", "model": "Card Reader",
            "label": None, "fstype": None, "mountpoints": [None], "pkname": None,
            "children": [{"name": f"sd{i}1", "path": f"/dev/sd{i}1", "size": 63999000000, "type": "part",
                          "label": f"KARTE{i}", "fstype": "exfat", "mountpoints": [None], "pkname": f"sd{i}"}]}
           for i in range(20000)]
json.dump({"blockdevices": geraete}, open(sys.argv[1], "w"), indent=3)
PY
printf '#!/bin/sh\nexec /bin/cat %q\n' "$arbeit/viele.json" > "$arbeit/pfad/lsblk"
chmod +x "$arbeit/pfad/lsblk"
echo "Ausgabe des falschen lsblk: $(du -h "$arbeit/viele.json" | cut -f1)"

hyperfine --warmup 3 --runs 30 -N \
    -n "lsblk allein" "lsblk -J -b -o $spalten" \
    -n "kadrello --laufwerke (echte Laufwerke)" "$kadrello --laufwerke"
hyperfine --warmup 3 --runs 30 -N \
    -n "kadrello --laufwerke (2 Testabbilder)" \
    "env KADRELLO_TESTABBILD=$arbeit/karte\ eins.img:$arbeit/karte\ zwei.img $kadrello --laufwerke"
hyperfine --warmup 1 --runs 10 -N \
    -n "cat der 20000 Laufwerke" "/bin/cat $arbeit/viele.json" \
    -n "kadrello --laufwerke (20000 Laufwerke)" "env PATH=$arbeit/pfad $kadrello --laufwerke"

echo
echo "Spitzenspeicher (maximum resident set size):"
for fall in echt viele; do
    if [[ $fall == echt ]]; then
        /usr/bin/time -f "  kadrello --laufwerke, echte Laufwerke: %M KB, %e s" "$kadrello" --laufwerke >/dev/null
    else
        PATH="$arbeit/pfad" /usr/bin/time -f "  kadrello --laufwerke, 20000 Laufwerke: %M KB, %e s" \
            "$kadrello" --laufwerke >/dev/null
    fi
done
/usr/bin/time -f "  lsblk allein: %M KB, %e s" lsblk -J -b -o "$spalten" >/dev/null
