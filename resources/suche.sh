#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Kadrello's search driver for disk images: runs PhotoRec over an image with the user's rights and talks to
# Kadrello only through files in the work folder. Cards are searched by the root helper kadrello-karte, which
# speaks the same file protocol.
#
#   suche.sh <carver> <image> <work folder>      detached
#
#   .treiber      "<pid> <starttime>" of this script (field 22 of /proc/<pid>/stat), written at its start
#   .fortschritt  PhotoRec's status lines, each one once
#   .stopp        written by Kadrello: end the search
#   ablage/       PhotoRec's current folder: its log, its session file and its output fund.1 ...
#                 (report.xml in fund.1), and beside a recording cut off by a power loss .<find>.roh: the
#                 image's bytes from that find on (see kopiere_rohdaten)
#   .fertig       written last, one word: normal, gestoppt, voll, entfernt (the source vanished) or
#                 fehlgeschlagen; its room is taken at the start, so it arrives on a destination filled up since
#
# Paths may hold any character, so no value is ever handed to a shell to be read again.
# Exit status: 2 for wrong arguments and 1 for a refused work folder (nothing is written then),
# otherwise the outcome is in .fertig.

# shellcheck disable=SC2317 # functions called from traps only
set -u
unset TMUX TMUX_PANE TMUX_TMPDIR
# A writer that is gone must not take the driver with it.
trap '' PIPE

readonly BEFEHLE=partition_none,blocksize,512,fileopt,everything,disable,mov,enable,m2ts,enable,riff,enable,mkv,enable,mpg,enable,asf,enable,flv,enable,dv,enable,search
readonly FRIST_TASTEN=10 # seconds PhotoRec gets to obey its own stop keys
readonly FRIST_SIGINT=3  # and then to obey SIGINT

