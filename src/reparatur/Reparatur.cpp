// SPDX-License-Identifier: GPL-3.0-or-later
#include "reparatur/Reparatur.h"

#include "ffmpeg/Eingabe.h"
#include "ffmpeg/Frist.h"
#include "reparatur/Laeufer.h"
#include "reparatur/Mdat.h"
#include "reparatur/Probedekoder.h"
#include "reparatur/Quelle.h"
#include "reparatur/Referenz.h"
#include "reparatur/Schreiber.h"
#include "reparatur/Zeitstempel.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace reparatur {
namespace {

// More candidates than this cost more to open than a repair is worth.
constexpr int hoechstensReferenzen = 32;
// The probe walk that chooses a reference reads this much of the media data.
constexpr std::uint64_t probeBytes = 16 * 1024 * 1024;

// The raw file starts where the carved file starts; anything else is not its continuation.
bool setztFort(Quelle& kaputt, Quelle& roh) {
    const std::size_t anzahl = static_cast<std::size_t>(std::min<std::uint64_t>(kaputt.groesse(), 4096));
    if (anzahl == 0 || roh.groesse() < kaputt.groesse())
        return false;
    std::vector<std::uint8_t> a(anzahl);
    std::vector<std::uint8_t> b(anzahl);
    return kaputt.lies(0, anzahl, a.data()) && roh.lies(0, anzahl, b.data()) && a == b;
}

// Pictures before the first key frame cannot be decoded.
void beginneBeiSchluessel(std::vector<Probe>& proben) {
    const auto erster =
        std::find_if(proben.begin(), proben.end(), [](const Probe& probe) { return probe.video && probe.schluessel; });
    proben.erase(std::remove_if(proben.begin(), erster, [](const Probe& probe) { return probe.video; }), erster);
}

std::size_t bilderIn(const std::vector<Probe>& proben) {
    return static_cast<std::size_t>(
        std::count_if(proben.begin(), proben.end(), [](const Probe& p) { return p.video; }));
}

} // namespace

Ergebnis repariere(const Auftrag& auftrag) {
    ffmpeg::stelleLogStill();
    const Frist frist(auftrag.frist);
    Ergebnis ergebnis;
    Quelle kaputt(auftrag.kaputt);
    if (!kaputt.offen())
        return ergebnis;
    std::unique_ptr<Quelle> roh;
    if (!auftrag.roh.isEmpty()) {
        roh = std::make_unique<Quelle>(auftrag.roh);
        if (!roh->offen() || !setztFort(kaputt, *roh))
            roh.reset();
    }
    Quelle& quelle = roh ? *roh : kaputt;
    const std::optional<MdatLage> lage = findeMdat(quelle);
    if (!lage) {
        ergebnis.ausgang = Ausgang::KeinMdat;
        return ergebnis;
    }

    // The first candidate whose set-up reads and decodes the start of the media data.
    std::optional<Referenz> referenz;
    int versucht = 0;
    for (const QString& pfad : auftrag.referenzen) {
        if (frist.abgelaufen() || ++versucht > hoechstensReferenzen)
            break;
        std::optional<Referenz> kandidat = Referenz::lies(pfad, frist);
        if (!kandidat)
            continue;
        Lauf probe =
            laufe(quelle, lage->anfang, std::min(lage->ende, lage->anfang + probeBytes), *kandidat, frist, 2000);
        beginneBeiSchluessel(probe.proben);
        Probedekoder dekoder(*kandidat->video);
        // Only the start tells whether the set-up fits; the probe's end is where its bytes ran out.
        probe.proben.resize(dekoder.ersterFehler(quelle, probe.proben, frist, probe.proben.size(), false));
        if (bilderIn(probe.proben) > 0) {
            referenz = std::move(kandidat);
            break;
        }
    }
    if (frist.abgelaufen()) {
        ergebnis.ausgang = Ausgang::Frist;
        return ergebnis;
    }
    if (!referenz) {
        ergebnis.ausgang = Ausgang::KeineReferenz;
        return ergebnis;
    }
    ergebnis.referenz = referenz->pfad;

    Lauf lauf = laufe(quelle, lage->anfang, lage->ende, *referenz, frist);
    if (lauf.ende == Laufende::Frist) {
        ergebnis.ausgang = Ausgang::Frist;
        return ergebnis;
    }
    ergebnis.gelesen = lauf.bis - lage->anfang;
    beginneBeiSchluessel(lauf.proben);
    Probedekoder dekoder(*referenz->video);
    // The walk accepts only well-formed pictures of the reference's set-up; a key frame a second is
    // decoded to find foreign data that slipped through all the same.
    const AVRational sekunde = av_inv_q(referenz->videoZeitbasis);
    const auto proSekunde = static_cast<std::size_t>(
        std::max<std::int64_t>(1, av_rescale(1, sekunde.num, sekunde.den * referenz->bildDauer)));
    lauf.proben.resize(dekoder.ersterFehler(quelle, lauf.proben, frist, proSekunde));
    if (frist.abgelaufen()) {
        ergebnis.ausgang = Ausgang::Frist;
        return ergebnis;
    }
    if (bilderIn(lauf.proben) == 0) {
        ergebnis.ausgang = Ausgang::NichtsGefunden;
        return ergebnis;
    }

    const std::vector<Zeit> zeiten =
        zeitstempel(lauf.proben, referenz->saetze, referenz->bildDauer, referenz->tonAnfang);
    const bool quicktime = lage->marke == QLatin1String("qt  ") || referenz->marke == QLatin1String("qt  ");
    // The mp4 muxer takes no PCM.
    ergebnis.format = quicktime || (referenz->ton && referenz->pcm) ? QStringLiteral("mov") : QStringLiteral("mp4");
    const Geschrieben geschrieben = schreibe(quelle, lauf.proben, zeiten, *referenz,
                                             ergebnis.format.toLatin1().constData(), auftrag.ausgabe, frist);
    if (!geschrieben.gut) {
        ergebnis.ausgang = frist.abgelaufen() ? Ausgang::Frist : Ausgang::Fehler;
        return ergebnis;
    }
    ergebnis.ausgang = Ausgang::Repariert;
    ergebnis.bilder = geschrieben.bilder;
    ergebnis.tonrahmen = geschrieben.tonrahmen;
    ergebnis.sekunden = geschrieben.sekunden;
    return ergebnis;
}

} // namespace reparatur
