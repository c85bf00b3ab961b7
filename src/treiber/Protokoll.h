// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string_view>

// What Kadrello's window, its search driver and its card door say to each other: the files of the work
// folder, the driver's end words, the door's refusal words, the exit statuses and how the door hands a card
// to the driver. Every side includes this; none spells a name or a word of it again.
namespace Protokoll {

// The work folder. The window creates it, the driver writes into it, the window reads and removes it.
inline constexpr char treiber[] = ".treiber";         // "<pid> <start time>\n" of the driver (field 22 of its stat)
inline constexpr char fortschritt[] = ".fortschritt"; // PhotoRec's status lines, each one once
inline constexpr char stopp[] = ".stopp";             // written by the window: end the search
inline constexpr char fertig[] = ".fertig";           // written last: one end word and a line end
// Written just before `.fertig` into room taken at the start: the last status line the driver saw, which a
// full destination may have kept out of `.fortschritt`.
inline constexpr char stand[] = ".stand";
// Written before `.fertig` when the source had unreadable places: "<places> <bytes>\n".
inline constexpr char lesefehler[] = ".lesefehler";
// A card copied into an image first: the image's name in the chosen folder (the work folder's parent), written
// before the copy begins, and the copy's progress, replaced as it goes:
// "<bytes> <read> <unreadable> <unreadable places> <bytes per second> <seconds left, -1 unknown>\n".
inline constexpr char abbild[] = ".abbild";
inline constexpr char sicherung[] = ".sicherung";
inline constexpr char ablage[] = "ablage";      // PhotoRec's current folder: its log, session and fund.N
inline constexpr char fundPraefix[] = "fund.";  // PhotoRec's output folders inside the ablage
inline constexpr char bericht[] = "report.xml"; // PhotoRec's report in fund.1, not a find
inline constexpr char rohEndung[] = ".roh";     // ".<find>.roh": the source's bytes behind a cut-off find

// How a search ended, the one word in `.fertig`.
enum class Ende { Normal, Gestoppt, Voll, ZuGross, Entfernt, Fehlgeschlagen };

constexpr std::string_view wort(Ende ende) {
    switch (ende) {
    case Ende::Normal:
        return "normal";
    case Ende::Gestoppt:
        return "gestoppt";
    case Ende::Voll:
        return "voll"; // the destination ran full
    case Ende::ZuGross:
        return "zugross"; // a find outgrew the largest file the destination takes
    case Ende::Entfernt:
        return "entfernt"; // the card or image went away
    case Ende::Fehlgeschlagen:
        break;
    }
    return "fehlgeschlagen";
}

constexpr std::optional<Ende> ende(std::string_view text) {
    for (const Ende ende :
         {Ende::Normal, Ende::Gestoppt, Ende::Voll, Ende::ZuGross, Ende::Entfernt, Ende::Fehlgeschlagen})
        if (wort(ende) == text)
            return ende;
    return std::nullopt;
}

// Why the card door refused a search: the word it prints on standard output with `absageStatus`.
enum class Absage { Argumente, Nutzer, Karte, Eingehaengt, Ordner, Programm, Freigabe };

constexpr std::string_view wort(Absage absage) {
    switch (absage) {
    case Absage::Argumente:
        return "argumente";
    case Absage::Nutzer:
        return "nutzer";
    case Absage::Karte:
        return "karte";
    case Absage::Eingehaengt:
        return "eingehaengt";
    case Absage::Ordner:
        return "ordner";
    case Absage::Programm:
        return "programm";
    case Absage::Freigabe:
        break;
    }
    return "freigabe"; // the card could not be made readable for the user's driver alone
}

constexpr std::optional<Absage> absage(std::string_view text) {
    for (const Absage absage : {Absage::Argumente, Absage::Nutzer, Absage::Karte, Absage::Eingehaengt, Absage::Ordner,
                                Absage::Programm, Absage::Freigabe})
        if (wort(absage) == text)
            return absage;
    return std::nullopt;
}

// The door's exit status for a refusal. Otherwise 0: the driver runs. pkexec itself answers 126 (the user
// dismissed its dialog) and 127 (no authorization).
inline constexpr int absageStatus = 3;

// The driver's exit status when it wrote nothing: wrong arguments, or a work folder it won't use. Otherwise
// 0, and the outcome is in `.fertig`.
inline constexpr int falscheArgumente = 2;
inline constexpr int ordnerAbgelehnt = 1;

// An image: `kadrello-treiber <carver> <image> <work folder>`, started by the window; with `sichern` first,
// the image is copied with ddrescue before it is searched (a block device such as a loop device).
// A card: `kadrello-treiber --karte <carver> <card node> <device>`, started by the door with the user's rights,
// the work folder open on `ordnerDeskriptor` and the card open read-only on `karteDeskriptor`. The card node
// is the door's, in a mount namespace of this search alone; `<device>` is the kernel's name, watched so a
// pulled card ends the search.
inline constexpr char kartenModus[] = "--karte";
// Last argument of the door and of the driver in card mode, first of the driver in image mode: copy first.
inline constexpr char sichern[] = "--sichern";
inline constexpr char ddrescue[] = "/usr/bin/ddrescue"; // the copier of a card, root's own
inline constexpr int ordnerDeskriptor = 3;
inline constexpr int karteDeskriptor = 4;
inline constexpr char freigabeOrdner[] = "/run/kadrello";
inline constexpr char karteKnoten[] = "/run/kadrello/karte";

} // namespace Protokoll
