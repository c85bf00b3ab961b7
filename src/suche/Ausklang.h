// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QStringList>

#include <chrono>
#include <memory>

class Suche;

// A search that outlives its window: it still has to see its driver's end and mount the card again. All on
// the GUI thread.
namespace Ausklang {

// Takes over a search whose window goes: a running one is stopped and lives on, kept by the application
// object, until its driver has ended and a card is mounted again; any other is deleted at once.
void lasse(std::unique_ptr<Suche> suche);
// The searches still waiting for their driver after their window went, by their work folder.
QStringList laufende();
// Runs the event loop until no such search is left or `frist` has passed; whether none is left.
bool warte(std::chrono::milliseconds frist);

} // namespace Ausklang
