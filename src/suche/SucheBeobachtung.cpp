// SPDX-License-Identifier: GPL-3.0-or-later
// Watching a running search: the progress log, the carved files and the driver's end.
#include "fund/AuswertungsPool.h"
#include "fund/Reparaturen.h"
#include "gemeinsam/Logbuch.h"
#include "suche/FundOrdner.h"
#include "suche/StatusDatei.h"
#include "suche/Suche.h"
#include "suche/SucheTexte.h"
#include "suche/Treiber.h"
#include "treiber/Protokoll.h"

#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QSet>
#include <QTimer>

#include <algorithm>

namespace {

// Repaired clips (of a folder taken over) come after the carved ones, in the order of their originals, as
// when they were made; by name each would come just before its original.
void ordneReparaturenEin(QList<FundOrdner::Datei>& dateien) {
    std::stable_partition(dateien.begin(), dateien.end(),
                          [](const FundOrdner::Datei& datei) { return !Reparaturen::istAusgabe(datei.pfad); });
}

QLatin1String wort(Protokoll::Ende ende) {
    const std::string_view text = Protokoll::wort(ende);
    return QLatin1String(text.data(), static_cast<qsizetype>(text.size()));
}
} // namespace

void Suche::beginneBeobachtung() {
    setzeZustand(Zustand::laeuft());
    m_timer->start();
    // Without inotify (or over its limit) the timer alone still sees the end.
    m_waechter->addPath(pfad());
}

void Suche::beendeBeobachtung() {
    m_timer->stop();
    if (const QStringList pfade = m_waechter->directories(); !pfade.isEmpty())
        m_waechter->removePaths(pfade);
}

void Suche::ordnerGeaendert() {
    if (m_timer->isActive() && ordner() && Treiber::ende(pfad()))
        ticke();
}

void Suche::ticke() {
    if (!ordner())
        return;
    if (const auto fortschritt = Treiber::fortschritt(pfad()))
        setzeFortschritt(*fortschritt);
    if (m_durchsuchung->zuerstSichern)
        if (auto sicherung = Treiber::sicherung(pfad()); sicherung && sicherung != m_durchsuchung->sicherung) {
            m_durchsuchung->sicherung = std::move(sicherung);
            emit sicherungGeaendert();
        }

    std::optional<QString> ende = Treiber::ende(pfad());
    bool verschwunden = false;
    if (!ende && treiberVerschwunden()) {
        // The driver may have written its end marker between the two questions.
        ende = Treiber::ende(pfad());
        verschwunden = !ende;
    }
    aktualisiereFunde(ende || verschwunden);
    if (ende || verschwunden)
        beende(ende);
    emit angeschaut();
}

bool Suche::treiberVerschwunden() const {
    switch (Treiber::leben(pfad())) {
    case Treiber::Leben::Lebt:
        return false;
    case Treiber::Leben::Tot:
        return true;
    case Treiber::Leben::Unbekannt:
        return m_durchsuchung->seitStart.isValid() &&
               m_durchsuchung->seitStart.elapsed() > m_umgebung.treiberFrist.count();
    }
    return false;
}

void Suche::aktualisiereFunde(bool fertig) {
    if (!ordner())
        return;
    Durchsuchung& suche = *m_durchsuchung;
    // Only fund folders that may have changed are read again; the last look reads them all.
    FundOrdner::Bestand::Aenderung aenderung = suche.bestand.aktualisiere(pfad(), fertig);
    if (!aenderung.weg.isEmpty())
        entferne([&](const Fund& fund) { return aenderung.weg.contains(fund.url()); });

    // A file is evaluated once it stopped growing, or at the last look whatever its size.
    const auto schaueAn = [&](const std::shared_ptr<Fund>& fund, qint64 groesse) {
        // -1: not seen at the last look (sizes are never negative).
        const qint64 frueher = suche.bekannteGroessen.value(fund->url(), -1);
        suche.bekannteGroessen.insert(fund->url(), groesse);
        if (fund->groesse() != groesse)
            fund->setzeGroesse(groesse);
        if (!fund->ausgewertet() && (fertig || frueher == groesse))
            m_umgebung.pool->werteAus(*fund);
    };
    // An evaluated find has stopped growing: its size is read again only at the last look, which keeps a
    // look over thousands of finds to a few directory reads and a stat per file still being written.
    for (const auto& fund : std::as_const(m_funde))
        if (fertig || !fund->ausgewertet())
            schaueAn(fund, FundOrdner::groesse(fund->url()));

    ordneReparaturenEin(aenderung.neu);
    const auto vorher = static_cast<int>(m_funde.size());
    for (FundOrdner::Datei& datei : aenderung.neu) {
        if (m_fundNachUrl.contains(datei.pfad))
            continue;
        const qint64 groesse = FundOrdner::groesse(datei.pfad);
        suche.bekannteGroessen.insert(datei.pfad, groesse);
        // A repair of an earlier run of this folder (taken over) is known by its name.
        auto fund = std::make_shared<Fund>(datei.pfad, groesse,
                                           Reparaturen::istAusgabe(datei.pfad) ? Fund::Herkunft::Reparatur
                                                                               : Fund::Herkunft::Karte);
        nimmAuf(fund);
        if (fertig)
            m_umgebung.pool->werteAus(*fund);
    }
    if (m_funde.size() > vorher)
        emit fundeAngehaengt(vorher, static_cast<int>(m_funde.size()) - 1);
}

