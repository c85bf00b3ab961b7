// SPDX-License-Identifier: GPL-3.0-or-later
#include "ansichten/VorbereitungSeite.h"

#include "ansichten/Aussehen.h"
#include "ansichten/Bausteine.h"
#include "gemeinsam/GroessenText.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using Aussehen::Schrift;

// Builds every widget once; zeige later fills, shows and hides them. The two boxes come first
// because they create the buttons that fokussiere and ordneTabFolge rely on.
VorbereitungSeite::VorbereitungSeite(QWidget* parent) : QWidget(parent) {
    auto* stapel = new QVBoxLayout(this);
    stapel->setContentsMargins(0, 0, 0, 0);
    stapel->setSpacing(16);
    stapel->addWidget(baueKartenKasten());
    stapel->addWidget(baueOrdnerKasten());

    auto* startReihe = Bausteine::reihe();
    auto* nurLesen = Bausteine::label(
        QStringLiteral("Kadrello liest die Karte nur. Es schreibt nichts darauf und geht nicht ins Internet."),
        Schrift::Hinweis, true, this);
    Bausteine::umbreche(*nurLesen);
    startReihe->addWidget(nurLesen, 1);
    m_starten = new Knopf(QStringLiteral("Suche starten"), this);
    m_starten->setObjectName(QStringLiteral("starten"));
    m_starten->setDefault(true); // drawn as the default button; Return is bound by the main view
    // Stays locked until zeige passes on a state that is ready to start.
    m_starten->setEnabled(false);
    connect(m_starten, &QPushButton::clicked, this, &VorbereitungSeite::startenGeklickt);
    startReihe->addWidget(m_starten, 0, Qt::AlignTop);
    stapel->addLayout(startReihe);
    // Why the button is grey, where it can be read; a disabled button can't take the focus to say it.
    m_startHinweis = Bausteine::label({}, Schrift::Hinweis, true, this);
    m_startHinweis->setObjectName(QStringLiteral("startHinweis"));
    Bausteine::umbreche(*m_startHinweis);
    m_startHinweis->setAlignment(Qt::AlignRight);
    stapel->addWidget(m_startHinweis);
    stapel->addStretch(1);
}

bool VorbereitungSeite::zuerstSichern() const {
    return m_zuerstSichern->isChecked();
}

void VorbereitungSeite::setzeZuerstSichern(bool an) {
    m_zuerstSichern->setChecked(an);
}

// Looks for the row that ordneTabFolge has given StrongFocus; at most one has it. With no drives
// listed the focus goes to the folder button.
void VorbereitungSeite::fokussiere() {
    QWidget* ziel = m_ordnerWaehlen;
    for (LaufwerkKnopf* knopf : std::as_const(m_knoepfe))
        if (knopf->focusPolicy() == Qt::StrongFocus)
            ziel = knopf; // the chosen row, or the first: the one Tab stops at
    ziel->setFocus(Qt::OtherFocusReason);
}

Kasten* VorbereitungSeite::baueKartenKasten() {
    auto* kasten = new Kasten(QStringLiteral("Karte"), this);
    kasten->setObjectName(QStringLiteral("kartenKasten"));
    auto* kopf = Bausteine::reihe();
    kopf->addWidget(Bausteine::label(QStringLiteral("Karte"), Schrift::Ueberschrift, false, kasten));
    kopf->addStretch(1);
    m_neuEinlesen = new Knopf(QStringLiteral("Neu einlesen"), kasten);
    m_neuEinlesen->setObjectName(QStringLiteral("neuEinlesen"));
    m_neuEinlesen->setToolTip(QStringLiteral("Die Liste der Karten und Laufwerke neu lesen"));
    connect(m_neuEinlesen, &QPushButton::clicked, this, &VorbereitungSeite::neuEinlesenGeklickt);
    m_abbildWaehlen = new Knopf(QStringLiteral("Abbilddatei wählen …"), kasten);
    m_abbildWaehlen->setObjectName(QStringLiteral("abbildWaehlen"));
    m_abbildWaehlen->setToolTip(QStringLiteral("Statt einer Karte eine Abbilddatei durchsuchen, etwa eine frühere "
                                               "Sicherung"));
    connect(m_abbildWaehlen, &QPushButton::clicked, this, &VorbereitungSeite::abbildWaehlenGeklickt);
    kopf->addWidget(m_abbildWaehlen);
    kopf->addWidget(m_neuEinlesen);
    kasten->stapel()->addLayout(kopf);

    m_keinLaufwerk =
        Bausteine::label(QStringLiteral("Steck die Speicherkarte ein, sie erscheint dann hier."), true, kasten);
    m_keinLaufwerk->setObjectName(QStringLiteral("keinLaufwerk"));
    m_keinLaufwerk->setContentsMargins(0, 8, 0, 8);
    kasten->stapel()->addWidget(m_keinLaufwerk);

    m_zeilen = new QVBoxLayout;
    m_zeilen->setContentsMargins(0, 0, 0, 0);
    m_zeilen->setSpacing(0);
    kasten->stapel()->addLayout(m_zeilen);
    m_zuerstSichern = new QCheckBox(QStringLiteral("Karte zuerst sichern (empfohlen bei Lesefehlern)"), kasten);
    m_zuerstSichern->setObjectName(QStringLiteral("zuerstSichern"));
    m_zuerstSichern->setToolTip(QStringLiteral("Kadrello kopiert die Karte zuerst in eine Abbilddatei im Speicherort "
                                               "und sucht darin. Eine unterbrochene Kopie setzt beim nächsten Mal "
                                               "dort fort."));
    kasten->stapel()->addWidget(m_zuerstSichern);
    return kasten;
}

