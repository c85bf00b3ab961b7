// SPDX-License-Identifier: GPL-3.0-or-later
#include "ansichten/ErgebnisSeite.h"

#include "ansichten/AuswahlZeile.h"
#include "ansichten/Bausteine.h"
#include "ansichten/FundModell.h"
#include "ansichten/FundRaster.h"
#include "suche/Suche.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QPushButton>
#include <QShortcut>
#include <QStackedWidget>
#include <QVBoxLayout>

using Aussehen::Schrift;

namespace {

QVBoxLayout* stapelFuer(QWidget* seite) {
    auto* stapel = new QVBoxLayout(seite);
    stapel->setContentsMargins(0, 0, 0, 0);
    stapel->setSpacing(12);
    return stapel;
}

QLabel* grundZeile(QWidget* seite) {
    auto* zeile = Bausteine::label({}, false, seite);
    zeile->setObjectName(QStringLiteral("abbruchGrund"));
    zeile->setWordWrap(true);
    Aussehen::faerbe(*zeile, Aussehen::orange());
    return zeile;
}

QPushButton* knopf(const QString& text, const char* name, QWidget* eltern) {
    auto* knopf = new Knopf(text, eltern);
    knopf->setObjectName(QString::fromLatin1(name));
    return knopf;
}

} // namespace

ErgebnisSeite::ErgebnisSeite(Suche& suche, FundModell* funde, QWidget* parent)
    : QWidget(parent), m_suche(suche), m_varianten(new QStackedWidget(this)) {
    auto* stapel = new QVBoxLayout(this);
    stapel->setContentsMargins(0, 0, 0, 0);
    stapel->addWidget(m_varianten);
    m_gespeichertSeite = baueGespeichert();
    m_auswahlSeite = baueAuswahl(funde);
    m_nichtsSeite = baueNichts();
    for (QWidget* seite : {m_gespeichertSeite, m_auswahlSeite, m_nichtsSeite})
        m_varianten->addWidget(seite);
    connect(funde, &FundModell::auswahlGeaendert, this, &ErgebnisSeite::auswahlGeaendert);
}

QWidget* ErgebnisSeite::baueGespeichert() {
    auto* seite = new QWidget(this);
    seite->setObjectName(QStringLiteral("gespeichert"));
    auto* stapel = stapelFuer(seite);
    m_gespeichert = new SymbolZeile(Aussehen::Symbol::Haken, Aussehen::Ton::Erfolg, seite);
    m_gespeichert->setObjectName(QStringLiteral("gespeichertText"));
    m_gespeichert->textLabel()->setFont(Aussehen::schrift(Schrift::Ueberschrift));
    stapel->addWidget(m_gespeichert);
    auto* reihe = Bausteine::reihe();
    auto* zeigen = knopf(QStringLiteral("Im Dateimanager zeigen"), "zeigen", seite);
    connect(zeigen, &QPushButton::clicked, this, &ErgebnisSeite::zeigenGeklickt);
    auto* neu = knopf(QStringLiteral("Neue Suche"), "neueSuche", seite);
    connect(neu, &QPushButton::clicked, this, &ErgebnisSeite::neueSucheGeklickt);
    reihe->addWidget(zeigen);
    reihe->addWidget(neu);
    reihe->addStretch(1);
    stapel->addLayout(reihe);
    stapel->addStretch(1);
    return seite;
}

