// SPDX-License-Identifier: GPL-3.0-or-later
#include "ansichten/FundRaster.h"

#include "ansichten/Aussehen.h"
#include "ansichten/FundModell.h"
#include "ansichten/FundTexte.h"
#include "gemeinsam/GroessenText.h"
#include "support/Medien.h"
#include "support/Pool.h"

#include <QAbstractItemModelTester>
#include <QAccessible>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSortFilterProxyModel>
#include <QTemporaryDir>
#include <QTest>

#include <ctime>
#include <gtest/gtest.h>

namespace {

// Builds a find for a path that nothing creates, so tests using it work from the name and size
// alone. The extension matters because titles are derived from it, and the default 1000 bytes
// reads as "1 KB".
std::shared_ptr<Fund> fund(const char* name, qint64 groesse = 1000) {
    return std::make_shared<Fund>(QStringLiteral("/arbeit/fund.1/") + QString::fromLatin1(name), groesse);
}

TEST(FundRaster, spaltenVonMindestens190PunktenMit12PunktenAbstand) {
    // n columns need n × 190 + (n − 1) × 12 points: 392 for two, 594 for three, 1200 for six. The
    // cases sit on both sides of these limits, so 391 still gives one column and 1199 gives five.
    // A width of 0, as before the first layout, must still give one column.
    const struct {
        int breite;
        int spalten;
    } faelle[] = {{0, 1}, {380, 1}, {391, 1}, {392, 2}, {400, 2}, {593, 2}, {594, 3}, {1199, 5}, {1200, 6}};
    for (const auto& fall : faelle) {
        SCOPED_TRACE(fall.breite);
        EXPECT_EQ(FundRaster::spaltenzahl(fall.breite), fall.spalten);
    }
}

TEST(FundModell, folgtDerListeMitEinfuegenUndEntfernenStattNeuaufbau) {
    FundModell modell;
    QSignalSpy eingefuegt(&modell, &QAbstractItemModel::rowsInserted);
    QSignalSpy entfernt(&modell, &QAbstractItemModel::rowsRemoved);
    QSignalSpy zurueckgesetzt(&modell, &QAbstractItemModel::modelReset);
    QSignalSpy geaendert(&modell, &QAbstractItemModel::dataChanged);

    const auto a = fund("a.mp4"), b = fund("b.mp4"), c = fund("c.mp4"), d = fund("d.mp4"), e = fund("e.mp4");
    modell.haengeAn({a, b, c, d});
    modell.entferne(1, 2); // b and c gone
    modell.haengeAn({e});
    ASSERT_EQ(modell.rowCount(), 3);
    EXPECT_EQ(modell.fund(0), a.get());
    EXPECT_EQ(modell.fund(1), d.get());
    EXPECT_EQ(modell.fund(2), e.get());
    EXPECT_EQ(modell.fund(d.get()), d) << "a find is found by its pointer in its new row";
    EXPECT_EQ(modell.fund(b.get()), nullptr) << "a removed find is not";
    EXPECT_EQ(zurueckgesetzt.count(), 0);
    ASSERT_EQ(entfernt.count(), 1);
    EXPECT_EQ(entfernt[0][1].toInt(), 1);
    EXPECT_EQ(entfernt[0][2].toInt(), 2);
    EXPECT_EQ(eingefuegt.count(), 2);

    // A find that changes announces only its own row; a removed one announces nothing any more.
    d->setzeGroesse(5);
    b->setzeGroesse(5);
    ASSERT_EQ(geaendert.count(), 1);
    EXPECT_EQ(geaendert[0][0].value<QModelIndex>().row(), 1);
    EXPECT_EQ(geaendert[0][1].value<QModelIndex>().row(), 1);
}

TEST(FundModell, nimmtNachDemLeerenNeuAuf_undUebergehtZeilenDieEsNichtGibt) {
    FundModell modell;
    const auto a = fund("a.mp4"), b = fund("b.mp4");
    modell.haengeAn({a, b});
    modell.entferne(1, 2);
    modell.entferne(-1, 0);
    ASSERT_EQ(modell.rowCount(), 2) << "an announcement beyond the rows changes nothing";
    modell.entferne(0, 1);
    EXPECT_EQ(modell.rowCount(), 0);
    modell.haengeAn({b, a});
    EXPECT_EQ(modell.fund(0), b.get());
    EXPECT_EQ(modell.fund(1), a.get());
}

TEST(FundModell, meldetJedeAenderungEinerAuswahl) {
    FundModell modell;
    const auto a = fund("a.mp4"), b = fund("b.mp4");
    modell.haengeAn({a, b, fund("c.mp4", 500)});
    QSignalSpy auswahl(&modell, &FundModell::auswahlGeaendert);
    QSignalSpy geaendert(&modell, &QAbstractItemModel::dataChanged);
    b->setzeAusgewaehlt(false);
    a->setzeGroesse(7);
    EXPECT_EQ(auswahl.count(), 1);
    EXPECT_EQ(modell.auswahl().anzahl, 2);
    EXPECT_EQ(modell.auswahl().bytes, 507);

    // All at once: one change of every row, one change of the selection.
    geaendert.clear();
    auswahl.clear();
    modell.waehleAlle(false);
    EXPECT_FALSE(a->ausgewaehlt());
    EXPECT_EQ(modell.auswahl().anzahl, 0);
    EXPECT_EQ(auswahl.count(), 1);
    ASSERT_EQ(geaendert.count(), 1);
    EXPECT_EQ(geaendert[0][0].value<QModelIndex>().row(), 0);
    EXPECT_EQ(geaendert[0][1].value<QModelIndex>().row(), 2);
    modell.waehleAlle(true);
    EXPECT_EQ(modell.auswahl().anzahl, 3);
    EXPECT_EQ(modell.index(1).data(Qt::CheckStateRole).toInt(), Qt::Checked);
}

TEST(FundModell, rollenTragenAllesWasDieKachelZeigtUndDieAuswahlIstSetzbar) {
    FundModell modell;
    const auto a = fund("f0001.MTS", 1'500'000);
    modell.haengeAn({a});
    const QModelIndex index = modell.index(0);
    EXPECT_EQ(index.data(Qt::DisplayRole).toString(), QStringLiteral("AVCHD-Clip"));
    EXPECT_EQ(index.data(FundModell::InfoRolle).toString(), QStringLiteral("1,5 MB"));
    EXPECT_EQ(index.data(Qt::AccessibleTextRole).toString(),
              QStringLiteral("AVCHD-Clip, 1,5 MB, ohne Vorschau, ausgewählt"));
    EXPECT_TRUE(
        index.data(Qt::AccessibleDescriptionRole).toString().startsWith(QStringLiteral("AVCHD, ohne Vorschau:")));
    EXPECT_EQ(index.data(Qt::ToolTipRole).toString(),
              QStringLiteral("Ohne Aufnahmedatum\n1,5 MB\nDatei f0001.MTS von der Karte\nAVCHD, ohne Vorschau: Solche "
                             "Clips prüft Kadrello nicht. Gespeichert werden sie trotzdem."))
        << "no path into the work folder";
    EXPECT_TRUE(index.data(FundModell::AvchdRolle).toBool());
    EXPECT_FALSE(index.data(FundModell::LesbarRolle).isValid()) << "not known before the evaluation";
    EXPECT_EQ(index.data(FundModell::BildSchluesselRolle).toULongLong(), 0u) << "no thumbnail yet";
    EXPECT_TRUE(modell.flags(index) & Qt::ItemIsUserCheckable);

    EXPECT_EQ(index.data(Qt::CheckStateRole).toInt(), Qt::Checked);
    EXPECT_TRUE(modell.setData(index, Qt::Unchecked, Qt::CheckStateRole));
    EXPECT_FALSE(a->ausgewaehlt());
    EXPECT_EQ(index.data(Qt::AccessibleTextRole).toString(),
              QStringLiteral("AVCHD-Clip, 1,5 MB, ohne Vorschau, nicht ausgewählt"));
    EXPECT_FALSE(modell.setData(index, QStringLiteral("x"), Qt::DisplayRole)) << "only the selection can be set";
}

TEST(FundModell, bestehtDenModelltesterWaehrendDieSucheAnhaengtUndEntfernt) {
    FundModell modell;
    QAbstractItemModelTester tester(&modell, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QList<std::shared_ptr<Fund>> funde;
    for (int i = 0; i < 12; ++i) {
        funde.append(fund(QByteArray("f%1.mp4").replace("%1", QByteArray::number(i)).constData(), 1000 + i));
        if (i % 3 == 2)
            modell.haengeAn(funde.mid(i - 2, 3));
    }
    ASSERT_EQ(modell.rowCount(), 12);
    modell.entferne(7, 7);
    modell.entferne(1, 2);
    modell.haengeAn({fund("neu.mp4")});
    ASSERT_EQ(modell.rowCount(), 10);
    for (int i = 0; i < modell.rowCount(); i += 2)
        modell.setData(modell.index(i), Qt::Unchecked, Qt::CheckStateRole);
    funde.first()->setzeGroesse(99);
    modell.waehleAlle(true);
    EXPECT_EQ(modell.fund(1), funde.at(3).get());
    modell.entferne(0, modell.rowCount() - 1);
    EXPECT_EQ(modell.rowCount(), 0);
}

struct Raster : ::testing::Test {
    FundModell modell;
    std::shared_ptr<Fund> a = fund("a.mp4"), b = fund("b.mp4"), c = fund("c.mp4");

    std::unique_ptr<FundRaster> zeige(bool waehlbar, QAbstractItemModel* ueber = nullptr) {
        if (modell.rowCount() == 0)
            modell.haengeAn({a, b, c});
        auto raster = std::make_unique<FundRaster>(ueber ? ueber : &modell, waehlbar);
        raster->resize(400, 500);
        raster->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(raster.get()));
        return raster;
    }
};

TEST_F(Raster, tastaturBewegtDieAktuelleKachelUndLeertasteKipptSie) {
    const auto d = fund("d.mp4"), e = fund("e.mp4");
    auto raster = zeige(true);
    modell.haengeAn({d, e});
    ASSERT_EQ(raster->spalten(), 2);
    raster->setFocus();
    raster->setCurrentIndex(modell.index(0));
    const struct {
        Qt::Key taste;
        int zeile;
    } schritte[] = {{Qt::Key_Right, 1},  {Qt::Key_Right, 2}, {Qt::Key_Down, 4}, {Qt::Key_Down, 4},
                    {Qt::Key_Up, 2},     {Qt::Key_Left, 1},  {Qt::Key_Up, 1},   {Qt::Key_PageDown, 4},
                    {Qt::Key_PageUp, 0}, {Qt::Key_End, 4},   {Qt::Key_Home, 0}};
    for (const auto& schritt : schritte) {
        QTest::keyClick(raster.get(), schritt.taste);
        EXPECT_EQ(raster->currentIndex().row(), schritt.zeile) << QKeySequence(schritt.taste).toString().toStdString();
    }

    QTest::keyClick(raster.get(), Qt::Key_Right);
    QTest::keyClick(raster.get(), Qt::Key_Space);
    EXPECT_FALSE(b->ausgewaehlt());
    QTest::keyClick(raster.get(), Qt::Key_Space);
    EXPECT_TRUE(b->ausgewaehlt());
    EXPECT_TRUE(a->ausgewaehlt());

    // The current tile wears a ring in the focus colour, the others don't.
    const QImage bild = raster->viewport()->grab().toImage();
    const QRgb ring = Aussehen::fokusFarbe(raster->palette()).rgb();
    const auto oberkante = [&](int zeile) {
        const QRect kachel = raster->kachelRechteck(zeile);
        return bild.pixel(kachel.center().x(), kachel.top() + 1);
    };
    EXPECT_EQ(oberkante(1), ring);
    EXPECT_NE(oberkante(0), ring);
}

TEST_F(Raster, folgtDerAnordnungEinesProxymodells) {
    QSortFilterProxyModel umgekehrt;
    umgekehrt.setSourceModel(&modell);
    // With equal sizes and no recording dates the tooltips first differ in the file name, so
    // descending order puts c first and a last.
    umgekehrt.setSortRole(Qt::ToolTipRole);
    auto raster = zeige(true, &umgekehrt);
    // Sorted only after the grid is showing, so the grid must follow a change of order and not
    // just read the order it started with.
    umgekehrt.sort(0, Qt::DescendingOrder);
    QTest::mouseClick(raster->viewport(), Qt::LeftButton, {}, raster->kachelRechteck(0).center());
    EXPECT_FALSE(c->ausgewaehlt()) << "the first tile shows the last find";
    EXPECT_TRUE(a->ausgewaehlt());
    EXPECT_FALSE(raster->viewport()->grab().toImage().isNull());
}

TEST_F(Raster, bildschirmleserFindetKachelnBeimNamenUndKipptSie) {
    // Different sizes give the three tiles different spoken names; otherwise all would be read as
    // the same "MP4-Clip".
    a->setzeGroesse(1000);
    b->setzeGroesse(2000);
    c->setzeGroesse(3000);
    for (const bool waehlbar : {true, false}) {
        SCOPED_TRACE(waehlbar);
        auto raster = zeige(waehlbar);
        QAccessibleInterface* liste = QAccessible::queryAccessibleInterface(raster.get());
        ASSERT_NE(liste, nullptr);
        EXPECT_EQ(liste->role(), QAccessible::List);
        EXPECT_EQ(liste->text(QAccessible::Name), QStringLiteral("Gefundene Clips"));
        ASSERT_EQ(liste->childCount(), 3);

        QAccessibleInterface* kachel = nullptr;
        for (int i = 0; i < liste->childCount(); ++i)
            if (liste->child(i)->text(QAccessible::Name) == QStringLiteral("MP4-Clip, 2 KB, wird geprüft, ausgewählt"))
                kachel = liste->child(i);
        ASSERT_NE(kachel, nullptr);
        EXPECT_EQ(kachel->role(), QAccessible::ListItem);
        EXPECT_EQ(liste->indexOfChild(kachel), 1);
        // Accessibility rectangles are in screen coordinates, the grid's own in viewport
        // coordinates, hence the mapping.
        EXPECT_EQ(kachel->rect().center(), raster->viewport()->mapToGlobal(raster->kachelRechteck(1).center()));
        EXPECT_EQ(kachel->state().checkable, waehlbar);
        EXPECT_EQ(kachel->text(QAccessible::Description), QString()) << "a plain clip needs no explaining";
        // The state is reported in both modes: a grid that can't be changed still tells which
        // clips are selected.
        EXPECT_TRUE(kachel->state().checked);

        QAccessibleActionInterface* aktionen = kachel->actionInterface();
        ASSERT_NE(aktionen, nullptr);
        EXPECT_EQ(aktionen->actionNames().contains(QAccessibleActionInterface::toggleAction()), waehlbar);
        // Called even when the action isn't offered. With `waehlbar` b goes from selected to
        // unselected; without it the call must change nothing, so b ends up as `!waehlbar` in both
        // passes.
        aktionen->doAction(QAccessibleActionInterface::toggleAction());
        EXPECT_EQ(b->ausgewaehlt(), !waehlbar);
        EXPECT_EQ(kachel->state().checked, !waehlbar);
        EXPECT_EQ(kachel->text(QAccessible::Name).endsWith(QStringLiteral(", nicht ausgewählt")), waehlbar);
        // b is shared by both passes, and the second looks for its tile by a name ending in
        // "ausgewählt".
        b->setzeAusgewaehlt(true);
    }
}

TEST_F(Raster, klickIrgendwoAufDieKachelKipptDieAuswahl) {
    auto raster = zeige(true);
    ASSERT_EQ(raster->spalten(), 2);
    const QRect kachel = raster->kachelRechteck(1);
    // The centre and two opposite corners, two points inside the edge, so that the whole tile
    // counts and not just a checkbox drawn on it.
    const QPoint stellen[] = {kachel.center(), kachel.topLeft() + QPoint(2, 2), kachel.bottomRight() - QPoint(2, 2)};
    for (const QPoint& stelle : stellen) {
        QTest::mouseClick(raster->viewport(), Qt::LeftButton, {}, stelle);
        EXPECT_FALSE(b->ausgewaehlt());
        QTest::mouseClick(raster->viewport(), Qt::LeftButton, {}, stelle);
        EXPECT_TRUE(b->ausgewaehlt());
    }
    EXPECT_TRUE(a->ausgewaehlt());

    // The gap between two columns belongs to no tile.
    QTest::mouseClick(raster->viewport(), Qt::LeftButton, {}, QPoint(kachel.left() - 6, kachel.center().y()));
    // Six points left of the second column is the middle of the 12-point gap.
    EXPECT_TRUE(a->ausgewaehlt());
    EXPECT_TRUE(b->ausgewaehlt());
}

TEST_F(Raster, ohneWaehlbarBleibtDieAuswahlBeimKlick) {
    auto raster = zeige(false);
    // One find is unselected and the other selected, so the clicks below would show a change in
    // either direction.
    b->setzeAusgewaehlt(false);
    QTest::mouseClick(raster->viewport(), Qt::LeftButton, {}, raster->kachelRechteck(1).center());
    QTest::mouseClick(raster->viewport(), Qt::LeftButton, {}, raster->kachelRechteck(0).center());
    EXPECT_FALSE(b->ausgewaehlt());
    EXPECT_TRUE(a->ausgewaehlt());
}

TEST_F(Raster, eingabeUndDoppelklickSpielenAbUndLassenDieAuswahl) {
    for (const bool waehlbar : {true, false}) {
        SCOPED_TRACE(waehlbar);
        auto raster = zeige(waehlbar);
        QSignalSpy vorschau(raster.get(), &FundRaster::vorschau);
        // A double click begins with an ordinary click, which on its own would flip the tile. By
        // the end the selection must be what it was, and the preview must have been asked for
        // once.
        QTest::mouseDClick(raster->viewport(), Qt::LeftButton, {}, raster->kachelRechteck(1).center());
        ASSERT_EQ(vorschau.count(), 1);
        EXPECT_EQ(vorschau[0][0].value<QModelIndex>().row(), 1);
        EXPECT_TRUE(b->ausgewaehlt());

        raster->setFocus();
        raster->setCurrentIndex(modell.index(2));
        // Return and the keypad's Enter are different key codes, and the latter arrives with the
        // keypad modifier. Both must open the preview, which makes three with the double click.
        for (const Qt::Key taste : {Qt::Key_Return, Qt::Key_Enter})
            QTest::keyClick(raster.get(), taste, taste == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
        ASSERT_EQ(vorschau.count(), 3);
        EXPECT_EQ(vorschau[2][0].value<QModelIndex>().row(), 2);
        EXPECT_TRUE(c->ausgewaehlt());
    }
}

TEST_F(Raster, kachelnTeilenDieBreiteUndBehaltenDenAbstand) {
    auto raster = zeige(true);
    const QRect links = raster->kachelRechteck(0);
    const QRect rechts = raster->kachelRechteck(1);
    // QRect::right() is the last column inside the rectangle, hence the − 1 here and in the gaps.
    // In a viewport 400 wide the two tiles would get (400 − 12) / 2 = 194 each: 0 to 193 and 206
    // to 399, and 206 − 193 − 1 = 12.
    EXPECT_EQ(links.left(), 0);
    EXPECT_EQ(rechts.right(), raster->viewport()->width() - 1);
    EXPECT_EQ(rechts.left() - links.right() - 1, FundRaster::luecke);
    EXPECT_EQ(raster->kachelRechteck(2).top() - links.bottom() - 1, FundRaster::luecke);
    EXPECT_EQ(links.top(), FundRaster::rand);
}

TEST(FundKachel, titelUndInfoOhneAuswertung) {
    const struct {
        const char* datei;
        qint64 groesse;
        const char* titel;
        const char* info;
    } faelle[] = {
        {"f0001.mp4", 1500000, "MP4-Clip", "1,5 MB"},      {"f0002_ftyp.MOV", 1000, "MOV-Clip", "1 KB"},
        {"f0003_pid_0.ts", 999, "AVCHD-Clip", "999 Byte"}, {"f0004.M2TS", 0, "AVCHD-Clip", "Null KB"},
        {"f0005", 12345678, "-Clip", "12,3 MB"},
    };
    for (const auto& fall : faelle) {
        SCOPED_TRACE(fall.datei);
        const auto f = fund(fall.datei, fall.groesse);
        EXPECT_EQ(FundTexte::titel(*f), QString::fromUtf8(fall.titel));
        EXPECT_EQ(FundTexte::info(*f), QString::fromUtf8(fall.info));
    }
}

TEST(FundKachel, ausgewerteterClipZeigtDatumInOrtszeitUndDauer) {
    // Set here as well: the expected text is Berlin's local time, whatever zone the runner has.
    qputenv("TZ", "Europe/Berlin");
    tzset();
    QTemporaryDir ordner;
    const QString pfad = ordner.filePath(QStringLiteral("f0001.mp4"));
    Medien::Clip clip;
    clip.sekunden = 5;
    clip.datum = QStringLiteral("2026-12-15T02:40:00Z"); // 03:40 in Berlin
    ASSERT_EQ(Medien::erzeuge(pfad, clip), QString());
    const auto f = std::make_shared<Fund>(pfad, QFileInfo(pfad).size());
    QSignalSpy gelesen(f.get(), &Fund::lesbarGeaendert);
    werteAus(*f);
    ASSERT_TRUE(gelesen.wait(20000) || gelesen.count() > 0);
    EXPECT_EQ(FundTexte::titel(*f), QStringLiteral("15.12.2026, 03:40"));
    EXPECT_TRUE(FundTexte::info(*f).startsWith(QStringLiteral("0:05 · ")));
    f->setzeAusgewaehlt(false);
    EXPECT_EQ(FundTexte::vorlesen(*f), QStringLiteral("Clip vom 15. Dezember 2026, 03:40, 0:05, ") +
                                           groessenText(f->groesse()) + QStringLiteral(", nicht ausgewählt"));
    EXPECT_EQ(FundTexte::tipp(*f), QStringLiteral("Aufgenommen am 15. Dezember 2026 um 03:40\nDauer 0:05\n") +
                                       groessenText(f->groesse()) + QStringLiteral("\nDatei f0001.mp4 von der Karte"));
}

// A clip whose second half is junk says from when; a repaired clip says so in its title; a failed
// repair is published for the tile's "Nicht reparierbar".
TEST(FundKachel, schadenUndReparaturInTitelUndInfo) {
    QTemporaryDir ordner;
    const QString pfad = ordner.filePath(QStringLiteral("f0001.mp4"));
    Medien::Clip clip;
    clip.sekunden = 4;
    clip.zusatz = QStringLiteral("-movflags +faststart");
    ASSERT_EQ(Medien::erzeuge(pfad, clip), QString());
    {
        QFile datei(pfad);
        ASSERT_TRUE(datei.open(QIODevice::ReadWrite));
        const qint64 anfang = datei.size() * 55 / 100;
        ASSERT_TRUE(datei.seek(anfang));
        QByteArray muell(datei.size() * 35 / 100, '\0');
        for (qsizetype i = 0; i < muell.size(); ++i)
            muell[i] = static_cast<char>((i * 7919 + (i >> 8) * 104729) & 0xff);
        ASSERT_EQ(datei.write(muell), muell.size());
    }
    const auto f = std::make_shared<Fund>(pfad, QFileInfo(pfad).size());
    werteAus(*f);
    ASSERT_TRUE(QTest::qWaitFor([&] { return f->lesbar().has_value(); }, 30'000));
    ASSERT_EQ(f->lesbar(), true);
    const QString groesse = groessenText(f->groesse());
    EXPECT_TRUE(QRegularExpression(
                    QStringLiteral("^0:04 · %1 · beschädigt ab 0:0[1-3]$").arg(QRegularExpression::escape(groesse)))
                    .match(FundTexte::info(*f))
                    .hasMatch())
        << FundTexte::info(*f).toStdString();
    EXPECT_TRUE(FundTexte::vorlesen(*f).contains(QStringLiteral(", beschädigt ab 0:0")))
        << FundTexte::vorlesen(*f).toStdString();
    FundModell modell;
    modell.haengeAn({f});
    EXPECT_TRUE(modell.index(0).data(FundModell::BeschaedigtAbRolle).isValid());

    const auto repariert =
        std::make_shared<Fund>(QStringLiteral("/arbeit/fund.1/f0002-repariert.mp4"), 1000, Fund::Herkunft::Reparatur);
    EXPECT_EQ(FundTexte::titel(*repariert), QStringLiteral("MP4-Clip (repariert)"));
    EXPECT_EQ(FundTexte::info(*repariert), QStringLiteral("1 KB"));

    const auto kaputt = fund("f0003.mov");
    modell.haengeAn({kaputt});
    QSignalSpy geaendert(&modell, &QAbstractItemModel::dataChanged);
    EXPECT_FALSE(modell.index(1).data(FundModell::NichtReparierbarRolle).toBool());
    kaputt->setzeReparatur(Fund::Reparatur::Misslungen);
    EXPECT_TRUE(modell.index(1).data(FundModell::NichtReparierbarRolle).toBool());
    EXPECT_EQ(geaendert.count(), 1);
}

// What a tile's marks mean is spoken with it and explained in its tooltip; so is why the program left it out.
TEST(FundKachel, zustaendeWerdenVorgelesenUndErklaert) {
    QTemporaryDir ordner;
    const QString pfad = ordner.filePath(QStringLiteral("f0005.mov"));
    QFile datei(pfad);
    ASSERT_TRUE(datei.open(QIODevice::WriteOnly));
    datei.write(QByteArray(4000, 'x'));
    datei.close();
    const auto unlesbar = std::make_shared<Fund>(pfad, 4000);
    werteAus(*unlesbar);
    ASSERT_TRUE(QTest::qWaitFor([&] { return unlesbar->lesbar().has_value(); }, 30'000));
    ASSERT_EQ(unlesbar->lesbar(), false);
    EXPECT_EQ(FundTexte::vorlesen(*unlesbar), QStringLiteral("MOV-Clip, 4 KB, nicht abspielbar, ausgewählt"));
    EXPECT_TRUE(FundTexte::tipp(*unlesbar).contains(QStringLiteral("\nNicht abspielbar: ")));
    unlesbar->setzeReparatur(Fund::Reparatur::Laeuft);
    EXPECT_EQ(FundTexte::vorlesen(*unlesbar), QStringLiteral("MOV-Clip, 4 KB, wird repariert, ausgewählt"));
    unlesbar->setzeReparatur(Fund::Reparatur::Misslungen);
    EXPECT_EQ(FundTexte::vorlesen(*unlesbar), QStringLiteral("MOV-Clip, 4 KB, nicht reparierbar, ausgewählt"));
    EXPECT_EQ(FundTexte::erklaerungen(*unlesbar).size(), 1);
    EXPECT_TRUE(FundTexte::erklaerungen(*unlesbar).first().startsWith(QStringLiteral("Nicht reparierbar: ")));

    const auto original = fund("f0002.mp4");
    original->setzeReparatur(Fund::Reparatur::Gelungen);
    original->setzeAusgewaehlt(false);
    EXPECT_TRUE(FundTexte::erklaerungen(*original).contains(
        QStringLiteral("Nicht ausgewählt, weil seine reparierte Fassung ausgewählt ist.")));
    const auto repariert =
        std::make_shared<Fund>(QStringLiteral("/arbeit/fund.1/f0002-repariert.mp4"), 1000, Fund::Herkunft::Reparatur);
    EXPECT_EQ(FundTexte::vorlesen(*repariert), QStringLiteral("MP4-Clip, 1 KB, wird geprüft, repariert, ausgewählt"));
    EXPECT_TRUE(FundTexte::tipp(*repariert).contains(QStringLiteral("\nRepariert aus f0002.mp4\n")));
    EXPECT_FALSE(FundTexte::tipp(*repariert).contains(QStringLiteral("/arbeit")));
}

} // namespace