// All lines of the box exist from the start, whether or not a folder is chosen. Which of them can
// be seen is decided by zeige alone.
Kasten* VorbereitungSeite::baueOrdnerKasten() {
    const QString titel = QStringLiteral("Speicherort für gefundene Clips");
    auto* kasten = new Kasten(titel, this);
    kasten->setObjectName(QStringLiteral("ordnerKasten"));
    auto* kopf = Bausteine::reihe();
    kopf->addWidget(Bausteine::label(titel, Schrift::Ueberschrift, false, kasten));
    kopf->addStretch(1);
    m_ordnerWaehlen = new Knopf(QStringLiteral("Ordner wählen …"), kasten);
    m_ordnerWaehlen->setObjectName(QStringLiteral("ordnerWaehlen"));
    m_ordnerWaehlen->setToolTip(QStringLiteral("Den Ordner wählen, in den die geretteten Clips kommen"));
    connect(m_ordnerWaehlen, &QPushButton::clicked, this, &VorbereitungSeite::ordnerWaehlenGeklickt);
    kopf->addWidget(m_ordnerWaehlen);
    kasten->stapel()->addLayout(kopf);

    m_ordnerRat =
        Bausteine::label(QStringLiteral("Am besten ein Ordner auf einer anderen Platte als der Karte."), true, kasten);
    kasten->stapel()->addWidget(m_ordnerRat);
    // Holds the chosen folder's path and, like the free space below it, takes the place of the
    // advice as soon as there is a folder.
    m_pfad = new MittigGekuerzt(kasten);
    m_pfad->setObjectName(QStringLiteral("pfad"));
    kasten->stapel()->addWidget(m_pfad);
    m_frei = Bausteine::label({}, true, kasten);
    m_frei->setObjectName(QStringLiteral("frei"));
    kasten->stapel()->addWidget(m_frei);
    m_hinweis = new SymbolZeile(Aussehen::Symbol::Warnung, Aussehen::Ton::Warnung, kasten);
    m_hinweis->setObjectName(QStringLiteral("zielHinweis"));
    kasten->stapel()->addWidget(m_hinweis);

    // A widget of its own around text and button, so that one setVisible hides the whole offer of
    // an earlier search.
    m_reste = new QWidget(kasten);
    m_reste->setObjectName(QStringLiteral("reste"));
    auto* reste = Bausteine::reihe();
    reste->setContentsMargins(0, 0, 0, 0);
    m_reste->setLayout(reste);
    m_resteText = Bausteine::label({}, false, m_reste);
    m_resteText->setObjectName(QStringLiteral("resteText"));
    Bausteine::umbreche(*m_resteText);
    reste->addWidget(m_resteText, 1);
    // Kept in a local variable because nothing changes it later; it appears and disappears with
    // m_reste, its parent.
    auto* uebernehmen = new Knopf(QStringLiteral("Übernehmen"), m_reste);
    uebernehmen->setObjectName(QStringLiteral("uebernehmen"));
    uebernehmen->setToolTip(QStringLiteral("Die Clips dieser früheren Suche zur Wahl öffnen"));
    connect(uebernehmen, &QPushButton::clicked, this, &VorbereitungSeite::uebernehmenGeklickt);
    reste->addWidget(uebernehmen);
    kasten->stapel()->addWidget(m_reste);
    return kasten;
}

