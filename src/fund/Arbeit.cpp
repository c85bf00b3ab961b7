// SPDX-License-Identifier: GPL-3.0-or-later
#include "fund/Arbeit.h"

#include "fund/Medienleser.h"
#include "fund/Stummel.h"
#include "gemeinsam/Deskriptor.h"
#include "reparatur/Reparatur.h"
#include "reparatur/Schaden.h"

#include <sys/stat.h>

namespace Arbeit {

// Supplies the two handlers of the worker loop, handed over by bearbeiter. werteAus reads a clip
// through Medienleser::lies and measures its damage in the callback, while the format is open.
// repariere turns the request into a reparatur::Auftrag and fills in the report's clip data only
// once the repair has succeeded.
Medienauswertung werteAus(const QString& pfad, std::chrono::milliseconds frist) {
    using Uhr = std::chrono::steady_clock;
    const auto ende = Uhr::now() + frist;
    std::optional<double> beschaedigtAb;
    // The damage is measured on the open file in what is left of the same deadline; a clip it doesn't
    // reach the end of within that time counts as whole, as nothing wrong was seen.
    Medienauswertung auswertung = Medienleser::lies(pfad, frist, [&](AVFormatContext& format) {
        const auto rest = std::chrono::duration_cast<std::chrono::milliseconds>(ende - Uhr::now());
        // With a 10 s deadline and 7 s gone before the callback, 3 s remain for measuring; at zero
        // or below, beschaedigtAb stays empty.
        if (rest.count() <= 0)
            return;
        const reparatur::Spielbarkeit spielbar = reparatur::wieVielSpielt(format, pfad, rest);
        if (spielbar.gemessen)
            beschaedigtAb = spielbar.beschaedigtAb;
    });
    auswertung.beschaedigtAb = beschaedigtAb;
    if (!auswertung.lesbar())
        auswertung.ohneDaten = Stummel::ohneMediendaten(pfad);
    return auswertung;
}

Reparaturbericht repariere(const Botschaft::Anfrage& anfrage) {
    const Deskriptor ausgabe(anfrage.ausgabe);
    Reparaturbericht bericht;
    struct stat status {};
    if (!ausgabe || ::fstat(ausgabe.get(), &status) != 0 || !S_ISREG(status.st_mode))
        return bericht;
    reparatur::Reparaturangaben auftrag;
    auftrag.kaputt = anfrage.pfad;
    auftrag.roh = anfrage.roh;
    auftrag.referenzen = anfrage.referenzen;
    auftrag.ausgabe = ausgabe.get();
    auftrag.frist = anfrage.frist;
    const reparatur::Reparaturergebnis ergebnis = reparatur::repariere(auftrag);
    bericht.keineReferenz = ergebnis.ausgang == reparatur::Ausgang::KeineReferenz;
    if (!ergebnis.repariert())
        return bericht;
    bericht.repariert = true;
    bericht.format = ergebnis.format;
    bericht.bilder = ergebnis.bilder;
    bericht.sekunden = ergebnis.sekunden;
    return bericht;
}

Auswerter::Bearbeiter bearbeiter() {
    return {&werteAus, &repariere};
}

} // namespace Arbeit
