#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs a command the way a screen reader's user runs Kadrello: on an X display of its own (Xvfb, 1600 × 1000),
# with a session bus and an AT-SPI bus of its own, so the command hears what assistive tools hear and
# nothing of the machine's own desktop. Listing a test binary's tests needs none of it.
#   zugang.sh <command> [arguments …]
set -euo pipefail

for argument in "$@"; do
    [[ $argument == --gtest_list_tests ]] && exec "$@"
done

arbeit=$(mktemp -d)
xvfb=
aufraeumen() {
    [[ -n $xvfb ]] && kill "$xvfb" 2>/dev/null && wait "$xvfb" 2>/dev/null
    rm -rf "$arbeit"
}
trap aufraeumen EXIT

# Xvfb picks a free display and writes its number to the descriptor it is given.
mkfifo "$arbeit/anzeige"
Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp 3>"$arbeit/anzeige" 2>"$arbeit/xvfb.log" &
xvfb=$!
read -r -t 20 nummer <"$arbeit/anzeige" || {
    echo "Xvfb startete nicht:" >&2
    cat "$arbeit/xvfb.log" >&2
    exit 1
}

mkdir -m 700 "$arbeit/laufzeit"
export DISPLAY=":$nummer"
export XDG_RUNTIME_DIR="$arbeit/laufzeit"
export XDG_CONFIG_HOME="$arbeit/config" XDG_DATA_HOME="$arbeit/data" XDG_CACHE_HOME="$arbeit/cache"
export QT_QPA_PLATFORM=xcb
# Qt speaks AT-SPI once a screen reader says it runs; tests that listen without one need it at once.
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
export NO_AT_BRIDGE=0

# The session bus ends with the command, and the AT-SPI bus it started with it.
status=0
dbus-run-session -- "$@" || status=$?
exit "$status"
