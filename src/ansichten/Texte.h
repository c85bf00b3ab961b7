// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "suche/Fortschritt.h"
#include "suche/Suche.h"

#include <QString>

#include <optional>

// The texts the screens build from the state of a search. Pure, so they can be checked on their own.
namespace Texte {

// Share of the pass read, 0 … 1; 0 while the device size is not yet known.
double anteil(const Fortschritt& fortschritt);

// "Durchgang 1, 42 %, noch etwa 1 Std. 5 Min.", or "Die Suche beginnt …" before the first status line.
// "gleich fertig" only from 90 % on; before, an estimate under a minute is left out.
QString laufText(const Fortschritt& fortschritt);

// "Clips werden geprüft … (3 von 12)", "Clips werden repariert … (1 von 2)"; after that "Suche fertig",
// or "Suche abgebrochen" for a search that ended early.
QString ergebnisKopf(const Suche::Nacharbeit& nacharbeit, bool abgebrochen);

// "1 Clip gefunden", "N Clips gefunden".
QString fundZahl(qsizetype anzahl);

// "3 von 5 ausgewählt, 12,3 MB"; "0 von 5 ausgewählt" without a size.
QString auswahl(qsizetype ausgewaehlt, qsizetype alle, qint64 bytes);

// "3 Clips gespeichert in „Kadrello 2024-05-11 09-41“".
QString gespeichert(qsizetype clips, const QString& ordnerName);

// "Die Karte hatte 3 unlesbare Stellen (1,5 MB). Kadrello kann sie zuerst in eine Abbilddatei sichern und
// darin suchen."
QString lesefehler(const Treiber::Lesefehler& lesefehler);

// "Karte wird gesichert … 42 %, 3 unlesbare Stellen, 12,3 MB/s, noch etwa 5 Min."; the places, the rate and
// the time left only once known.
QString sicherungText(const Treiber::Sicherung& sicherung);
// Share of the card copied or given up on, 0 … 1.
double sicherungAnteil(const Treiber::Sicherung& sicherung);

// "Die Abbilddatei „Kadrello-Abbild sdb.img“ (31,9 GB) bleibt im Speicherort. Eine spätere Sicherung derselben
// Karte setzt darin fort."
QString abbildText(const QString& abbild, qint64 bytes);

// "42 % – Kadrello" while a search runs, else "Kadrello".
QString fensterTitel(std::optional<qint64> prozent);

// What the preparation screen knows when it decides whether a search may start.
struct StartLage {
    bool laufwerkDa = false; // any drive listed
    bool laufwerkGewaehlt = false;
    bool zielGewaehlt = false;
    bool zielAufKarte = false;
};
// Why "Suche starten" can't be pressed, or nothing when it can.
QString startHinweis(const StartLage& lage);

// What to do after a search that failed with `fehler`; nothing when the sentence says so itself.
QString rat(const QString& fehler);

} // namespace Texte
