// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "suche/Fortschritt.h"
#include "suche/Suche.h"

#include <QString>

// The texts the screens build from the state of a search. Pure, so they can be checked on their own.
namespace Texte {

// Share of the pass read, 0 … 1; 0 while the device size is not yet known.
double anteil(const Fortschritt& fortschritt);

// "Durchgang 1, 42 %, noch etwa 1 Std. 5 Min.", or "Die Suche beginnt …" before the first status line.
QString laufText(const Fortschritt& fortschritt);

// "Clips werden geprüft … (3 von 12)", "Clips werden repariert … (1 von 2)"; after that "Suche fertig",
// or "Suche abgebrochen" for a search that ended early.
QString ergebnisKopf(const Suche::Nacharbeit& nacharbeit, bool abgebrochen);

// "1 Clip gefunden", "N Clips gefunden".
QString fundZahl(qsizetype anzahl);

// "3 von 5 ausgewählt, 12,3 MB".
QString auswahl(qsizetype ausgewaehlt, qsizetype alle, qint64 bytes);

} // namespace Texte
