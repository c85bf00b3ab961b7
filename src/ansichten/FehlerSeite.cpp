// SPDX-License-Identifier: GPL-3.0-or-later
#include "ansichten/FehlerSeite.h"

#include "ansichten/Bausteine.h"

#include <QPushButton>
#include <QVBoxLayout>

FehlerSeite::FehlerSeite(QWidget* parent)
    : QWidget(parent), m_meldung(new SymbolZeile(Aussehen::Symbol::Warnung, Aussehen::Ton::Warnung, this)) {
    auto* stapel = new QVBoxLayout(this);
    stapel->setContentsMargins(0, 0, 0, 0);
    stapel->setSpacing(12);
    m_meldung->setObjectName(QStringLiteral("fehlerText"));
    stapel->addWidget(m_meldung);
    auto* zurueck = new Knopf(QStringLiteral("Zurück"), this);
    zurueck->setObjectName(QStringLiteral("zurueck"));
    connect(zurueck, &QPushButton::clicked, this, &FehlerSeite::zurueckGeklickt);
    stapel->addWidget(zurueck, 0, Qt::AlignLeft);
    stapel->addStretch(1);
}

void FehlerSeite::zeige(const QString& text) { m_meldung->setzeText(text); }