(($# == 3)) || exit 2
carver=$1 quelle=$2 arbeit=$3
# The user's own PATH first, where Kadrello found a bare carver name.
export PATH=${PATH:+$PATH:}/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin

# Only a real directory is accepted, never a link to one.
while [[ $arbeit == */ && $arbeit != / ]]; do arbeit=${arbeit%/}; done
[[ -n $arbeit && ! -L $arbeit && -d $arbeit ]] || exit 1
[[ $quelle == /* ]] || quelle=$PWD/$quelle
[[ $carver == */* && $carver != /* ]] && carver=$PWD/$carver
cd -P -- "$arbeit" || exit 1

# Writes the line $1 into the file $2, which appears complete or not at all.
schreibe() {
    # shellcheck disable=SC2016 # the inner shell expands its own arguments
    /bin/bash -c 'set -C; rm -f -- "$2.neu" && printf "%s\n" "$1" >"$2.neu" && mv -fT -- "$2.neu" "$2"' \
        schreibe "$1" "$2" 2>/dev/null
}

# Writes the word $1 into .fertig over the room taken by nimm_platz_fuer_ende, so that no free byte is needed;
# without that room as an ordinary file it writes afresh.
schreibe_ende() {
    # shellcheck disable=SC2016 # the inner shell expands its own arguments
    /bin/bash -c 'if [[ -f .fertig.neu && ! -L .fertig.neu ]]; then
            printf "%s\n" "$1" 1<>.fertig.neu && truncate -s "$((${#1} + 1))" .fertig.neu
        else
            set -C; rm -f .fertig.neu && printf "%s\n" "$1" >.fertig.neu
        fi && mv -fT .fertig.neu .fertig' schreibe "$1" 2>/dev/null
}
nimm_platz_fuer_ende() {
    /bin/bash -c 'set -C; printf "%63s\n" "" >.fertig.neu' 2>/dev/null
}

rm -f -- .fertig .fertig.neu .treiber.neu .fortschritt 2>/dev/null
read -r eigene_stat </proc/$$/stat
read -ra stat_felder <<<"${eigene_stat##*) }"
schreibe "$$ ${stat_felder[19]}" .treiber
nimm_platz_fuer_ende

# tmux runs on a socket of its own in a fresh private folder (the work folder may lie on FAT or exFAT, which
# can't hold a socket). Its server is this driver's child in the foreground and gets SIGTERM when the driver
# is gone, however the driver ended; it then hangs up on PhotoRec.
sitzung=suche
sockelordner=
sockel=
server_pid=
tmux_() { tmux -S "$sockel" -f /dev/null "$@"; }
starte_tmux() {
    sockelordner=$(mktemp -d "${XDG_RUNTIME_DIR:-${TMPDIR:-/tmp}}/kadrello-tmux.XXXXXXXX" 2>/dev/null) || return 1
    sockel=$sockelordner/s
    setpriv --pdeathsig TERM -- tmux -S "$sockel" -f /dev/null -D </dev/null >/dev/null 2>&1 &
    server_pid=$!
    local i
    for ((i = 0; i < 200; i++)); do
        [[ -S $sockel ]] && return 0
        kill -0 "$server_pid" 2>/dev/null || return 1
        sleep 0.01
    done
    return 1
}

ergebnis=fehlgeschlagen # what .fertig will say unless the carver is seen to end otherwise
carver_pid=
log_fd=
schreiber_pid=
schleife=0
signal=0

# Ends the carver's process group; it passes SIGINT on to its whole group, a tmux pane is one of its own.
beende_carver_hart() {
    [[ -n $carver_pid ]] || return
    kill -INT -- "-$carver_pid" 2>/dev/null && sleep 1
    kill -KILL -- "-$carver_pid" 2>/dev/null
}

raeume_auf() {
    trap '' TERM INT HUP
    if [[ -n $carver_pid ]] && kill -0 -- "$carver_pid" 2>/dev/null; then
        ergebnis=fehlgeschlagen
        beende_carver_hart
    fi
    if [[ -n $server_pid ]]; then
        tmux_ kill-server 2>/dev/null || kill -TERM "$server_pid" 2>/dev/null
        wait "$server_pid" 2>/dev/null
    fi
    [[ -n $sockelordner ]] && rm -rf -- "$sockelordner"
    if [[ -n $log_fd ]]; then
        exec {log_fd}>&-
        wait "$schreiber_pid" 2>/dev/null
    fi
    schreibe_ende "$ergebnis"
}
trap raeume_auf EXIT
signal_erhalten() {
    signal=1
    ((schleife)) || exit 1
}
trap signal_erhalten TERM INT HUP

if [[ $carver == */* ]]; then
    [[ -f $carver && -x $carver ]] || exit 1
else
    carver=$(type -P -- "$carver") || exit 1
fi
[[ -f $quelle || -b $quelle ]] || exit 1
{ exec {probe}<"$quelle"; } 2>/dev/null || exit 1
exec {probe}<&-
[[ -e .stopp ]] && ergebnis=gestoppt && exit 0
# PhotoRec writes its log, its session and its output relative to its current folder.
mkdir -m 0755 ablage || exit 1

# The source as it is now: a pulled card or a deleted image no longer matches it. A block device is known by
# its device number, an image file by its file system and inode.
if [[ -b $quelle ]]; then kennungsformat='%F %t:%T'; else kennungsformat='%F %d:%i'; fi
kennung() { stat -L -c "$kennungsformat" -- "$quelle" 2>/dev/null; }
quelle_kennung=$(kennung)
starte_tmux || exit 1

# tmux reads an argument ending in ";" as the end of a command; "\;" stands for a literal one.
befehl=("$carver" /log /d fund /cmd "$quelle" "$BEFEHLE")
for i in "${!befehl[@]}"; do
    [[ ${befehl[i]} == *\; ]] && befehl[i]=${befehl[i]%;}'\;'
done
# Separate arguments after "--": tmux runs them without a shell, and the small fixed script around PhotoRec
# reads no value as code (tmux would expand formats such as "#(...)" in a -c folder, so the script changes
# into the folder itself). The script prints PhotoRec's exit status into the pane, because tmux 3.3 now and
# then fails to collect it (pane_dead_status stays empty). A pane is a process group of its own; SIGINT is
# caught (not ignored, which PhotoRec would inherit) so the status is still printed.
# shellcheck disable=SC2016 # the inner shell expands its own arguments
carver_pid=$(tmux_ new-session -d -P -F '#{pane_pid}' -x 80 -y 24 -s "$sitzung" -- \
    /bin/bash -c 'trap : INT; cd -- "$1" || exit 1; shift; "$@"; s=$?; printf "\n%s %d\n" KADRELLO-ENDE "$s"; exit "$s"' \
    suche "$PWD/ablage" "${befehl[@]}" \
    ';' set-option -g remain-on-exit on 2>/dev/null)
[[ $carver_pid =~ ^[0-9]+$ ]] || { carver_pid=; exit 1; }

# The progress log is written by one long-lived writer.
exec {log_fd}> >(exec /bin/bash -c 'set -C; exec cat >.fortschritt' 2>/dev/null)
schreiber_pid=$!

letzter_durchgang=
letzte_zeit=
# PhotoRec draws through curses only; the pane's screen always holds its whole status lines.
melde() {
    local zeile
    for zeile in "$@"; do
        zeile=${zeile%"${zeile##*[! ]}"}
        if [[ $zeile == "Pass "*" - Reading sector"* && $zeile != "$letzter_durchgang" ]]; then
            letzter_durchgang=$zeile
            printf '%s\n' "$zeile" >&"$log_fd"
        elif [[ $zeile == *"Estimated time to completion"* && $zeile != "$letzte_zeit" ]]; then
            letzte_zeit=$zeile
            printf '%s\n' "$zeile" >&"$log_fd"
        fi
    done
}

# A full destination leaves PhotoRec in a dialog that waits forever at full CPU.
ist_voll() {
    local zeile
    for zeile in "$@"; do
        [[ $zeile == *"not enough free space"* ]] && return 0
    done
    grep -qsF -- 'No space left' ablage/photorec.log
}

naechste_pruefung=0
quelle_weg() {
    ((SECONDS >= naechste_pruefung)) || return 1
    naechste_pruefung=$((SECONDS + 1))
    [[ $(kennung) != "$quelle_kennung" ]]
}

grund=      # why the driver asked the carver to end: gestoppt, voll, entfernt or signal
seit=0      # when it asked
unterbrochen=0
bitte_um_ende() {
    grund=$1
    seit=$SECONDS
    if [[ $grund == voll ]]; then
        tmux_ send-keys -t "$sitzung" q 2>/dev/null
    else
        # PhotoRec's own stop: it deletes the half-written file and closes report.xml.
        tmux_ send-keys -t "$sitzung" s ';' send-keys -t "$sitzung" y 2>/dev/null
    fi
}

draenge() {
    if [[ -z $grund ]]; then
        if ist_voll "$@"; then
            bitte_um_ende voll
        elif [[ -e .stopp ]]; then
            bitte_um_ende gestoppt
        elif quelle_weg; then
            bitte_um_ende entfernt
        elif ((signal)); then
            bitte_um_ende signal
        fi
    elif ((!unterbrochen && SECONDS - seit >= FRIST_TASTEN)); then
        unterbrochen=1
        kill -INT -- "-$carver_pid" 2>/dev/null
    elif ((unterbrochen && SECONDS - seit >= FRIST_TASTEN + FRIST_SIGINT)); then
        kill -KILL -- "-$carver_pid" 2>/dev/null
    fi
}

schleife=1
status='' todessignal='' ohne_status=0
while :; do
    mapfile -t bild < <(tmux_ capture-pane -p -t "$sitzung" ';' \
        display-message -p -t "$sitzung" '#{pane_dead}|#{pane_dead_status}|#{pane_dead_signal}' 2>/dev/null)
    ((${#bild[@]})) || break
    IFS='|' read -r tot status todessignal <<<"${bild[-1]}"
    unset 'bild[-1]'
    melde "${bild[@]}"
    if [[ $tot == 1 ]]; then
        for zeile in "${bild[@]}"; do
            [[ $zeile =~ ^KADRELLO-ENDE\ ([0-9]+) ]] && status=${BASH_REMATCH[1]} && break 2
        done
        [[ -n $status || -n $todessignal ]] && break
        ((++ohne_status < 6)) || break
    else
        draenge "${bild[@]}"
    fi
    sleep 0.5
done
schleife=0

# PhotoRec redraws its status at most once a second, so a source read in less never showed one. After a
# whole run the last status line is written from what is known then: the source was read to its end.
schreibe_letzten_status() {
    local durchgang=1 gesamt='' gefunden=0 zeile
    if [[ $letzter_durchgang =~ ^Pass\ ([0-9]+)\ -\ Reading\ sector\ +[0-9]+/([0-9]+),\ ([0-9]+)\ files?\ found ]]; then
        durchgang=${BASH_REMATCH[1]} gesamt=${BASH_REMATCH[2]} gefunden=${BASH_REMATCH[3]}
    fi
    while IFS= read -r zeile; do
        if [[ $zeile =~ ^Pass\ ([0-9]+)\ \+([0-9]+)\ files? ]]; then
            durchgang=${BASH_REMATCH[1]}
        elif [[ $zeile =~ ^Total:\ ([0-9]+)\ files?\ found ]]; then
            gefunden=${BASH_REMATCH[1]}
        fi
    done < <(cat -- ablage/photorec.log 2>/dev/null)
    if [[ -z $gesamt ]]; then
        if [[ -b $quelle ]]; then
            gesamt=$(blockdev --getsz -- "$quelle" 2>/dev/null)
        else
            gesamt=$(stat -L -c %s -- "$quelle" 2>/dev/null) && gesamt=$((gesamt / 512))
        fi
    fi
    [[ $gesamt =~ ^[0-9]+$ ]] || return
    zeile=$(printf 'Pass %s - Reading sector %10s/%s, %s files found' "$durchgang" "$gesamt" "$gesamt" "$gefunden")
    [[ $zeile == "$letzter_durchgang" ]] || printf '%s\n' "$zeile" >&"$log_fd"
}

# A recording cut off by a power loss has an `mdat` of size 0 and no index: PhotoRec ends its find right before
# that `mdat` (or, cut short, carves one that runs past its end), and the frames lie on the image right behind.
# For each such MP4/MOV find the image's bytes from its first byte up to the next carved file (at most 4 GiB,
# never past the image's end) are copied into a hidden .<find>.roh beside it, which the repair reads. The file
# is only ever created, never opened when anything of that name is there. A full destination ends the copying.
readonly ROH_GRENZE=$((4 << 30))
readonly BOX_GRENZE=64 # a camera file has a handful of top-level boxes

# The box header at byte $2 of file $1, whose data ends at byte $3: sets box_groesse (0: up to the end) and
# box_mdat.
lies_box() {
    local -a b
    (($3 - $2 >= 8)) || return 1
    read -ra b < <(od -An -v -tu1 -j "$2" -N 16 -- "$1" 2>/dev/null)
    ((${#b[@]} >= 8)) || return 1
    box_groesse=$((b[0] << 24 | b[1] << 16 | b[2] << 8 | b[3]))
    box_mdat=0
    [[ "${b[*]:4:4}" == "109 100 97 116" ]] && box_mdat=1
    if ((box_groesse == 1)); then
        # A 64-bit size; one beyond any card is taken as running past the end.
        (($3 - $2 >= 16 && ${#b[@]} == 16)) || return 1
        if ((b[8] >= 64)); then
            box_groesse=$((1 << 62))
        else
            box_groesse=$((b[8] << 56 | b[9] << 48 | b[10] << 40 | b[11] << 32 | b[12] << 24 | b[13] << 16 | b[14] << 8 | b[15]))
        fi
        ((box_groesse >= 16)) || return 1
    elif ((box_groesse != 0 && box_groesse < 8)); then
        return 1
    fi
}

# Whether the find $1 of $2 bytes, which PhotoRec's name places at byte $3 of the image, is what the image holds
# there and ends in such an `mdat`. A walk that ends exactly at the carved end looks at the header behind it.
ist_abgeschnitten() {
    local pos=0 i
    cmp -s -n "$(($2 < 4096 ? $2 : 4096))" -i "0:$3" -- "$1" "$quelle" || return 1
    for ((i = 0; i < BOX_GRENZE && pos < $2; i++)); do
        lies_box "$1" "$pos" "$2" || return 1
        if ((box_groesse == 0 || box_groesse > $2 - pos)); then
            ((box_mdat))
            return
        fi
        pos=$((pos + box_groesse))
    done
    ((pos == $2)) && lies_box "$quelle" "$(($3 + pos))" "$quelle_groesse" && ((box_mdat))
}

kopiere_rohdaten() {
    local sektor=512 quelle_groesse pfad name groesse roh
    if [[ -b $quelle ]]; then
        sektor=$(blockdev --getss -- "$quelle") && quelle_groesse=$(blockdev --getsize64 -- "$quelle") || return
    else
        quelle_groesse=$(stat -L -c %s -- "$quelle") || return
    fi
    # PhotoRec names a find f<first sector> (with partition_none counted from the image's start), maybe a
    # suffix, and the extension.
    local -a funde
    mapfile -t funde < <(
        for pfad in ablage/fund.*/f*; do
            name=${pfad##*/}
            [[ $name =~ ^f([0-9]{1,18})[._][A-Za-z0-9_.]*$ && -f $pfad && ! -L $pfad ]] || continue
            ((10#${BASH_REMATCH[1]} < quelle_groesse / sektor)) || continue
            printf '%d %s\n' "$((10#${BASH_REMATCH[1]} * sektor))" "$pfad"
        done | sort -n -k1,1
    )
    local i j start ende
    for ((i = 0; i < ${#funde[@]}; i++)); do
        start=${funde[i]%% *} pfad=${funde[i]#* }
        name=${pfad##*/} roh=${pfad%/*}/.${pfad##*/}.roh
        [[ ${name,,} =~ \.(mp4|mov|m4v|3gp|3g2)$ ]] || continue
        groesse=$(stat -c %s -- "$pfad") || continue
        if ((groesse == 0)) || ! ist_abgeschnitten "$pfad" "$groesse" "$start"; then
            continue
        fi
        ende=$((start + ROH_GRENZE))
        ((ende > quelle_groesse)) && ende=$quelle_groesse
        for ((j = i + 1; j < ${#funde[@]}; j++)); do
            if ((${funde[j]%% *} > start)); then
                ((${funde[j]%% *} < ende)) && ende=${funde[j]%% *}
                break
            fi
        done
        # O_EXCL: an existing name, a link or a FIFO among them, is never opened. A failure while copying is most
        # likely a full destination: what was written stays, and nothing more is tried.
        [[ -e $roh || -L $roh ]] && continue
        dd if="$quelle" of="$roh" iflag=skip_bytes,count_bytes conv=excl oflag=nofollow bs=1M \
            skip="$start" count="$((ende - start))" status=none 2>/dev/null || return
    done
}

# A carver that ended by itself may have met a source that went away.
[[ -z $grund ]] && naechste_pruefung=0 && quelle_weg && grund=entfernt
case $grund in
    voll | gestoppt | entfernt) ergebnis=$grund ;;
    signal) [[ -e .stopp ]] && ergebnis=gestoppt ;;
    *) [[ $status == 0 ]] && ergebnis=normal ;;
esac
[[ $ergebnis == normal ]] && schreibe_letzten_status
[[ $ergebnis == normal || $ergebnis == gestoppt ]] && kopiere_rohdaten
carver_pid=
exit 0
