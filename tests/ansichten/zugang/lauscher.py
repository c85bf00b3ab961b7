#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Listens on the AT-SPI bus to one process, as a screen reader does, and reports in JSON lines on stdout.

    lauscher.py <pid>

Reports every focus, state, name and window event whose source lives in that process:
    {"ereignis": "focus:", "rolle": "list item", "name": "…", "detail1": 0}
Commands on stdin, one a line: "taste <keys>" types keys as the keyboard would, through the X server
(names as "Tab", "Shift+Tab", "Control+s", "Return", "Down", or "text:<characters>"), and answers
{"getippt": true}; "baum" answers with the accessible tree of the process's active window, each
object as {"pfad": "frame/panel/push button", "rolle", "name", "beschreibung", "zustaende": [...]}:
    {"baum": [...]}
First line once listening: {"bereit": true}.
"""

import json
import sys

import pyatspi
from gi.repository import Atspi, GLib

ZUSTAENDE = {
    pyatspi.STATE_ACTIVE: "active",
    pyatspi.STATE_CHECKABLE: "checkable",
    pyatspi.STATE_CHECKED: "checked",
    pyatspi.STATE_IS_DEFAULT: "default",
    pyatspi.STATE_ENABLED: "enabled",
    pyatspi.STATE_FOCUSABLE: "focusable",
    pyatspi.STATE_FOCUSED: "focused",
    pyatspi.STATE_SENSITIVE: "sensitive",
    pyatspi.STATE_SHOWING: "showing",
    pyatspi.STATE_VISIBLE: "visible",
}


TASTEN = {
    "Tab": 0xff09, "Return": 0xff0d, "Escape": 0xff1b, "space": 0x20, "Home": 0xff50, "Left": 0xff51,
    "Up": 0xff52, "Right": 0xff53, "Down": 0xff54, "Page_Up": 0xff55, "Page_Down": 0xff56, "End": 0xff57,
}
# X modifier masks, as libatspi locks them
UMSCHALTER = {"Shift": 1 << 0, "Control": 1 << 2, "Alt": 1 << 3}


def tippe(tasten):
    if tasten.startswith("text:"):
        Atspi.generate_keyboard_event(0, tasten[5:], Atspi.KeySynthType.STRING)
        return
    *umschalter, taste = tasten.split("+")
    maske = sum(UMSCHALTER[name] for name in umschalter)
    if maske:
        Atspi.generate_keyboard_event(maske, None, Atspi.KeySynthType.LOCKMODIFIERS)
    zeichen = TASTEN.get(taste, ord(taste[0]) if len(taste) == 1 else None)
    Atspi.generate_keyboard_event(zeichen, None, Atspi.KeySynthType.SYM)
    if maske:
        Atspi.generate_keyboard_event(maske, None, Atspi.KeySynthType.UNLOCKMODIFIERS)


def melde(nachricht):
    print(json.dumps(nachricht, ensure_ascii=False), flush=True)


def zustaende(objekt):
    menge = objekt.getState()
    return [name for zustand, name in ZUSTAENDE.items() if menge.contains(zustand)]


def beschreibe(objekt):
    return {
        "rolle": objekt.getRoleName(),
        "name": objekt.name or "",
        "beschreibung": objekt.description or "",
        "zustaende": zustaende(objekt),
    }


def anwendung(pid):
    for app in pyatspi.Registry.getDesktop(0):
        if app is not None and app.get_process_id() == pid:
            return app
    return None


def sammle(objekt, pfad, liste):
    eintrag = beschreibe(objekt)
    # What is not on screen is no part of the screen a reader presents.
    if "showing" not in eintrag["zustaende"]:
        return
    eintrag["pfad"] = pfad
    liste.append(eintrag)
    for kind in objekt:
        if kind is not None:
            sammle(kind, pfad + "/" + kind.getRoleName(), liste)


def baum(pid):
    app = anwendung(pid)
    liste = []
    if app is not None:
        app.clearCache()
        for fenster in app:
            if fenster is not None and fenster.getState().contains(pyatspi.STATE_ACTIVE):
                sammle(fenster, fenster.getRoleName(), liste)
    return liste


def main():
    pid = int(sys.argv[1])
    def ereignis(e):
        try:
            if e.host_application is None or e.host_application.get_process_id() != pid:
                return
            # libatspi keeps what it read once; the test wants what holds now.
            e.source.clearCache()
            melde({
                "ereignis": e.type,
                "rolle": e.source.getRoleName(),
                "name": e.source.name or "",
                "beschreibung": e.source.description or "",
                "detail1": e.detail1,
            })
        except Exception as fehler:  # a source gone by the time it is asked
            melde({"ereignis": e.type, "fehler": str(fehler)})

    pyatspi.Registry.registerEventListener(
        ereignis, "focus:", "object:state-changed", "object:property-change:accessible-name", "window:activate")

    def befehl(quelle, _bedingung):
        zeile = quelle.readline()
        if not zeile:
            pyatspi.Registry.stop()
            return False
        befehl, _, rest = zeile.strip().partition(" ")
        if befehl == "baum":
            melde({"baum": baum(pid)})
        elif befehl == "taste":
            tippe(rest)
            melde({"getippt": True})
        return True

    GLib.io_add_watch(sys.stdin, GLib.IO_IN | GLib.IO_HUP, befehl)
    melde({"bereit": True})
    pyatspi.Registry.start()


if __name__ == "__main__":
    main()
