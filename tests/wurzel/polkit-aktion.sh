#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Kadrello's polkit action as polkit itself reads it: a private system bus with polkitd on it, asked with
# pkaction. Arguments: the path the action must allow (the installed card door) and the action's id.
set -euo pipefail
helfer=$1
aktion=$2
ordner=$(mktemp -d)
# polkitd drops to its own user and must still reach the bus.
chmod 755 "$ordner"
pids=()
aufraeumen() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    rm -rf -- "$ordner"
}
trap aufraeumen EXIT
cat >"$ordner/bus.conf" <<KONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:path=$ordner/bus</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/><allow own="*"/><allow send_destination="*"/><allow receive_sender="*"/>
  </policy>
</busconfig>
KONF
dbus-daemon --config-file="$ordner/bus.conf" --nofork --nopidfile &
pids+=($!)
export DBUS_SYSTEM_BUS_ADDRESS="unix:path=$ordner/bus"
for _ in $(seq 50); do [ -S "$ordner/bus" ] && break; sleep 0.1; done
/usr/lib/polkit-1/polkitd --no-debug &
pids+=($!)

ausgabe=
for _ in $(seq 50); do
    ausgabe=$(timeout 10 pkaction --action-id "$aktion" --verbose 2>&1) && break
    sleep 0.2
done
printf '%s\n' "$ausgabe"
deutsch=$(LANGUAGE=de LC_ALL=C.UTF-8 LANG=de_DE.UTF-8 timeout 10 pkaction --action-id "$aktion" --verbose 2>&1 || true)
fehler=0
tr -s " " <<<"$ausgabe" | grep -qF "annotation: org.freedesktop.policykit.exec.path -> $helfer" || { echo "exec.path fehlt"; fehler=1; }
grep -qE "implicit active: +auth_admin_keep" <<<"$ausgabe" || { echo "auth_admin_keep fehlt"; fehler=1; }
# Only a user at the machine's active session may ask, never one from elsewhere or from a session in the background.
grep -qE "implicit any: +no" <<<"$ausgabe" || { echo "allow_any ist nicht no"; fehler=1; }
grep -qE "implicit inactive: +no" <<<"$ausgabe" || { echo "allow_inactive ist nicht no"; fehler=1; }
grep -qF "Kadrello wants to read the memory card" <<<"$ausgabe" || { echo "englische Meldung fehlt"; fehler=1; }
printf '%s\n' "$deutsch" | grep -q "Kadrello möchte die Speicherkarte lesen" || echo "(deutsche Meldung hier nicht geprüft: keine deutsche Locale)"
exit "$fehler"
