#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The Debian package as a user gets it: built from this source tree, checked by lintian and the desktop
# tools, unpacked into a scratch root and run from there on a FAT32 card image with two deleted clips.
# Usage: paket.sh <source folder> <scratch folder>
set -euo pipefail
quellen=$1
arbeit=$2
rm -rf "$arbeit/wurzel" "$arbeit/karte" "$arbeit/ziel"
mkdir -p "$arbeit"

fehler=0
falsch() {
    echo "FEHLER: $*" >&2
    fehler=1
}

deb=$("$quellen/scripts/paket" "$arbeit")
[ -f "$deb" ] || { echo "kein Paket unter '$deb'" >&2; exit 1; }
echo "Paket: $deb ($(du -k "$deb" | cut -f1) KiB)"

echo "== lintian =="
if ! lintian --fail-on error,warning --tag-display-limit 0 "$deb"; then
    falsch "lintian meldet Fehler oder Warnungen"
fi

wurzel=$arbeit/wurzel
dpkg-deb -x "$deb" "$wurzel"
pruefe_datei() { # <test> <path in the package>
    test "$1" "$wurzel/$2" || falsch "im Paket fehlt $2 ($1)"
}
pruefe_datei -x usr/bin/kadrello
pruefe_datei -x usr/libexec/kadrello/kadrello-treiber
pruefe_datei -x usr/libexec/kadrello/kadrello-auswerter
pruefe_datei -f usr/share/applications/io.github.kadrello.Kadrello.desktop
pruefe_datei -f usr/share/metainfo/io.github.kadrello.Kadrello.metainfo.xml
pruefe_datei -f usr/share/icons/hicolor/scalable/apps/io.github.kadrello.Kadrello.svg
pruefe_datei -f usr/share/man/man1/kadrello.1.gz
pruefe_datei -f usr/share/man/de/man1/kadrello.1.gz
pruefe_datei -f usr/share/doc/kadrello/copyright
for kante in 48 128; do
    png=usr/share/icons/hicolor/${kante}x$kante/apps/io.github.kadrello.Kadrello.png
    pruefe_datei -f "$png"
    # Width and height stand big-endian in the PNG header's first chunk.
    masse=$(od -An -tu1 -j16 -N8 "$wurzel/$png" | awk '{ print $3 * 256 + $4 "x" $7 * 256 + $8 }')
    [ "$masse" = "${kante}x$kante" ] || falsch "$png ist $masse statt ${kante}x$kante Pixel groß"
done
# The root side ships with the package once the source tree has it.
if [ -d "$quellen/src/wurzel" ]; then
    pruefe_datei -x usr/libexec/kadrello/kadrello-karte
    # The package's own action: a build-tree install uses an id and a file of its own.
    aktion=usr/share/polkit-1/actions/io.github.kadrello.karte-durchsuchen.policy
    pruefe_datei -f "$aktion"
    grep -q 'id="io.github.kadrello.karte-durchsuchen"' "$wurzel/$aktion" || falsch "$aktion nennt die Aktion nicht"
    grep -q '>/usr/libexec/kadrello/kadrello-karte<' "$wurzel/$aktion" || falsch "$aktion nennt die Tür nicht"
fi
# The carver is Debian's own: nothing in the package points at it or copies it.
if [ -n "$(find "$wurzel" -name photorec)" ]; then
    falsch "das Paket bringt ein eigenes photorec mit: $(find "$wurzel" -name photorec)"
fi
if [ -n "$(find "$wurzel" -type l -lname '/*')" ]; then
    falsch "absolute Verweise im Paket: $(find "$wurzel" -type l -lname '/*')"
fi
grep -q '^Depends:.*testdisk' <(dpkg-deb -f "$deb") || falsch "Depends nennt testdisk nicht"

echo "== desktop-file-validate, appstreamcli =="
desktop-file-validate "$wurzel/usr/share/applications/io.github.kadrello.Kadrello.desktop" ||
    falsch "desktop-file-validate lehnt den Starter ab"
appstreamcli validate --no-net "$wurzel/usr/share/metainfo/io.github.kadrello.Kadrello.metainfo.xml" ||
    falsch "appstreamcli lehnt die Metadaten ab"

# From here on the unpacked program runs on a console, without a display, and must not reach
# anything of the build tree or a resource folder given from outside.
kadrello=$wurzel/usr/bin/kadrello
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM
export KADRELLO_RESSOURCEN=/nirgends

echo "== --version, --help =="
version=$("$kadrello" --version) || falsch "--version endet nicht mit 0"
[ "$version" = "Kadrello $(dpkg-deb -f "$deb" Version)" ] ||
    falsch "--version sagt '$version', das Paket ist $(dpkg-deb -f "$deb" Version)"
hilfe=$("$kadrello" --help) || falsch "--help endet nicht mit 0"
for modus in --laufwerke --selbsttest --version; do
    grep -q -- "$modus" <<<"$hilfe" || falsch "--help nennt $modus nicht"
done
status=0
meldung=$("$kadrello" 2>&1 >/dev/null) || status=$?
if [ "$status" -ne 1 ] || ! grep -q 'braucht eine grafische Oberfläche' <<<"$meldung"; then
    falsch "ohne Oberfläche: Status $status, Meldung '$meldung'"
fi

echo "== --selbsttest auf einer FAT32-Karte =="
karte=$arbeit/karte
mkdir -p "$karte" "$arbeit/ziel"
for nummer in 1 2; do
    ffmpeg -hide_banner -loglevel error -y -f lavfi -t 2 -i "testsrc=size=320x240:rate=25" \
        -c:v libx264 -preset ultrafast -pix_fmt yuv420p "$karte/clip$nummer.mp4"
done
abbild=$karte/karte.img
truncate -s 64M "$abbild"
# One sector per cluster: FAT32 needs at least 65525 clusters, and 64 MiB hold just twice that.
/usr/sbin/mkfs.vfat -F 32 -S 512 -s 1 "$abbild" >/dev/null
mmd -i "$abbild" ::DCIM ::DCIM/100KAMERA
mcopy -i "$abbild" "$karte/clip1.mp4" ::DCIM/100KAMERA/MVI_0001.MP4
mcopy -i "$abbild" "$karte/clip2.mp4" ::DCIM/100KAMERA/MVI_0002.MP4
mdel -i "$abbild" ::DCIM/100KAMERA/MVI_0001.MP4 ::DCIM/100KAMERA/MVI_0002.MP4

ausgabe=$(cd "$karte" && timeout 300 "$kadrello" --selbsttest "$abbild" "$arbeit/ziel" </dev/null) ||
    falsch "--selbsttest endet nicht mit 0"
echo "$ausgabe"
grep -qx 'Zustand: fertig' <<<"$ausgabe" || falsch "die Suche endet nicht mit 'Zustand: fertig'"
[ "$(grep -c '^Fund: .*\.mp4	.*	lesbar true	Vorschau true$' <<<"$ausgabe")" -eq 2 ] ||
    falsch "nicht genau zwei lesbare MP4-Funde"
grep -q '^Gespeichert in Kadrello ' <<<"$ausgabe" || falsch "nichts gespeichert"
gespeichert=$(find "$arbeit/ziel" -mindepth 2 -name '*.mp4' | wc -l)
[ "$gespeichert" -eq 2 ] || falsch "$gespeichert statt 2 Clips im Zielordner"
[ -z "$(find "$arbeit/ziel" -maxdepth 1 -name '.kadrello-suche-*')" ] || falsch "der Arbeitsordner blieb liegen"

exit "$fehler"
