#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Kadrello's search driver for disk images: runs PhotoRec over an image with the user's rights and talks to
# Kadrello only through files in the work folder. Cards are searched by the root helper kadrello-karte, which
# speaks the same file protocol.
#
#   suche.sh <carver> <image> <work folder> [<raw copier>]      detached
#
#   .treiber      "<pid> <starttime>" of this script (field 22 of /proc/<pid>/stat), written at its start
#   .fortschritt  PhotoRec's status lines, each one once
#   .stopp        written by Kadrello: end the search
#   ablage/       PhotoRec's current folder: its log, its session file and its output fund.1 ...
#                 (report.xml in fund.1), and beside a recording cut off by a power loss .<find>.roh: the
#                 image's bytes from that find on, written by the raw copier (kadrello-rohkopie), when given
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

(($# == 3 || $# == 4)) || exit 2
carver=$1 quelle=$2 arbeit=$3 rohkopierer=${4:-}
# The raw copier, when given, is a program named by its path.
[[ $# == 3 || ($rohkopierer == */* && -f $rohkopierer && -x $rohkopierer) ]] || exit 2
# The user's own PATH first, where Kadrello found a bare carver name.
export PATH=${PATH:+$PATH:}/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin

# Only a real directory is accepted, never a link to one.
while [[ $arbeit == */ && $arbeit != / ]]; do arbeit=${arbeit%/}; done
[[ -n $arbeit && ! -L $arbeit && -d $arbeit ]] || exit 1
[[ $quelle == /* ]] || quelle=$PWD/$quelle
[[ $carver == */* && $carver != /* ]] && carver=$PWD/$carver
[[ -n $rohkopierer && $rohkopierer != /* ]] && rohkopierer=$PWD/$rohkopierer
cd -P -- "$arbeit" || exit 1

# Creates the file $1 with the text $2, never opening anything already there under that name. The text goes
# out in one write, and a reader takes a line without its end as not yet written.
lege_an() {
    { set -C; printf '%s' "$2" >"$1"; } 2>/dev/null
    local erfolg=$?
    set +C
    return "$erfolg"
}

# Writes the word $1 into .fertig over the room taken at the start, so that no free byte is needed; without
# that room as an ordinary file it writes afresh.
schreibe_ende() {
    if [[ -f .fertig.neu && ! -L .fertig.neu ]]; then
        printf '%s\n' "$1" 1<>.fertig.neu && truncate -s "$((${#1} + 1))" .fertig.neu
    else
        rm -f .fertig.neu && lege_an .fertig.neu "$1"$'\n'
    fi 2>/dev/null && mv -fT .fertig.neu .fertig 2>/dev/null
}

rm -f -- .fertig .fertig.neu .treiber .treiber.neu .fortschritt 2>/dev/null
read -r eigene_stat </proc/$$/stat
read -ra stat_felder <<<"${eigene_stat##*) }"
lege_an .treiber "$$ ${stat_felder[19]}"$'\n'
printf -v platz '%63s' ''
lege_an .fertig.neu "$platz"$'\n'

# A pause without a process of its own: a read that times out on a pipe this shell holds both ends of.
exec {ruhe}<> <(:)
ruhe() { read -r -t "$1" -u "$ruhe" _; }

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
        ruhe 0.005
    done
    return 1
}

ergebnis=fehlgeschlagen # what .fertig will say unless the carver is seen to end otherwise
carver_pid=
log_fd=
schreiber_pid=
rohkopie_pid=
schleife=0
signal=0

# Ends the carver's process group; it passes SIGINT on to its whole group, a tmux pane is one of its own.
beende_carver_hart() {
    [[ -n $carver_pid ]] || return
    kill -INT -- "-$carver_pid" 2>/dev/null && ruhe 1
    kill -KILL -- "-$carver_pid" 2>/dev/null
}

raeume_auf() {
    trap '' TERM INT HUP
    if [[ -n $carver_pid ]] && kill -0 -- "$carver_pid" 2>/dev/null; then
        ergebnis=fehlgeschlagen
        beende_carver_hart
    fi
    if [[ -n $rohkopie_pid ]]; then
        kill -TERM "$rohkopie_pid" 2>/dev/null
        wait "$rohkopie_pid" 2>/dev/null
    fi
    if [[ -n $server_pid ]]; then
        # As kill-server does: the server hangs up on its panes and removes its socket.
        kill -TERM "$server_pid" 2>/dev/null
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
# Held open to the end: the source is still there while its name leads to this very file.
{ exec {quelle_fd}<"$quelle"; } 2>/dev/null || exit 1
[[ -e .stopp ]] && ergebnis=gestoppt && exit 0
# PhotoRec writes its log, its session and its output relative to its current folder.
mkdir -m 0755 ablage || exit 1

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
# caught (not ignored, which PhotoRec would inherit) so the status is still printed. Then it wakes the driver
# through a tmux channel (tmux remembers a signal nobody waits for yet); the pane-died hook would be simpler,
# but tmux 3.3 skips it whenever it loses the status.
# shellcheck disable=SC2016 # the inner shell expands its own arguments
carver_pid=$(tmux_ new-session -d -P -F '#{pane_pid}' -x 80 -y 24 -s "$sitzung" -- \
    /bin/bash -c 'trap : INT; cd -- "$1" || exit 1; shift; "$@"; s=$?; printf "\n%s %d\n" KADRELLO-ENDE "$s"
        tmux wait-for -S ende; exit "$s"' \
    suche "$PWD/ablage" "${befehl[@]}" \
    ';' set-option -g remain-on-exit on 2>/dev/null)
[[ $carver_pid =~ ^[0-9]+$ ]] || { carver_pid=; exit 1; }
# The end arrives as a line on this descriptor (or as its end, when tmux is gone): the loop waits on it
# instead of sleeping, so the end is noticed at once.
exec {wecker}< <(tmux_ wait-for ende 2>/dev/null; echo)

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
    # A pulled card or a deleted or replaced image: the name no longer leads to the file opened at the start.
    [[ ! /proc/$$/fd/$quelle_fd -ef $quelle ]]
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

# Half a second between looks, cut short when the pane reports PhotoRec's end. After that the pane still has
# to close, which takes milliseconds: a few short pauses, then the usual ones.
kurze_pausen=0
pause() {
    if [[ -n $wecker ]]; then
        read -r -t 0.5 -u "$wecker" _
        (($? > 128)) && return
        exec {wecker}<&-
        wecker=
        kurze_pausen=10
    elif ((kurze_pausen > 0)); then
        ((kurze_pausen--))
        ruhe 0.05
    else
        ruhe 0.5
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
    # The wrapper's last line tells PhotoRec has ended, even while the pane is still closing.
    for zeile in "${bild[@]}"; do
        [[ $zeile =~ ^KADRELLO-ENDE\ ([0-9]+) ]] && status=${BASH_REMATCH[1]} && break 2
    done
    if [[ $tot == 1 ]]; then
        [[ -n $status || -n $todessignal ]] && break
        ((++ohne_status < 6)) || break
    else
        draenge "${bild[@]}"
    fi
    pause
done
schleife=0

# PhotoRec redraws its status at most once a second, so a source read in less never showed one. After a
# whole run the last status line is written from what is known then: the source was read to its end.
schreibe_letzten_status() {
    local durchgang=1 gesamt='' gefunden=0 zeile
    if [[ $letzter_durchgang =~ ^Pass\ ([0-9]+)\ -\ Reading\ sector\ +[0-9]+/([0-9]+),\ ([0-9]+)\ files?\ found ]]; then
        durchgang=${BASH_REMATCH[1]} gesamt=${BASH_REMATCH[2]} gefunden=${BASH_REMATCH[3]}
    fi
    # The searched partition's line ends in its size in sectors, maybe followed by its label in brackets.
    local sektoren=
    [[ -f ablage/photorec.log ]] && while IFS= read -r zeile; do
        if [[ $zeile =~ ^Pass\ ([0-9]+)\ \+([0-9]+)\ files? ]]; then
            durchgang=${BASH_REMATCH[1]}
        elif [[ $zeile =~ ^Total:\ ([0-9]+)\ files?\ found ]]; then
            gefunden=${BASH_REMATCH[1]}
        elif [[ $zeile =~ ^\ +P\ [^\ ].*\ ([0-9]+)(\ +\[.*\])?\ *$ ]]; then
            sektoren=${BASH_REMATCH[1]}
        fi
    done <ablage/photorec.log 2>/dev/null
    [[ -z $gesamt ]] && gesamt=$sektoren
    if [[ -z $gesamt ]]; then
        if [[ -b $quelle ]]; then
            gesamt=$(blockdev --getsz -- "$quelle" 2>/dev/null)
        else
            gesamt=$(stat -L -c %s -- "$quelle" 2>/dev/null) && gesamt=$((gesamt / 512))
        fi
    fi
    [[ $gesamt =~ ^[0-9]+$ ]] || return
    printf -v zeile 'Pass %s - Reading sector %10s/%s, %s files found' "$durchgang" "$gesamt" "$gesamt" "$gefunden"
    [[ $zeile == "$letzter_durchgang" ]] || printf '%s\n' "$zeile" >&"$log_fd"
}

# A recording cut off by a power loss has an `mdat` of size 0 and no index: PhotoRec ends its find right before
# that `mdat`, and the frames lie on the image right behind. The raw copier puts the image's bytes behind each
# such find into a hidden .<find>.roh beside it, which the repair reads. It runs in the background so that a
# signal reaches the driver's trap at once, which then ends it; a .stopp that arrives meanwhile ends it too.
kopiere_rohdaten() {
    [[ -n $rohkopierer ]] || return
    "$rohkopierer" "$quelle" . </dev/null >/dev/null 2>&1 &
    rohkopie_pid=$!
    wait "$rohkopie_pid"
    rohkopie_pid=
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