void Suche::beende(const std::optional<QString>& wort) {
    beendeBeobachtung();
    m_reparaturen->beginne(m_funde);
    Durchsuchung& suche = *m_durchsuchung;
    if (suche.laufwerk && !suche.laufwerk->istAbbild)
        m_umgebung.einhaengen(*suche.laufwerk, this, [](const Laufwerke::Rueckmeldung&) {});
    const std::optional<QString> ordner = this->ordner();
    // The driver's last status line, which a full destination may have kept out of the log the window read.
    if (const auto stand = ordner ? StatusDatei::lies(*ordner + QLatin1Char('/') + QLatin1String(Protokoll::stand), 512)
                                  : std::nullopt)
        if (const auto fortschritt = Fortschritt::aus(QString::fromUtf8(*stand)))
            setzeFortschritt(*fortschritt);
    suche.lesefehler = ordner ? Treiber::lesefehler(*ordner) : std::nullopt;
    // The image lies beside the work folder, in the folder the user chose; one deleted since is no offer.
    if (const auto name = ordner ? Treiber::abbild(*ordner) : std::nullopt)
        if (const QString bild = QFileInfo(*ordner).path() + QLatin1Char('/') + *name; QFileInfo(bild).isFile())
            suche.abbild = bild;
    // A search cut short keeps its progress as it stood: only a whole run has read the card to its end.
    using Protokoll::Ende;
    if (wort == ::wort(Ende::Voll)) {
        setzeZustand(
            Zustand::abgebrochen(QStringLiteral("Der Speicherort ist voll. Die Karte wurde nur bis %1 % durchsucht.")
                                     .arg(m_fortschritt.prozent())));
        return;
    }
    if (wort == ::wort(Ende::ZuGross)) {
        setzeZustand(Zustand::abgebrochen(QStringLiteral("Der Speicherort nimmt keine Dateien über 4 GB an (FAT32). "
                                                         "Wähle einen Ordner auf einem Laufwerk mit exFAT, NTFS oder "
                                                         "ext4.")));
        return;
    }
    if (wort == ::wort(Ende::Entfernt)) {
        setzeZustand(Zustand::abgebrochen(QStringLiteral("Die Karte wurde während der Suche entfernt.")));
        return;
    }
    if (wort == ::wort(Ende::Gestoppt) || (wort == ::wort(Ende::Normal) && suche.gestopptVomNutzer)) {
        setzeZustand(Zustand::abgebrochen());
        return;
    }
    if (wort != ::wort(Ende::Normal)) {
        // A failed or vanished driver, or a word it never writes. After reading something it leaves a search
        // worth keeping; one that read nothing never really started.
        const bool etwasDa = m_fortschritt.gelesen > 0 || !m_funde.isEmpty();
        qCWarning(lcSuche) << "the driver ended" << wort.value_or(QStringLiteral("without an end marker")) << "after"
                           << m_fortschritt.gelesen << "bytes";
        const QString grund =
            wort ? QStringLiteral("Der Suchtreiber meldete einen Fehler, bevor er etwas gelesen hatte.")
                 : QStringLiteral("Der Suchtreiber endete unerwartet, bevor er etwas gelesen hatte.");
        setzeZustand(etwasDa ? Zustand::abgebrochen() : Zustand::fehler(SucheTexte::nichtGestartet(grund)));
        return;
    }
    Fortschritt fortschritt = m_fortschritt;
    fortschritt.restSekunden = 0;
    fortschritt.gelesen = fortschritt.gesamt;
    setzeFortschritt(fortschritt);
    setzeZustand(Zustand::fertig());
}
