// SPDX-License-Identifier: GPL-3.0-or-later
#include "ansichten/AuswahlZeile.h"

#include "ansichten/Aussehen.h"
#include "ansichten/Texte.h"
#include "suche/Suche.h"

// Adds up number and size of the selected finds into one dimmed line of text. It doesn't watch the
// search: aktualisiere() has to be called after a change, and the Suche must outlive this label.
AuswahlZeile::AuswahlZeile(const Suche& suche, QWidget* parent) : QLabel(parent), m_suche(suche) {
    setTextFormat(Qt::PlainText);
    Aussehen::dimme(*this);
    aktualisiere();
}

void AuswahlZeile::aktualisiere() {
    qsizetype anzahl = 0;
    qint64 bytes = 0;
    for (const auto& fund : m_suche.funde())
        if (fund->ausgewaehlt()) {
            ++anzahl;
            bytes += fund->groesse();
        }
    setText(Texte::auswahl(anzahl, m_suche.funde().size(), bytes));
}
