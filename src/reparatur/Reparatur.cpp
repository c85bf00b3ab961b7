// SPDX-License-Identifier: GPL-3.0-or-later
#include "reparatur/Reparatur.h"

#include "ffmpeg/Eingabe.h"
#include "ffmpeg/Frist.h"
#include "reparatur/EigeneBildart.h"
#include "reparatur/Laeufer.h"
#include "reparatur/Mdat.h"
#include "reparatur/Probedekoder.h"
#include "reparatur/Quelle.h"
#include "reparatur/Referenz.h"
#include "reparatur/Schreiber.h"
#include "reparatur/Zeitstempel.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace reparatur {
namespace {

// The probe walk that chooses a reference reads this much of the media data.
constexpr std::uint64_t probeBytes = 16 * 1024 * 1024;
// Decoded key frames lie at least a second and this many bytes of pictures apart.
constexpr std::uint64_t pruefAbstandBytes = 4 * 1024 * 1024;
// Less video than this, where the bytes could hold many times more, is no repair.
constexpr double mindestSekunden = 1.0;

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

double videoSekunden(const std::vector<Probe>& proben, const Referenz& referenz) {
    return static_cast<double>(bilderIn(proben)) * static_cast<double>(referenz.bildDauer) *
           av_q2d(referenz.videoZeitbasis);
}

// Pictures and sound of the same bytes cover the same time: a reference of another frame rate or sample
// rate walks the same data but the times drift apart.
bool zeitenPassen(const std::vector<Probe>& proben, const Referenz& referenz) {
    const double bild = videoSekunden(proben, referenz);
    const double bildDauer = static_cast<double>(referenz.bildDauer) * av_q2d(referenz.videoZeitbasis);
    for (std::size_t t = 0; t < referenz.toene.size(); ++t) {
        const Tonspur& spur = referenz.toene[t];
        const double rahmen = spur.pcm ? 0 : spur.aacProben * av_q2d(spur.zeitbasis);
        // Where the walk stopped, one track may be up to a run of samples and a sample ahead of the other.
        const double spielraum = referenz.laengsterBlock + 2 * std::max(bildDauer, rahmen) + 0.05;
        std::int64_t anzahl = 0;
        for (const Probe& probe : proben)
            if (!probe.video && probe.ton == t)
                anzahl += probe.wert;
        if (anzahl == 0)
            continue;
        const double ton = static_cast<double>(anzahl + spur.anfang) * av_q2d(spur.zeitbasis);
        if (std::abs(ton - bild) > spielraum)
            return false;
    }
    return true;
}

// Keeps of each stretch the walk found the part that decodes: a stretch whose start fails is foreign.
void behalteWasDekodiert(Quelle& quelle, std::vector<Probe>& proben, Probedekoder& dekoder, const Frist& frist,
                         std::size_t proSekunde) {
    if (proben.empty() || proben.back().abschnitt == 0) {
        proben.resize(dekoder.ersterFehler(quelle, proben, frist, proSekunde));
        return;
    }
    std::vector<Probe> gut;
    auto von = proben.begin();
    while (von != proben.end()) {
        const auto bis = std::find_if(von, proben.end(), [&](const Probe& p) { return p.abschnitt != von->abschnitt; });
        std::vector<Probe> abschnitt(von, bis);
        beginneBeiSchluessel(abschnitt);
        abschnitt.resize(dekoder.ersterFehler(quelle, abschnitt, frist, proSekunde));
        if (bilderIn(abschnitt) > 0)
            gut.insert(gut.end(), abschnitt.begin(), abschnitt.end());
        von = bis;
    }
    proben = std::move(gut);
}

// How well a candidate reads the start of the media data: pictures that decode, and whether they are
// all the bytes could hold.
struct Probelauf {
    std::size_t bilder = 0;
    bool voll = false; // the walk went on to the end of what it read, or to another recording
    bool zeiten = true;
};

Probelauf probiere(Quelle& quelle, const MdatLage& lage, const Referenz& referenz, const Frist& frist) {
    Probelauf ergebnis;
    const std::uint64_t bis = std::min(lage.ende, lage.anfang + probeBytes);
    Begehung probe = laufe(quelle, lage.anfang, bis, referenz, frist, 20000, 0);
    beginneBeiSchluessel(probe.proben);
    // Another bit depth or chroma format decodes the same slices without an error, into other colours: what
    // the clip says of itself outweighs the trial decode.
    const std::optional<Bildart> eigene = eigeneBildart(quelle, probe.proben, referenz.saetze);
    if (eigene && eigene->widerspricht(referenz.saetze.bildart()))
        return ergebnis;
    Probedekoder dekoder(*referenz.video);
    const std::size_t gelaufen = bilderIn(probe.proben);
    // Only the start tells whether the set-up fits; the probe's end is where its bytes ran out.
    probe.proben.resize(dekoder.ersterFehler(quelle, probe.proben, frist, probe.proben.size(), false));
    ergebnis.bilder = bilderIn(probe.proben);
    // A walk to the end says little when the pictures it found stop decoding early: another bit depth walks
    // the same NAL units and fails a few pictures in.
    ergebnis.voll = (probe.ende != Laufende::Daten && ergebnis.bilder == gelaufen) ||
                    videoSekunden(probe.proben, referenz) >= 2 * mindestSekunden;
    ergebnis.zeiten = zeitenPassen(probe.proben, referenz);
    return ergebnis;
}

// The ftyp major brand at the start of `pfad`, empty when there is none.
QString marke(const QString& pfad) {
    Quelle datei(pfad);
    const std::uint8_t* kopf = datei.offen() ? datei.blick(0, 12) : nullptr;
    if (kopf == nullptr || std::memcmp(kopf + 4, "ftyp", 4) != 0)
        return {};
    return QString::fromLatin1(reinterpret_cast<const char*>(kopf + 8), 4);
}

} // namespace