QWidget* ErgebnisSeite::baueAuswahl(FundModell* funde) {
    auto* seite = new QWidget(this);
    seite->setObjectName(QStringLiteral("auswahl"));
    auto* stapel = stapelFuer(seite);

    auto* kopf = Bausteine::reihe();
    m_auswahlKopf = Bausteine::label({}, Schrift::Ueberschrift, false, seite);
    m_auswahlKopf->setObjectName(QStringLiteral("auswahlKopf"));
    kopf->addWidget(m_auswahlKopf);
    kopf->addStretch(1);
    auto* alle = knopf(QStringLiteral("Alle"), "alle", seite);
    connect(alle, &QPushButton::clicked, this, [this] { waehleAlle(true); });
    auto* keine = knopf(QStringLiteral("Keine"), "keine", seite);
    connect(keine, &QPushButton::clicked, this, [this] { waehleAlle(false); });
    kopf->addWidget(alle);
    kopf->addWidget(keine);
    stapel->addLayout(kopf);
    m_auswahlGrund = grundZeile(seite);
    stapel->addWidget(m_auswahlGrund);

    auto* raster = new FundRaster(funde, true, seite);
    raster->setObjectName(QStringLiteral("raster"));
    stapel->addWidget(raster, 1);
    // Ctrl+A anywhere on the choice does what "Alle" does.
    auto* alleKuerzel = new QShortcut(QKeySequence::SelectAll, seite);
    alleKuerzel->setContext(Qt::WidgetWithChildrenShortcut);
    connect(alleKuerzel, &QShortcut::activated, this, [this] { waehleAlle(true); });

    auto* fuss = Bausteine::reihe();
    m_auswahlZeile = new AuswahlZeile(m_suche, seite);
    m_auswahlZeile->setObjectName(QStringLiteral("auswahlZeile"));
    fuss->addWidget(m_auswahlZeile);
    fuss->addStretch(1);
    auto* verwerfen = knopf(QStringLiteral("Verwerfen"), "verwerfen", seite);
    connect(verwerfen, &QPushButton::clicked, this, &ErgebnisSeite::zurueckGeklickt);
    m_speichern = knopf(QStringLiteral("Ausgewählte speichern"), "speichern", seite);
    m_speichern->setDefault(true); // drawn as the default button; Return is bound by the main view
    connect(m_speichern, &QPushButton::clicked, this, &ErgebnisSeite::speichernGeklickt);
    fuss->addWidget(verwerfen);
    fuss->addWidget(m_speichern);
    stapel->addLayout(fuss);

    m_fehler = new TonLabel(Aussehen::Ton::Fehler, seite);
    m_fehler->setObjectName(QStringLiteral("speicherFehler"));
    m_fehler->setWordWrap(true);
    stapel->addWidget(m_fehler);
    return seite;
}

QWidget* ErgebnisSeite::baueNichts() {
    auto* seite = new QWidget(this);
    seite->setObjectName(QStringLiteral("nichts"));
    auto* stapel = stapelFuer(seite);
    m_nichts = Bausteine::label({}, Schrift::Ueberschrift, false, seite);
    m_nichts->setObjectName(QStringLiteral("nichtsText"));
    stapel->addWidget(m_nichts);
    m_nichtsGrund = grundZeile(seite);
    stapel->addWidget(m_nichtsGrund);
    auto* zurueck = knopf(QStringLiteral("Zurück"), "zurueck", seite);
    connect(zurueck, &QPushButton::clicked, this, &ErgebnisSeite::zurueckGeklickt);
    stapel->addWidget(zurueck, 0, Qt::AlignLeft);
    stapel->addStretch(1);
    return seite;
}

void ErgebnisSeite::zeige(const std::optional<QString>& gespeichert, const std::optional<QString>& speicherFehler) {
    const bool abgebrochen = m_suche.zustand().art == Suche::Zustand::Art::Abgebrochen;
    const QString grund = abgebrochen ? m_suche.zustand().text : QString();
    for (QLabel* zeile : {m_auswahlGrund, m_nichtsGrund}) {
        zeile->setText(grund);
        zeile->setVisible(!grund.isEmpty());
    }
    if (gespeichert) {
        m_gespeichert->setzeText(QStringLiteral("Gespeichert in ") + QFileInfo(*gespeichert).fileName());
        m_varianten->setCurrentWidget(m_gespeichertSeite);
    } else if (!m_suche.funde().isEmpty()) {
        m_auswahlKopf->setText(abgebrochen ? QStringLiteral("Suche abgebrochen") : QStringLiteral("Suche fertig"));
        m_fehler->setVisible(speicherFehler.has_value());
        m_fehler->setText(speicherFehler.value_or(QString()));
        m_varianten->setCurrentWidget(m_auswahlSeite);
    } else {
        m_nichts->setText(abgebrochen ? QStringLiteral("Suche abgebrochen, bis dahin kein Clip gefunden.")
                                      : QStringLiteral("Auf dieser Karte war kein Clip mehr zu finden."));
        m_varianten->setCurrentWidget(m_nichtsSeite);
    }
    auswahlGeaendert();
}

void ErgebnisSeite::waehleAlle(bool ausgewaehlt) {
    // One recount at the end instead of one per find.
    m_sammelt = true;
    for (const auto& fund : m_suche.funde())
        fund->setzeAusgewaehlt(ausgewaehlt);
    m_sammelt = false;
    auswahlGeaendert();
}

void ErgebnisSeite::auswahlGeaendert() {
    if (m_sammelt)
        return;
    m_auswahlZeile->aktualisiere();
    bool irgendeiner = false;
    for (const auto& fund : m_suche.funde())
        if ((irgendeiner = fund->ausgewaehlt()))
            break;
    m_speichern->setEnabled(irgendeiner);
}
