// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "fund/Auswerter.h"
#include "fund/Botschaft.h"
#include "fund/Medienauswertung.h"
#include "fund/Reparaturbericht.h"

#include <QString>

#include <chrono>

// What an evaluation worker does with each kind of request. Runs in the worker process only.
namespace Arbeit {

// The look of `Medienleser::lies`, and for a playable clip how far it really plays, both within `frist`.
Medienauswertung werteAus(const QString& pfad, std::chrono::milliseconds frist);

// Repairs `anfrage.pfad` into the descriptor `anfrage.ausgabe` and closes it. Anything but a repaired,
// decoding clip reports nothing repaired; the caller then removes the output file.
Reparaturbericht repariere(const Botschaft::Anfrage& anfrage);

Auswerter::Bearbeiter bearbeiter();

} // namespace Arbeit
