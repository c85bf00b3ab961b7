// SPDX-License-Identifier: GPL-3.0-or-later
#include "AnsichtTestHilfe.h"
#include "ansichten/Bausteine.h"

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QPushButton>

namespace {

// Checks the page on which drive and target folder are chosen, up to the point where a search may
// start. The fixture's fields play the outside world: laufwerke is the drive list,
// antwortDesDialogs the folder dialog's answer, and frei and liegtAufKarte describe the chosen
// folder. A test sets them, opens the window or clicks, and then looks at the widgets. A changed
// field shows only after an action that makes the window read it again, such as neuEinlesen.
Laufwerk karte(const char* id, qint64 groesse = 8'000'000'000) {
    return {QString::fromLatin1(id), QStringLiteral("SD-Karte ") + QString::fromLatin1(id), groesse, false};
}

using Vorbereitung = AnsichtTest;

// A lone drive is chosen at once; with none or several the choice stays empty, so the user has to
// decide between cards.
TEST_F(Vorbereitung, ersteAnzeigeWaehltNurEinEinzigesLaufwerk) {
    const struct {
        QList<Laufwerk> liste;
        std::optional<Laufwerk> gewaehlt;
    } faelle[] = {{{}, std::nullopt}, {{karte("sdb")}, karte("sdb")}, {{karte("sdb"), karte("sdc")}, std::nullopt}};
    for (const auto& fall : faelle) {
        SCOPED_TRACE(fall.liste.size());
        laufwerke = fall.liste;
        oeffne();
        EXPECT_EQ(ansicht->gewaehlt(), fall.gewaehlt);
        EXPECT_EQ(ansicht->findChildren<LaufwerkKnopf*>().size(), fall.liste.size());
        EXPECT_EQ(kind<QLabel>("keinLaufwerk")->isVisible(), fall.liste.isEmpty());
    }
}

// A choice survives rereading only if an equal entry is still listed. Two drives at the start keep
// the automatic choice out of the way, so the click alone makes it.
TEST_F(Vorbereitung, neuEinlesenBehaeltGleicheWahlUndVerwirftGeaenderte) {
    laufwerke = {karte("sdb"), karte("sdc")};
    antwortDesDialogs = ordner.path();
    oeffne();
    klicke("ordnerWaehlen");
    QTest::mouseClick(ansicht->findChildren<LaufwerkKnopf*>().at(0), Qt::LeftButton);
    ASSERT_EQ(ansicht->gewaehlt(), karte("sdb"));

    laufwerke.append(karte("sdd"));
    klicke("neuEinlesen");
    EXPECT_EQ(ansicht->gewaehlt(), karte("sdb")) << "still listed, though the list grew";

    // Same id, but 4 GB instead of 8 GB. The second card stays in the list, so nothing is chosen
    // automatically and the loss of the old choice can be seen.
    laufwerke = {karte("sdb", 4'000'000'000), karte("sdc")};
    klicke("neuEinlesen");
    EXPECT_EQ(ansicht->gewaehlt(), std::nullopt) << "a drive whose size reads differently counts as gone";

    laufwerke = {karte("sdb", 4'000'000'000)};
    klicke("neuEinlesen");
    EXPECT_EQ(ansicht->gewaehlt(), karte("sdb", 4'000'000'000)) << "the only entry is picked again";
    // The folder has outlasted all three readings, even the one that dropped the drive.
    EXPECT_EQ(ansicht->ziel(), ordner.path());
}

// The rows act as a radio group: a second click must not switch the chosen row off, and the other
// row stays unchosen.
TEST_F(Vorbereitung, klickAufDieGewaehlteZeileAendertNichts) {
    laufwerke = {karte("sdb"), karte("sdc")};
    oeffne();
    auto* zeile = ansicht->findChildren<LaufwerkKnopf*>().at(1);
    QTest::mouseClick(zeile, Qt::LeftButton);
    QTest::mouseClick(zeile, Qt::LeftButton);
    EXPECT_EQ(ansicht->gewaehlt(), karte("sdc"));
    EXPECT_TRUE(zeile->gewaehlt());
    EXPECT_FALSE(ansicht->findChildren<LaufwerkKnopf*>().at(0)->gewaehlt());
}

TEST_F(Vorbereitung, laufwerkeSindEineRadiogruppeInDerTabFolgeDesBildschirms) {
    laufwerke = {karte("sdb", 8'000'000'000), karte("sdc", 16'000'000'000), karte("sdd")};
    oeffne();
    const auto zeilen = ansicht->findChildren<LaufwerkKnopf*>();
    ASSERT_EQ(zeilen.size(), 3);
    QAccessibleInterface* zweite = QAccessible::queryAccessibleInterface(zeilen[1]);
    EXPECT_EQ(zweite->role(), QAccessible::RadioButton);
    EXPECT_EQ(zweite->text(QAccessible::Name), QStringLiteral("SD-Karte sdc"));
    EXPECT_EQ(zweite->text(QAccessible::Description), QStringLiteral("16 GB"));
    EXPECT_FALSE(zweite->state().checked);

    // Tab enters the group once, on its first row while none is chosen, and leaves it with the next Tab.
    const auto tab = [&](QWidget* von) {
        von->setFocus();
        QTest::keyClick(von, Qt::Key_Tab);
        return QApplication::focusWidget();
    };
    EXPECT_EQ(tab(kind("neuEinlesen")), zeilen[0]);
    EXPECT_EQ(tab(zeilen[0]), kind("zuerstSichern")) << "then the box below the cards";
    EXPECT_EQ(tab(kind("zuerstSichern")), kind("ordnerWaehlen"));

    zeilen[0]->setFocus();
    QTest::keyClick(zeilen[0], Qt::Key_Space);
    EXPECT_EQ(ansicht->gewaehlt(), karte("sdb", 8'000'000'000));
    QTest::keyClick(zeilen[0], Qt::Key_Down);
    EXPECT_EQ(ansicht->gewaehlt(), karte("sdc", 16'000'000'000)) << "the arrow moves the choice";
    EXPECT_EQ(QApplication::focusWidget(), zeilen[1]);
    EXPECT_TRUE(zweite->state().checked);
    EXPECT_FALSE(zeilen[0]->gewaehlt());
    QTest::keyClick(zeilen[1], Qt::Key_Up);
    EXPECT_EQ(ansicht->gewaehlt(), karte("sdb", 8'000'000'000));

    zeilen[0]->setFocus();
    QTest::keyClick(zeilen[0], Qt::Key_Down);
    EXPECT_EQ(tab(kind("neuEinlesen")), zeilen[1]) << "Tab comes back to the chosen row";
    EXPECT_EQ(tab(zeilen[1]), kind("zuerstSichern"));
    QTest::keyClick(kind("zuerstSichern"), Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), zeilen[1]);
}

// The folder is set, so the missing drive is the only thing in the way. Return is tried as well,
// since the key must not get past the disabled button.
TEST_F(Vorbereitung, ohneLaufwerkBleibtDerStartGesperrt) {
    antwortDesDialogs = ordner.path();
    oeffne();
    klicke("ordnerWaehlen");
    EXPECT_TRUE(kind<QLabel>("keinLaufwerk")->isVisible());
    EXPECT_FALSE(kind("starten")->isEnabled());
    drueckeReturn();
    EXPECT_EQ(zustand(), Suche::Zustand::Art::Bereit);
}

TEST_F(Vorbereitung, ordnerZeigtPfadFreienPlatzUndWarnungen) {
    laufwerke = {karte("sdb", 8'000'000'000)};
    oeffne();
    EXPECT_FALSE(kind("starten")->isEnabled()) << "drive without a folder";
    EXPECT_FALSE(kind<SymbolZeile>("zielHinweis")->isVisible());

    antwortDesDialogs = QStringLiteral("/media/nutzer/Platte/Clips");
    frei = 7'999'999'999;
    liegtAufKarte = true;
    klicke("ordnerWaehlen");
    EXPECT_EQ(kind<MittigGekuerzt>("pfad")->ganzerText(), *antwortDesDialogs);
    EXPECT_EQ(text("frei"), QStringLiteral("8 GB frei"));
    EXPECT_TRUE(
        kind<SymbolZeile>("zielHinweis")->text().startsWith(QStringLiteral("Dieser Ordner liegt auf der Karte")));
    EXPECT_FALSE(kind("starten")->isEnabled());
    drueckeReturn();
    EXPECT_EQ(zustand(), Suche::Zustand::Art::Bereit);

    liegtAufKarte = false;
    klicke("neuEinlesen");
    EXPECT_TRUE(kind<SymbolZeile>("zielHinweis")->text().startsWith(QStringLiteral("Hier ist weniger frei")));
    EXPECT_TRUE(kind("starten")->isEnabled()) << "little space warns but doesn't block";
}

TEST_F(Vorbereitung, abgebrochenerDialogLaesstDenOrdner) {
    antwortDesDialogs = ordner.path();
    oeffne();
    klicke("ordnerWaehlen");
    // An empty optional stands for a dialog closed without a choice.
    antwortDesDialogs.reset();
    klicke("ordnerWaehlen");
    EXPECT_EQ(ansicht->ziel(), ordner.path());
    EXPECT_EQ(dialogStarts, (QStringList{QDir::homePath(), ordner.path()})) << "home first, then the last choice";
}

// Asks for far less than the minimum; the window must hold its lower bound in both directions.
TEST_F(Vorbereitung, inhaltWirdNieKleinerAls780Mal580) {
    oeffne();
    ansicht->resize(300, 200);
    EXPECT_GE(ansicht->width(), 780);
    EXPECT_GE(ansicht->height(), 580);
}

} // namespace
