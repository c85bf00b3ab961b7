// Saving the selected finds of an ended search.
#include "suche/Suche.h"

#include "suche/Speichern.h"

#include <QDir>
#include <QFileInfo>

Ergebnis<QString> Suche::speichere() {
    if (!m_ordner)
        return Ergebnis<QString>::fehler(QStringLiteral("Es gibt keinen Suchordner mehr, aus dem Kadrello speichern könnte."));

    // Beside the work folder, so every move is a rename on the same volume.
    const QString eltern = QFileInfo(*m_ordner).absolutePath();
    const Ergebnis<QString> zielOrdner =
        Speichern::legeOrdnerAn(eltern, QStringLiteral("Kadrello ") + tag(m_umgebung.jetzt()));
    if (!zielOrdner)
        return zielOrdner;

    int nummer = 0;
    for (const auto& fund : ausgewaehlte()) {
        ++nummer;
        const QString basis = Speichern::basisname(fund->datum(), fund->istAvchd(), nummer);
        const Ergebnis<QString> verschoben = Speichern::verschiebe(fund->url(), zielOrdner.wert(), basis, fund->endung());
        if (!verschoben)
            return Ergebnis<QString>::fehler(verschoben.beschreibung());
    }
    QDir(*m_ordner).removeRecursively();
    m_ordner.reset();
    return zielOrdner;
}
