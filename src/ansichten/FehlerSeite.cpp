// SPDX-License-Identifier: GPL-3.0-or-later
#include "ansichten/FehlerSeite.h"

#include "ansichten/Bausteine.h"
#include "ansichten/Texte.h"

#include <QPushButton>
#include <QVBoxLayout>

// Shows one failure message with optional advice and a single button back, whose click is passed
// on as zurueckGeklickt. The widgets are built once; zeige swaps the texts and fokussiere then
// moves the focus to the button. Call them in that order, since the button's description carries
// the message to screen readers.
FehlerSeite::FehlerSeite(QWidget* parent)
    : QWidget(parent), m_meldung(new SymbolZeile(Aussehen::Symbol::Warnung, Aussehen::Ton::Warnung, this)),
      m_rat(Bausteine::label({}, false, this)), m_zurueck(new Knopf(QStringLiteral("Zurück"), this)) {
    auto* stapel = new QVBoxLayout(this);
    stapel->setContentsMargins(0, 0, 0, 0);
    stapel->setSpacing(12);
    m_meldung->setObjectName(QStringLiteral("fehlerText"));
    stapel->addWidget(m_meldung);
    m_rat->setObjectName(QStringLiteral("rat"));
    Bausteine::umbreche(*m_rat);
    m_rat->setTextInteractionFlags(Qt::TextSelectableByMouse);
    stapel->addWidget(m_rat);
    m_zurueck->setObjectName(QStringLiteral("zurueck"));
    m_zurueck->setToolTip(QStringLiteral("Zurück zur Wahl von Karte und Speicherort"));
    connect(m_zurueck, &QPushButton::clicked, this, &FehlerSeite::zurueckGeklickt);
    stapel->addWidget(m_zurueck, 0, Qt::AlignLeft);
    stapel->addStretch(1);
}

void FehlerSeite::zeige(const QString& text) {
    m_meldung->setzeText(text);
    // The advice is derived from the message text itself. A message without advice yields an empty
    // string, which hides the line.
    const QString rat = Texte::rat(text);
    m_rat->setText(rat);
    m_rat->setVisible(!rat.isEmpty());
    // Set anew each time, so the description never keeps advice from an earlier failure.
    m_zurueck->setAccessibleDescription(rat.isEmpty() ? text : text + QLatin1Char(' ') + rat);
}

void FehlerSeite::fokussiere() {
    m_zurueck->setFocus(Qt::OtherFocusReason);
}
