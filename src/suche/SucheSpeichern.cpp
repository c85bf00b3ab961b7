// SPDX-License-Identifier: GPL-3.0-or-later
// Saving the selected finds of an ended search.
#include "suche/Speichern.h"
#include "suche/Suche.h"

#include <QDir>
#include <QFileInfo>

Ergebnis<QString> Suche::speichere() {
    // A search that never ran has nothing to save; a dated folder would only pretend it had.
    if (m_zustand.art != Zustand::Art::Fertig && m_zustand.art != Zustand::Art::Abgebrochen)
        return Ergebnis<QString>::fehler(
            QStringLiteral("Es wurde nichts durchsucht, also gibt es nichts zu speichern."));
    if (!ordner())
        return Ergebnis<QString>::fehler(
            QStringLiteral("Es gibt keinen Suchordner mehr, aus dem Kadrello speichern könnte."));
    if (m_nacharbeit.art != Nacharbeit::Art::Keine)
        return Ergebnis<QString>::fehler(
            QStringLiteral("Kadrello prüft und repariert die Clips noch. Speichere, sobald das fertig ist."));

    // Beside the work folder, so every move is a rename on the same volume. A save that failed before goes
    // on in its folder, where the finds it moved already lie.
    Arbeitsordner& arbeit = *m_durchsuchung->ordner;
    if (!arbeit.speicherOrdner || !QFileInfo(*arbeit.speicherOrdner).isDir()) {
        const Ergebnis<QString> neu = Speichern::legeOrdnerAn(QFileInfo(arbeit.pfad).absolutePath(),
                                                              QStringLiteral("Kadrello ") + tag(m_umgebung.jetzt()));
        if (!neu) {
            arbeit.speichernScheiterte = true;
            return neu;
        }
        arbeit.speicherOrdner = neu.wert();
        arbeit.gespeichert.clear();
    }

    std::optional<QString> ersterFehler;
    int nummer = 0;
    for (const auto& fund : ausgewaehlte()) {
        ++nummer;
        if (arbeit.gespeichert.contains(fund->url()))
            continue;
        const QString basis = Speichern::basisname(fund->datum(), fund->istAvchd(), nummer, fund->repariert());
        // A recording cut off by a power loss is all of the card's bytes that were copied, not its stub.
        const QString quelle = fund->rohkopie().value_or(fund->url());
        const Ergebnis<QString> verschoben =
            Speichern::verschiebe(quelle, *arbeit.speicherOrdner, basis, fund->endung());
        if (verschoben)
            arbeit.gespeichert.insert(fund->url());
        else if (!ersterFehler)
            ersterFehler = verschoben.beschreibung();
    }
    if (ersterFehler) {
        arbeit.speichernScheiterte = true;
        return Ergebnis<QString>::fehler(*ersterFehler);
    }

    // Every selected find is saved: the work folder goes, and with it what saving knew about it.
    const QString gespeichert = *arbeit.speicherOrdner;
    QDir(arbeit.pfad).removeRecursively();
    m_durchsuchung->ordner.reset();
    return gespeichert;
}
