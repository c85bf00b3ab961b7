// SPDX-License-Identifier: GPL-3.0-or-later
// Watching a running search: the progress log, the carved files and the driver's end.
#include "fund/Reparaturen.h"
#include "suche/FundOrdner.h"
#include "suche/Suche.h"
#include "suche/Treiber.h"

#include <QSet>
#include <QTimer>

namespace {
constexpr qint64 logEnde = 16384;
}

void Suche::beginneBeobachtung() {
    setzeZustand(Zustand::laeuft());
    m_timer->start();
}

void Suche::ticke() {
    if (!m_ordner)
        return;
    if (const auto text = Fortschritt::ende(*m_ordner + QStringLiteral("/.fortschritt"), logEnde))
        if (const auto fortschritt = Fortschritt::aus(*text))
            setzeFortschritt(*fortschritt);

    std::optional<QString> ende = Treiber::ende(*m_ordner);
    bool verschwunden = false;
    if (!ende && treiberVerschwunden()) {
        // The driver may have written its end marker between the two questions.
        ende = Treiber::ende(*m_ordner);
        verschwunden = !ende;
    }
    aktualisiereFunde(ende || verschwunden);
    if (ende || verschwunden)
        beende(ende);
    emit angeschaut();
}

bool Suche::treiberVerschwunden() const {
    switch (Treiber::leben(*m_ordner)) {
    case Treiber::Leben::Lebt:
        return false;
    case Treiber::Leben::Tot:
        return true;
    case Treiber::Leben::Unbekannt:
        return m_seitStart.isValid() && m_seitStart.elapsed() > m_umgebung.treiberFrist.count();
    }
    return false;
}

void Suche::aktualisiereFunde(bool fertig) {
    if (!m_ordner)
        return;
    // An evaluated find has stopped growing: its size is read again only at the last look, which keeps a
    // look over thousands of finds to one directory read and a stat per file still being written.
    const QList<FundOrdner::Datei> dateien = FundOrdner::liste(*m_ordner, [&](const QString& pfad) {
        if (fertig)
            return true;
        const auto fund = m_fundNachUrl.constFind(pfad);
        return fund == m_fundNachUrl.constEnd() || !(*fund)->ausgewertet();
    });
    bool geaendert = false;

    QSet<QString> vorhanden;
    vorhanden.reserve(dateien.size());
    for (const FundOrdner::Datei& datei : dateien)
        vorhanden.insert(datei.pfad);
    const qsizetype vorher = m_funde.size();
    m_funde.removeIf([&](const std::shared_ptr<Fund>& fund) {
        if (vorhanden.contains(fund->url()))
            return false;
        m_fundNachUrl.remove(fund->url());
        return true;
    });
    geaendert = m_funde.size() != vorher;

    for (const FundOrdner::Datei& datei : dateien) {
        if (datei.groesse < 0)
            continue; // evaluated and not looked at again before the end
        // -1: not seen at the last look (sizes are never negative).
        const qint64 frueher = m_bekannteGroessen.value(datei.pfad, -1);
        m_bekannteGroessen.insert(datei.pfad, datei.groesse);

        if (const auto fund = m_fundNachUrl.value(datei.pfad)) {
            if (fund->groesse() != datei.groesse)
                fund->setzeGroesse(datei.groesse);
            // A file is evaluated once it stopped growing, or at the last look whatever its size.
            if (!fund->ausgewertet() && (fertig || frueher == datei.groesse))
                fund->werteAus();
            continue;
        }
        auto fund = std::make_shared<Fund>(datei.pfad, datei.groesse);
        m_funde.append(fund);
        m_fundNachUrl.insert(datei.pfad, fund);
        geaendert = true;
        if (fertig)
            fund->werteAus();
    }
    if (geaendert)
        emit fundeGeaendert();
}

void Suche::beende(const std::optional<QString>& wort) {
    m_timer->stop();
    m_reparaturen->beginne(m_funde);
    if (m_laufwerk && !m_laufwerk->istAbbild)
        m_umgebung.einhaengen(*m_laufwerk);
    // A search cut short keeps its progress as it stood: only a whole run has read the card to its end.
    if (wort == QLatin1String("voll")) {
        setzeZustand(Zustand::abgebrochen(QStringLiteral("Der Speicherort ist voll. Die Karte wurde nur bis %1 % durchsucht.")
                                              .arg(m_fortschritt.prozent())));
        return;
    }
    if (wort == QLatin1String("entfernt")) {
        setzeZustand(Zustand::abgebrochen(QStringLiteral("Die Karte wurde während der Suche entfernt.")));
        return;
    }
    if (wort == QLatin1String("gestoppt") || (wort == QLatin1String("normal") && m_gestopptVomNutzer)) {
        setzeZustand(Zustand::abgebrochen());
        return;
    }
    if (wort != QLatin1String("normal")) {
        // A failed or vanished driver, or a word it never writes. After reading something it leaves a search
        // worth keeping; one that read nothing never really started.
        const bool etwasDa = m_fortschritt.gelesen > 0 || !m_funde.isEmpty();
        setzeZustand(etwasDa ? Zustand::abgebrochen() : Zustand::fehler(QStringLiteral("Die Suche ließ sich nicht starten.")));
        return;
    }
    Fortschritt fortschritt = m_fortschritt;
    fortschritt.restSekunden = 0;
    fortschritt.gelesen = fortschritt.gesamt;
    setzeFortschritt(fortschritt);
    setzeZustand(Zustand::fertig());
}
