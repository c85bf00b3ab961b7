// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Why the card helper refused to start. The GUI receives the word on standard output after the helper's
// exit status 3 and turns it into a German sentence.
enum class Absage { Argumente, Nutzer, Karte, Eingehaengt, Ordner, Programm };

inline const char* wort(Absage absage) {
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
    }
    return "argumente";
}

// The exit status that goes with a refusal; pkexec itself uses 126 and 127.
inline constexpr int absageStatus = 3;
