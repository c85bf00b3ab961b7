// SPDX-License-Identifier: GPL-3.0-or-later
#include "ansichten/ErgebnisSeite.h"

#include "ansichten/AuswahlZeile.h"
#include "ansichten/Bausteine.h"
#include "ansichten/FundModell.h"
#include "ansichten/FundRaster.h"
#include "ansichten/Texte.h"
#include "suche/Suche.h"

#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

using Aussehen::Schrift;

namespace {

// Builds the three variants of the result screen once and afterwards only switches between them
// and refills their texts. The search is the source of truth: zeige reads its state and finds,
// while the grid shows the same finds through the model. A changed choice comes back from the
// model to auswahlGeaendert, which refreshes the footer line and decides whether saving is
// possible. Buttons, shortcuts and the menu end in signals, so saving, discarding and repairing
// happen outside this widget. Sentences for the screen reader leave through `ansage`, and several
// of them depend on the footer line being up to date.
constexpr int kopfRuheMs = 800;

QVBoxLayout* stapelFuer(QWidget* seite) {
    auto* stapel = new QVBoxLayout(seite);
    stapel->setContentsMargins(0, 0, 0, 0);
    stapel->setSpacing(12);
    return stapel;
}

// Made without text; zeige fills and hides both of these lines together, so they never leave an
// empty orange row.
QLabel* grundZeile(QWidget* seite) {
    auto* zeile = Bausteine::label({}, false, seite);
    zeile->setObjectName(QStringLiteral("abbruchGrund"));
    Bausteine::umbreche(*zeile);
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
    : QWidget(parent), m_suche(suche), m_varianten(new Seitenstapel(this)) {
    auto* stapel = new QVBoxLayout(this);
    stapel->setContentsMargins(0, 0, 0, 0);
    stapel->addWidget(m_varianten, 1);
    stapel->addWidget(baueKarte());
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
    m_gespeichertPfad = Bausteine::label({}, true, seite);
    m_gespeichertPfad->setObjectName(QStringLiteral("gespeichertPfad"));
    Bausteine::umbreche(*m_gespeichertPfad);
    m_gespeichertPfad->setTextInteractionFlags(Qt::TextSelectableByMouse);
    stapel->addWidget(m_gespeichertPfad);
    auto* reihe = Bausteine::reihe();
    m_zeigen = knopf(QStringLiteral("Im Dateimanager zeigen"), "zeigen", seite);
    connect(m_zeigen, &QPushButton::clicked, this, &ErgebnisSeite::zeigenGeklickt);
    auto* neu = knopf(QStringLiteral("Neue Suche"), "neueSuche", seite);
    connect(neu, &QPushButton::clicked, this, &ErgebnisSeite::neueSucheGeklickt);
    reihe->addWidget(m_zeigen);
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
    // Whatever this line says, a screen reader hears it, with the number of finds.
    m_auswahlKopf = new Meldezeile(seite);
    m_auswahlKopf->setFont(Aussehen::schrift(Schrift::Ueberschrift));
    m_auswahlKopf->setObjectName(QStringLiteral("auswahlKopf"));
    // A headline that counts along (clips being checked) is read once it has rested for a moment, so each
    // new number doesn't cut off the last; the final one is never lost.
    m_kopfRuhe.setSingleShot(true);
    m_kopfRuhe.setInterval(kopfRuheMs);
    connect(m_auswahlKopf, &Meldezeile::zeigtNeu, &m_kopfRuhe, qOverload<>(&QTimer::start));
    connect(&m_kopfRuhe, &QTimer::timeout, this, [this] {
        if (!m_auswahlKopf->isVisible())
            return;
        QString satz =
            m_auswahlKopf->text() + QStringLiteral(": ") + Texte::fundZahl(m_modell->rowCount()) + QLatin1Char('.');
        if (!m_auswahlGrund->text().isEmpty())
            satz += QLatin1Char(' ') + m_auswahlGrund->text();
        emit ansage(satz + QLatin1Char(' ') + auswahlText() + QLatin1Char('.'));
    });
    kopf->addWidget(m_auswahlKopf);
    kopf->addStretch(1);
    auto* alle = knopf(QStringLiteral("Alle"), "alle", seite);
    alle->setToolTip(QStringLiteral("Alle Clips auswählen (Strg+A)"));
    connect(alle, &QPushButton::clicked, this, [this] { waehleAlle(true); });
    auto* keine = knopf(QStringLiteral("Keine"), "keine", seite);
    keine->setToolTip(QStringLiteral("Keinen Clip auswählen"));
    connect(keine, &QPushButton::clicked, this, [this] { waehleAlle(false); });
    kopf->addWidget(alle);
    kopf->addWidget(keine);
    stapel->addLayout(kopf);
    m_auswahlGrund = grundZeile(seite);
    stapel->addWidget(m_auswahlGrund);

    m_modell = funde;
    m_raster = new FundRaster(funde, true, seite);
    // The menu key, Shift+F10 and a right click all ask for the current tile's menu.
    m_raster->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_raster, &QWidget::customContextMenuRequested, this, &ErgebnisSeite::zeigeReparaturMenue);
    m_raster->setObjectName(QStringLiteral("raster"));
    m_raster->setAccessibleDescription(
        QStringLiteral("Leertaste wählt einen Clip aus oder ab, Eingabe spielt ihn ab."));
    connect(m_raster, &FundRaster::vorschau, this, [this](const QModelIndex& index) {
        emit vorschauGewuenscht(index.data(FundModell::PfadRolle).toString());
    });
    connect(m_raster, &FundRaster::gekippt, this, [this](const QModelIndex& index) {
        const bool an = index.data(Qt::CheckStateRole).toInt() == Qt::Checked;
        emit ansage((an ? QStringLiteral("Ausgewählt. ") : QStringLiteral("Nicht ausgewählt. ")) + auswahlText() +
                    QLatin1Char('.'));
    });
    stapel->addWidget(m_raster, 1);
    // Ctrl+A anywhere on the choice does what "Alle" does.
    auto* alleKuerzel = new QShortcut(QKeySequence::SelectAll, seite);
    alleKuerzel->setContext(Qt::WidgetWithChildrenShortcut);
    connect(alleKuerzel, &QShortcut::activated, this, [this] { waehleAlle(true); });

    auto* fuss = Bausteine::reihe();
    m_auswahlZeile = new AuswahlZeile(*funde, seite);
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
    connect(m_raster->selectionModel(), &QItemSelectionModel::currentChanged, this, pruefeMitAnderem);
    connect(funde, &QAbstractItemModel::dataChanged, this, pruefeMitAnderem);
    fuss->addWidget(m_mitAnderem);
    auto* verwerfen = knopf(QStringLiteral("Verwerfen"), "verwerfen", seite);
    verwerfen->setToolTip(QStringLiteral("Alle Clips dieser Suche löschen, ohne zu speichern"));
    connect(verwerfen, &QPushButton::clicked, this, &ErgebnisSeite::frageVerwerfen);
    m_speichern = knopf(QStringLiteral("Ausgewählte speichern"), "speichern", seite);
    m_speichern->setDefault(true); // drawn as the default button; Return is bound by the main view
    m_speichern->setToolTip(QStringLiteral("Die ausgewählten Clips in den Speicherort verschieben (Strg+S)"));
    connect(m_speichern, &QPushButton::clicked, this, &ErgebnisSeite::speichernGeklickt);
    auto* speichernKuerzel = new QShortcut(QKeySequence::Save, seite);
    speichernKuerzel->setContext(Qt::WidgetWithChildrenShortcut);
    connect(speichernKuerzel, &QShortcut::activated, this, [this] {
        if (m_speichern->isEnabled())
            m_speichern->click();
    });
    fuss->addWidget(verwerfen);
    fuss->addWidget(m_speichern);
    stapel->addLayout(fuss);

    m_fehler = new TonLabel(Aussehen::Ton::Fehler, seite);
    m_fehler->setObjectName(QStringLiteral("speicherFehler"));
    Bausteine::umbreche(*m_fehler);
    stapel->addWidget(m_fehler);
    m_reparaturHinweis = new TonLabel(Aussehen::Ton::Fehler, seite);
    m_reparaturHinweis->setObjectName(QStringLiteral("reparaturHinweis"));
    Bausteine::umbreche(*m_reparaturHinweis);
    m_reparaturHinweis->setVisible(false);
    stapel->addWidget(m_reparaturHinweis);
    return seite;
}

QWidget* ErgebnisSeite::baueNichts() {
    auto* seite = new QWidget(this);
    seite->setObjectName(QStringLiteral("nichts"));
    auto* stapel = stapelFuer(seite);
    m_nichts = new Meldezeile(seite);
    m_nichts->setFont(Aussehen::schrift(Schrift::Ueberschrift));
    Bausteine::umbreche(*m_nichts);
    m_nichts->setObjectName(QStringLiteral("nichtsText"));
    // The reason is read when the headline changes, so zeige has to set m_nichtsGrund before
    // m_nichts. In the other order the sentence would carry the reason of the previous search.
    connect(m_nichts, &Meldezeile::zeigtNeu, this, [this](const QString& text) {
        emit ansage(m_nichtsGrund->text().isEmpty() ? text : text + QLatin1Char(' ') + m_nichtsGrund->text());
    });
    stapel->addWidget(m_nichts);
    m_nichtsGrund = grundZeile(seite);
    stapel->addWidget(m_nichtsGrund);
    m_zurueck = knopf(QStringLiteral("Zurück"), "zurueck", seite);
    connect(m_zurueck, &QPushButton::clicked, this, &ErgebnisSeite::zurueckGeklickt);
    stapel->addWidget(m_zurueck, 0, Qt::AlignLeft);
    stapel->addStretch(1);
    return seite;
}

QWidget* ErgebnisSeite::baueKarte() {
    auto* teil = new QWidget(this);
    auto* stapel = stapelFuer(teil);
    m_abbildZeile = new QWidget(teil);
    auto* reihe = Bausteine::reihe();
    reihe->setContentsMargins(0, 0, 0, 0);
    m_abbildZeile->setLayout(reihe);
    m_abbildText = Bausteine::label({}, true, m_abbildZeile);
    m_abbildText->setObjectName(QStringLiteral("abbildText"));
    Bausteine::umbreche(*m_abbildText);
    reihe->addWidget(m_abbildText, 1);
    auto* loeschen = knopf(QStringLiteral("Abbild löschen"), "abbildLoeschen", m_abbildZeile);
    loeschen->setToolTip(QStringLiteral("Die Abbilddatei der Karte und ihre Kopierliste löschen"));
    connect(loeschen, &QPushButton::clicked, this, &ErgebnisSeite::abbildLoeschenGeklickt);
    reihe->addWidget(loeschen);
    stapel->addWidget(m_abbildZeile);
    m_zuerstSichern = knopf(QStringLiteral("Karte zuerst sichern …"), "zuerstSichernNochmal", teil);
    m_zuerstSichern->setToolTip(QStringLiteral("Zurück zur Vorbereitung: die Karte zuerst in eine Abbilddatei "
                                               "kopieren und darin suchen"));
    connect(m_zuerstSichern, &QPushButton::clicked, this, &ErgebnisSeite::zuerstSichernGeklickt);
    stapel->addWidget(m_zuerstSichern, 0, Qt::AlignLeft);
    return teil;
}

void ErgebnisSeite::zeigeKarte() {
    const std::optional<QString>& abbild = m_suche.abbild();
    m_abbildZeile->setVisible(abbild.has_value());
    if (abbild)
        m_abbildText->setText(Texte::abbildText(QFileInfo(*abbild).fileName(), QFileInfo(*abbild).size()));
    // A search that already read a copy needs none: its image holds what the card gave.
    m_zuerstSichern->setVisible(m_suche.lesefehler().has_value() && !abbild);
}

void ErgebnisSeite::zeige(const std::optional<Speicherung>& gespeichert, const std::optional<QString>& speicherFehler) {
    zeigeKarte();
    const bool abgebrochen = m_suche.zustand().art == Suche::Zustand::Art::Abgebrochen;
    const QString grund = abgebrochen            ? m_suche.zustand().text
                          : m_suche.lesefehler() ? Texte::lesefehler(*m_suche.lesefehler())
                                                 : QString();
    for (QLabel* zeile : {m_auswahlGrund, m_nichtsGrund}) {
        zeile->setText(grund);
        zeile->setVisible(!grund.isEmpty());
    }
    if (gespeichert) {
        m_gespeichert->setzeText(Texte::gespeichert(gespeichert->clips, QFileInfo(gespeichert->ordner).fileName()));
        m_gespeichertPfad->setText(QDir::toNativeSeparators(gespeichert->ordner));
        m_varianten->setCurrentWidget(m_gespeichertSeite);
    } else if (m_modell->rowCount() > 0) {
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

void ErgebnisSeite::fokussiere() {
    if (m_varianten->currentWidget() == m_gespeichertSeite) {
        m_zeigen->setFocus(Qt::OtherFocusReason);
    } else if (m_varianten->currentWidget() == m_auswahlSeite) {
        // A grid that has never had a current tile would take the focus with nothing for the space
        // or Return key to act on, so the first tile becomes current. A tile that is already
        // current stays, which keeps the person's place when the focus returns.
        if (!m_raster->currentIndex().isValid() && m_raster->model()->rowCount() > 0)
            m_raster->setCurrentIndex(m_raster->model()->index(0, 0));
        m_raster->setFocus(Qt::OtherFocusReason);
    } else {
        m_zurueck->setFocus(Qt::OtherFocusReason);
    }
}

void ErgebnisSeite::waehleAlle(bool ausgewaehlt) {
    m_modell->waehleAlle(ausgewaehlt);
    emit ansage(auswahlText() + QLatin1Char('.'));
}

// Only as fresh as the last m_auswahlZeile->aktualisiere(); call it after auswahlGeaendert, not
// between a change and the recount.
QString ErgebnisSeite::auswahlText() const {
    return m_auswahlZeile->text();
}

void ErgebnisSeite::frageVerwerfen() {
    // The work folder may hold hours of a card's clips: one key press must not delete them. A question, not
    // the trash: the trash would keep gigabytes on the destination disk out of sight, and a drive without
    // a trash folder would delete at once after all.
    const int anzahl = m_modell->rowCount();
    auto* frage = new QMessageBox(QMessageBox::Warning, QStringLiteral("Clips verwerfen"),
                                  anzahl == 1 ? QStringLiteral("1 Clip verwerfen? Er wird gelöscht.")
                                              : QStringLiteral("%1 Clips verwerfen? Sie werden gelöscht.").arg(anzahl),
                                  QMessageBox::NoButton, this);
    frage->setObjectName(QStringLiteral("verwerfenFrage"));
    frage->setAttribute(Qt::WA_DeleteOnClose);
    QAbstractButton* verwerfen = frage->addButton(QStringLiteral("Verwerfen"), QMessageBox::DestructiveRole);
    QPushButton* abbrechen = frage->addButton(QStringLiteral("Abbrechen"), QMessageBox::RejectRole);
    frage->setDefaultButton(abbrechen);
    frage->setEscapeButton(abbrechen);
    connect(frage, &QMessageBox::finished, this, [this, frage, verwerfen] {
        if (frage->clickedButton() == verwerfen)
            emit zurueckGeklickt();
    });
    frage->open();
}

void ErgebnisSeite::auswahlGeaendert() {
    m_auswahlZeile->aktualisiere();
    // Not while clips are still checked or repaired: what is saved then would lack dates and repairs.
    m_speichern->setEnabled(m_modell->auswahl().anzahl > 0 &&
                            m_suche.nacharbeit().art == Suche::Nacharbeit::Art::Keine);
}

// The row can be passed straight to m_modell because the grid is built on that same model. A
// sorting or filtering layer between them would make this return the wrong find. A role without a
// value reads as false and gives no find.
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
    // Repair is the menu's only entry, so a tile that doesn't qualify gets no menu instead of an
    // empty one.
    if (nichtReparierbarerFund() == nullptr)
        return;
    auto* menue = new QMenu(this);
    menue->setAttribute(Qt::WA_DeleteOnClose);
    // The find is looked up again when chosen: the search may have moved on while the menu was open.
    menue->addAction(m_mitAnderem->text(), m_mitAnderem, &QPushButton::click);
    // A request from the keyboard can carry a point that lies on no tile; the menu then opens at
    // the centre of the current tile, so it is clear which clip it concerns.
    const QPoint ort =
        m_raster->indexAt(stelle).isValid() ? stelle : m_raster->visualRect(m_raster->currentIndex()).center();
    // Both possible points are in the viewport's coordinates, as indexAt and visualRect use them,
    // so the viewport does the mapping and not the grid's frame.
    menue->popup(m_raster->viewport()->mapToGlobal(ort));
}

// The text stays until the next call, through changes of variant too, so the caller has to pass an
// empty one when the hint no longer applies.
void ErgebnisSeite::zeigeReparaturHinweis(const QString& text) {
    m_reparaturHinweis->setText(text);
    m_reparaturHinweis->setVisible(!text.isEmpty());
}
