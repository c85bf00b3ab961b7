// SPDX-License-Identifier: GPL-3.0-or-later
#include "ansichten/ErgebnisSeite.h"

#include "ansichten/AuswahlZeile.h"
#include "ansichten/Bausteine.h"
#include "ansichten/FundModell.h"
#include "ansichten/FundRaster.h"
#include "ansichten/Texte.h"
#include "suche/Suche.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QMenu>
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
    m_modell = funde;
    m_raster = raster;
    // The menu key, Shift+F10 and a right click all ask for the current tile's menu.
    raster->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(raster, &QWidget::customContextMenuRequested, this, &ErgebnisSeite::zeigeReparaturMenue);
    // Ctrl+A anywhere on the choice does what "Alle" does.
    auto* alleKuerzel = new QShortcut(QKeySequence::SelectAll, seite);
    alleKuerzel->setContext(Qt::WidgetWithChildrenShortcut);
    connect(alleKuerzel, &QShortcut::activated, this, [this] { waehleAlle(true); });

    auto* fuss = Bausteine::reihe();
    m_auswahlZeile = new AuswahlZeile(m_suche, seite);
    m_auswahlZeile->setObjectName(QStringLiteral("auswahlZeile"));
    fuss->addWidget(m_auswahlZeile);
    fuss->addStretch(1);
    // Only while the current tile is one whose repair failed: a clip of the same camera from elsewhere
    // may lend it what it lost.
    m_mitAnderem = knopf(QStringLiteral("Mit anderem Clip reparieren …"), "mitAnderemReparieren", seite);
    m_mitAnderem->setVisible(false);
    connect(m_mitAnderem, &QPushButton::clicked, this, [this] {
        if (Fund* fund = nichtReparierbarerFund())
            emit mitAnderemReparierenGeklickt(fund);
    });
    const auto pruefeMitAnderem = [this] { m_mitAnderem->setVisible(nichtReparierbarerFund() != nullptr); };
    connect(raster->selectionModel(), &QItemSelectionModel::currentChanged, this, pruefeMitAnderem);
    connect(funde, &QAbstractItemModel::dataChanged, this, pruefeMitAnderem);
    fuss->addWidget(m_mitAnderem);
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
    m_reparaturHinweis = new TonLabel(Aussehen::Ton::Fehler, seite);
    m_reparaturHinweis->setObjectName(QStringLiteral("reparaturHinweis"));
    m_reparaturHinweis->setWordWrap(true);
    m_reparaturHinweis->setVisible(false);
    stapel->addWidget(m_reparaturHinweis);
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
        m_auswahlKopf->setText(Texte::ergebnisKopf(m_suche.nacharbeit(), abgebrochen));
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
    // Not while clips are still checked or repaired: what is saved then would lack dates and repairs.
    m_speichern->setEnabled(irgendeiner && m_suche.nacharbeit().art == Suche::Nacharbeit::Art::Keine);
}

Fund* ErgebnisSeite::nichtReparierbarerFund() const {
    const QModelIndex aktuell = m_raster->currentIndex();
    if (!aktuell.isValid() || !aktuell.data(FundModell::NichtReparierbarRolle).toBool())
        return nullptr;
    return m_modell->fund(aktuell.row());
}

void ErgebnisSeite::zeigeReparaturMenue(const QPoint& stelle) {
    // A right click makes its tile the current one first; the keyboard's menu key uses the current tile.
    if (const QModelIndex index = m_raster->indexAt(stelle); index.isValid())
        m_raster->setCurrentIndex(index);
    if (nichtReparierbarerFund() == nullptr)
        return;
    auto* menue = new QMenu(this);
    menue->setAttribute(Qt::WA_DeleteOnClose);
    // The find is looked up again when chosen: the search may have moved on while the menu was open.
    menue->addAction(m_mitAnderem->text(), m_mitAnderem, &QPushButton::click);
    const QPoint ort =
        m_raster->indexAt(stelle).isValid() ? stelle : m_raster->visualRect(m_raster->currentIndex()).center();
    menue->popup(m_raster->viewport()->mapToGlobal(ort));
}

void ErgebnisSeite::zeigeReparaturHinweis(const QString& text) {
    m_reparaturHinweis->setText(text);
    m_reparaturHinweis->setVisible(!text.isEmpty());
}
