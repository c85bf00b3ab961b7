// SPDX-License-Identifier: GPL-3.0-or-later
#include "ansichten/LaufSeite.h"

#include "ansichten/Bausteine.h"
#include "ansichten/FundModell.h"
#include "ansichten/FundRaster.h"
#include "ansichten/Texte.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

namespace {
// A thousand steps let the bar move in tenths of a percent: a share of 0.4237 lands on step 424,
// while whole percents would hold it at 42.
constexpr int balkenSchritte = 1000;
}

// Stacks bar, status line with button, count and grid from top to bottom. Clicks and previews
// leave the page as its own signals, so stopping a search or playing a clip is up to whoever is
// connected.
LaufSeite::LaufSeite(FundModell* funde, QWidget* parent)
    : QWidget(parent), m_balken(new QProgressBar(this)), m_text(Bausteine::label({}, false, this)),
      m_anzahl(Bausteine::label({}, Aussehen::Schrift::Ueberschrift, false, this)),
      m_abbrechen(new Knopf(QStringLiteral("Abbrechen"), this)), m_raster(new FundRaster(funde, false, this)) {
    auto* stapel = new QVBoxLayout(this);
    stapel->setContentsMargins(0, 0, 0, 0);
    stapel->setSpacing(12);

    m_balken->setRange(0, balkenSchritte);
    m_balken->setTextVisible(false);
    m_balken->setAccessibleName(QStringLiteral("Fortschritt der Suche"));
    stapel->addWidget(m_balken);

    auto* reihe = Bausteine::reihe();
    m_text->setObjectName(QStringLiteral("laufText"));
    reihe->addWidget(m_text, 1);
    m_abbrechen->setObjectName(QStringLiteral("abbrechen"));
    // Otherwise, inside a dialog, the button could become the default that Return presses.
    m_abbrechen->setAutoDefault(false);
    m_abbrechen->setToolTip(QStringLiteral("Die Suche anhalten; die bis dahin gefundenen Clips bleiben zur Wahl."));
    connect(m_abbrechen, &QPushButton::clicked, this, &LaufSeite::abbrechenGeklickt);
    reihe->addWidget(m_abbrechen);
    stapel->addLayout(reihe);

    m_anzahl->setObjectName(QStringLiteral("anzahl"));
    stapel->addWidget(m_anzahl);
    m_raster->setObjectName(QStringLiteral("raster"));
    m_raster->setAccessibleDescription(
        QStringLiteral("Eingabe spielt den Clip ab. Auswählen lässt sich nach der Suche."));
    // The index is turned into the clip's path here, so receivers of the signal need no access to
    // the model.
    connect(m_raster, &FundRaster::vorschau, this, [this](const QModelIndex& index) {
        emit vorschauGewuenscht(index.data(FundModell::PfadRolle).toString());
    });
    stapel->addWidget(m_raster, 1);
    // An empty progress and a count of zero give the labels their first texts before a search
    // reports anything.
    zeigeFortschritt({});
    zeigeAnzahl(0);
}

void LaufSeite::zeigeFortschritt(const Fortschritt& fortschritt) {
    const bool kopiert = m_sicherung && fortschritt.gesamt < 1;
    const double anteil = kopiert ? Texte::sicherungAnteil(*m_sicherung) : Texte::anteil(fortschritt);
    m_balken->setValue(static_cast<int>(std::lround(anteil * balkenSchritte)));
    if (!m_beendet)
        m_text->setText(kopiert ? Texte::sicherungText(*m_sicherung) : Texte::laufText(fortschritt));
}

void LaufSeite::zeigeSicherung(const std::optional<Treiber::Sicherung>& sicherung, const Fortschritt& fortschritt) {
    m_sicherung = sicherung;
    zeigeFortschritt(fortschritt);
}

void LaufSeite::zeigeBeenden() {
    m_beendet = true;
    m_text->setText(QStringLiteral("Die Suche wird beendet …"));
    m_abbrechen->setEnabled(false);
}

void LaufSeite::zuruecksetzen() {
    m_beendet = false;
    m_sicherung.reset();
    m_abbrechen->setEnabled(true);
}

void LaufSeite::zeigeAnzahl(qsizetype anzahl) {
    m_anzahl->setText(Texte::fundZahl(anzahl));
}

void LaufSeite::fokussiere() {
    m_raster->setFocus(Qt::OtherFocusReason);
}