Reparaturergebnis repariere(const Reparaturangaben& auftrag) {
    ffmpeg::stelleLogStill();
    const Frist frist(auftrag.frist);
    Reparaturergebnis ergebnis;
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

    // Every candidate in turn, until the deadline: the first whose set-up reads the start of the media
    // data, decodes it, keeps pictures and sound in step and walks as far as the bytes go. Candidates
    // that only read a little are kept in mind: a clip that really is that short takes the best of them.
    std::optional<Referenz> referenz;
    std::optional<Referenz> knapp;
    std::size_t knappBilder = 0;
    // Clips of the same brand first (a camera writes its own), otherwise in the order given.
    QStringList kandidaten = auftrag.referenzen;
    std::stable_partition(kandidaten.begin(), kandidaten.end(),
                          [&](const QString& pfad) { return marke(pfad) == lage->marke; });
    for (const QString& pfad : std::as_const(kandidaten)) {
        if (frist.abgelaufen())
            break;
        std::optional<Referenz> kandidat = Referenz::lies(pfad, frist);
        if (!kandidat)
            continue;
        const Probelauf probe = probiere(quelle, *lage, *kandidat, frist);
        if (probe.bilder == 0 || !probe.zeiten)
            continue;
        if (probe.voll) {
            referenz = std::move(kandidat);
            break;
        }
        if (probe.bilder > knappBilder) {
            knappBilder = probe.bilder;
            knapp = std::move(kandidat);
        }
    }
    if (frist.abgelaufen()) {
        ergebnis.ausgang = Ausgang::Frist;
        return ergebnis;
    }
    const bool nurKnapp = !referenz;
    if (!referenz)
        referenz = std::move(knapp);
    if (!referenz) {
        ergebnis.ausgang = Ausgang::KeineReferenz;
        return ergebnis;
    }
    ergebnis.referenz = referenz->pfad;

    // Stretches of foreign bytes are skipped only where the clip's own index follows its media data: then
    // every byte up to there is the clip's. Without it, such a stretch is where the surviving part ended, and
    // behind it the carver's copy goes on with whatever the card holds, often the next recording of the same
    // camera, whose header cluster PhotoRec leaves out.
    const std::uint64_t sprung = lage->mitIndex ? std::uint64_t{64} << 20 : 0;
    Begehung lauf = laufe(quelle, lage->anfang, lage->ende, *referenz, frist, 1'500'000, sprung);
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
    // At a low bit rate a second is little data: the spot checks then go by bytes, a few MB apart.
    std::uint64_t bildBytes = 0;
    for (const Probe& probe : lauf.proben)
        bildBytes += probe.video ? probe.groesse : 0;
    const std::size_t bilder = std::max<std::size_t>(1, bilderIn(lauf.proben));
    const std::size_t proStueck =
        static_cast<std::size_t>(pruefAbstandBytes / std::max<std::uint64_t>(1, bildBytes / bilder));
    behalteWasDekodiert(quelle, lauf.proben, dekoder, frist, std::max(proSekunde, proStueck));
    if (frist.abgelaufen()) {
        ergebnis.ausgang = Ausgang::Frist;
        return ergebnis;
    }
    // The trial decode of the start passed, yet nothing decodes: the set-up only seemed to fit.
    if (bilderIn(lauf.proben) == 0) {
        ergebnis.ausgang = Ausgang::KeineReferenz;
        return ergebnis;
    }
    // A second of pictures out of bytes that could hold many times more: the set-up only seemed to fit.
    std::uint64_t genutzt = 0;
    for (const Probe& probe : lauf.proben)
        genutzt += probe.groesse;
    if (videoSekunden(lauf.proben, *referenz) < mindestSekunden && lage->ende - lage->anfang > 4 * genutzt) {
        // Only candidates that read a little were there: none of them fits.
        ergebnis.ausgang = nurKnapp ? Ausgang::KeineReferenz : Ausgang::NichtsGefunden;
        return ergebnis;
    }

    const std::vector<Zeit> zeiten = zeitstempel(lauf.proben, *referenz);
    const bool quicktime = lage->marke == QLatin1String("qt  ") || referenz->marke == QLatin1String("qt  ");
    const bool pcm =
        std::any_of(referenz->toene.begin(), referenz->toene.end(), [](const Tonspur& spur) { return spur.pcm; });
    // The mp4 muxer takes no PCM.
    ergebnis.format = quicktime || pcm ? QStringLiteral("mov") : QStringLiteral("mp4");
    // The clip's own date: its index's, else the camera's in its metadata; never the reference's.
    std::optional<std::int64_t> datum = findeDatum(kaputt);
    if (!datum)
        datum = lauf.datum;
    const Geschrieben geschrieben = schreibe(quelle, lauf.proben, zeiten, *referenz,
                                             ergebnis.format.toLatin1().constData(), auftrag.ausgabe, frist, datum);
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
