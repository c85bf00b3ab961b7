// SPDX-License-Identifier: GPL-3.0-or-later
#include "ansichten/AuswahlZeile.h"

#include "ansichten/Aussehen.h"
#include "ansichten/FundModell.h"
#include "ansichten/Texte.h"

AuswahlZeile::AuswahlZeile(const FundModell& funde, QWidget* parent) : QLabel(parent), m_funde(funde) {
    setTextFormat(Qt::PlainText);
    Aussehen::dimme(*this);
    aktualisiere();
}

void AuswahlZeile::aktualisiere() {
    const FundModell::Auswahl auswahl = m_funde.auswahl();
    setText(Texte::auswahl(auswahl.anzahl, m_funde.rowCount(), auswahl.bytes));
}