// Brings the whole page in line with the given state. It can be called as often as needed: each
// part is set from the state, not from what was shown before.
void VorbereitungSeite::zeige(const VorbereitungsStand& stand) {
    zeigeLaufwerke(stand.laufwerke, stand.gewaehlt);

    // Advice and path exclude each other. Without a folder, path and free space are hidden and
    // keep their old texts, which are overwritten before they are shown with new ones.
    m_ordnerRat->setVisible(!stand.ziel);
    m_pfad->setVisible(stand.ziel.has_value());
    m_frei->setVisible(stand.ziel.has_value());
    if (stand.ziel) {
        m_pfad->setzeText(*stand.ziel);
        m_frei->setText(groessenText(stand.frei) + QStringLiteral(" frei"));
    }
    m_hinweis->setVisible(stand.hinweis.has_value());
    m_hinweis->setzeText(stand.hinweis.value_or(QString()));
    m_reste->setVisible(stand.reste.has_value());
    m_resteText->setText(stand.reste.value_or(QString()));
    // The lock follows startbereit alone; the hint only explains it and doesn't change whether the
    // button can be pressed.
    m_starten->setEnabled(stand.startbereit);
    m_startHinweis->setText(stand.startHinweis);
    m_startHinweis->setVisible(!stand.startHinweis.isEmpty());
    // The same reason goes to the label, the tooltip and the accessible description, so mouse and
    // screen reader users get it too. An empty hint clears the description again.
    m_starten->setToolTip(stand.startHinweis.isEmpty() ? QStringLiteral("Die Karte nach gelöschten Clips durchsuchen")
                                                       : stand.startHinweis);
    m_starten->setAccessibleDescription(stand.startHinweis);
}

void VorbereitungSeite::zeigeLaufwerke(const QList<Laufwerk>& laufwerke, const std::optional<Laufwerk>& gewaehlt) {
    m_keinLaufwerk->setVisible(laufwerke.isEmpty());
    // Rows are rebuilt only when the list itself changed, so a hovered row doesn't flicker on every update.
    if (laufwerke != m_gezeigt) {
        // Deleting a row also takes it out of the layout; the list still holds the dead pointers
        // and has to be cleared before new ones are added.
        qDeleteAll(m_knoepfe);
        m_knoepfe.clear();
        for (const Laufwerk& laufwerk : laufwerke) {
            auto* knopf = new LaufwerkKnopf(laufwerk, this);
            // The drive is captured by value, since the loop's reference points into the caller's
            // list, which may be gone by the time of a click.
            connect(knopf, &LaufwerkKnopf::clicked, this, [this, laufwerk] { emit laufwerkGeklickt(laufwerk); });
            m_zeilen->addWidget(knopf);
            // At once, not when the layout gets round to it: the focus may be put on it right away.
            knopf->show();
            m_knoepfe.append(knopf);
        }
        // Remembered for the comparison on the next call.
        m_gezeigt = laufwerke;
    }
    // Runs even when the rows were kept, because the choice can change while the list doesn't.
    // Without a chosen drive the empty optional equals none of them, and every row is deselected.
    for (LaufwerkKnopf* knopf : std::as_const(m_knoepfe))
        knopf->setzeGewaehlt(gewaehlt == knopf->laufwerk());
    // Comes last, as it reads the selection just set and must cover newly made rows.
    ordneTabFolge();
}

void VorbereitungSeite::ordneTabFolge() {
    // Tab stops once in the group of drives, on the chosen one (or the first); arrows move inside.
    LaufwerkKnopf* halt = m_knoepfe.isEmpty() ? nullptr : m_knoepfe.first();
    for (LaufwerkKnopf* knopf : std::as_const(m_knoepfe))
        if (knopf->gewaehlt())
            halt = knopf;
    for (LaufwerkKnopf* knopf : std::as_const(m_knoepfe))
        knopf->setFocusPolicy(knopf == halt ? Qt::StrongFocus : Qt::ClickFocus);
    // The rows are made after the buttons; the order follows the screen from top to bottom.
    setTabOrder(m_abbildWaehlen, m_neuEinlesen);
    QWidget* vorher = m_neuEinlesen;
    for (LaufwerkKnopf* knopf : std::as_const(m_knoepfe)) {
        setTabOrder(vorher, knopf);
        vorher = knopf;
    }
    setTabOrder(vorher, m_zuerstSichern);
    setTabOrder(m_zuerstSichern, m_ordnerWaehlen);
    setTabOrder(m_ordnerWaehlen, m_starten);
}
