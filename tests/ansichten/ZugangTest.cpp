// SPDX-License-Identifier: GPL-3.0-or-later
// What assistive tools hear of the window, on a real AT-SPI bus (zugang/zugang.sh): the tree of each screen,
// the events of the grid, and what Orca itself says along a run made with the keyboard alone.
#include "AnsichtTestHilfe.h"
#include "ansichten/Bausteine.h"
#include "ansichten/FundRaster.h"
#include "support/Medien.h"
#include "zugang/Lauscher.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>

namespace {

// What a person can operate; each must have a name a screen reader can say.
const QStringList bedienbar{QStringLiteral("push button"), QStringLiteral("radio button"), QStringLiteral("check box"),
                            QStringLiteral("list"),        QStringLiteral("list item"),    QStringLiteral("text"),
                            QStringLiteral("combo box"),   QStringLiteral("toggle button")};

QString zeile(const QJsonObject& objekt) {
    return QString::fromUtf8(QJsonDocument(objekt).toJson(QJsonDocument::Compact));
}

struct Zugang : AnsichtTest {
    static inline std::unique_ptr<QTemporaryDir> clipOrdner;
    static inline QStringList clips;

    static void SetUpTestSuite() {
        clipOrdner = std::make_unique<QTemporaryDir>();
        for (const char* name : {"a.mp4", "b.mp4"}) {
            const QString pfad = clipOrdner->filePath(QString::fromLatin1(name));
            Medien::Clip clip;
            clip.sekunden = 1;
            ASSERT_EQ(Medien::erzeuge(pfad, clip), QString());
            clips.append(pfad);
        }
    }

    // The window, active as a window manager makes a new one, with one card image.
    void oeffneAktiv(const FalscherTreiber::Ablauf& ablauf) {
        laufwerke = {abbild()};
        oeffne(ablauf);
        ansicht->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(ansicht.get()));
    }

    // Problems a screen reader would have with the screen shown now, one line each.
    QStringList maengel(Lauscher& lauscher) {
        const QList<QJsonObject> objekte = lauscher.baum();
        if (objekte.isEmpty())
            return {QStringLiteral("no accessible tree")};
        QStringList gefunden;
        if (objekte.first().value(QStringLiteral("rolle")) != QLatin1String("frame") ||
            objekte.first().value(QStringLiteral("name")) != QLatin1String("Kadrello"))
            gefunden << QStringLiteral("the window is no frame named Kadrello: ") + zeile(objekte.first());
        for (qsizetype i = 1; i < objekte.size(); ++i) {
            const QJsonObject& objekt = objekte[i];
            const QString rolle = objekt.value(QStringLiteral("rolle")).toString();
            const bool fokussierbar =
                objekt.value(QStringLiteral("zustaende")).toArray().contains(QStringLiteral("focusable"));
            if ((bedienbar.contains(rolle) || fokussierbar) &&
                objekt.value(QStringLiteral("name")).toString().isEmpty())
                gefunden << QStringLiteral("unnamed: ") + zeile(objekt);
            // A frame inside the window reads as another window; a layered pane is read out at each change.
            if (rolle == QLatin1String("frame") || rolle == QLatin1String("layered pane"))
                gefunden << QStringLiteral("misleading role: ") + zeile(objekt);
        }
        return gefunden;
    }

    bool hatObjekt(Lauscher& lauscher, const QString& rolle, const QString& name) {
        const QList<QJsonObject> objekte = lauscher.baum();
        return std::any_of(objekte.cbegin(), objekte.cend(), [&](const QJsonObject& objekt) {
            return objekt.value(QStringLiteral("rolle")) == rolle && objekt.value(QStringLiteral("name")) == name;
        });
    }
};

auto ereignis(const QString& art, const QString& rolle, const QString& name) {
    return [=](const QJsonObject& e) {
        return e.value(QStringLiteral("ereignis")).toString().startsWith(art) &&
               e.value(QStringLiteral("rolle")) == rolle && e.value(QStringLiteral("name")) == name;
    };
}

TEST_F(Zugang, jedeSeiteNenntAllesBedienbareUndGliedertSichInBenannteGruppen) {
    Lauscher lauscher;
    ASSERT_TRUE(lauscher.bereit());
    antwortDesDialogs = ordner.filePath(QStringLiteral("ziel"));
    QDir().mkpath(*antwortDesDialogs);
    frei = 10; // the warning and the hint under the start button show too
    oeffneAktiv({clips, QStringLiteral("Pass 1 - Reading sector     100000/400000, 2 files found"), true});
    klicke("ordnerWaehlen");
    const auto pruefe = [&](const char* seite) {
        SCOPED_TRACE(seite);
        const QStringList gefunden = maengel(lauscher);
        EXPECT_TRUE(gefunden.isEmpty()) << gefunden.join(QLatin1Char('\n')).toStdString();
    };
    pruefe("vorbereitung");
    EXPECT_TRUE(hatObjekt(lauscher, QStringLiteral("panel"), QStringLiteral("Karte")));
    EXPECT_TRUE(hatObjekt(lauscher, QStringLiteral("panel"), QStringLiteral("Speicherort für gefundene Clips")));

    klicke("starten");
    ASSERT_TRUE(warteBis([&] { return text("anzahl") == QStringLiteral("2 Clips gefunden"); }));
    pruefe("laufend");
    klicke("abbrechen");
    ASSERT_TRUE(warteBis([&] { return seite() == QLatin1String("ergebnis"); }));
    pruefe("ergebnis");
    klicke("speichern");
    ASSERT_TRUE(ansicht->gespeichert().has_value());
    pruefe("gespeichert");
    klicke("neueSuche");

    antwortDesDialogs = ordner.filePath(QStringLiteral("karte.img/darunter")); // a file can't hold a folder
    klicke("ordnerWaehlen");
    klicke("starten");
    ASSERT_EQ(seite(), QStringLiteral("fehler"));
    pruefe("fehler");
}

TEST_F(Zugang, kachelnMeldenFokusUndAuswahlMitIhremVollenNamen) {
    Lauscher lauscher;
    ASSERT_TRUE(lauscher.bereit());
    antwortDesDialogs = ordner.filePath(QStringLiteral("ziel"));
    QDir().mkpath(*antwortDesDialogs);
    oeffneAktiv({clips, QStringLiteral("Pass 1 - Reading sector     100000/400000, 2 files found"), false});
    klicke("ordnerWaehlen");
    klicke("starten");
    ASSERT_TRUE(warteBis([&] { return seite() == QLatin1String("ergebnis"); }));
    // Both evaluated, so the names are final.
    ASSERT_TRUE(warteBis([&] {
        return std::all_of(ansicht->suche().funde().cbegin(), ansicht->suche().funde().cend(),
                           [](const auto& fund) { return fund->lesbar().has_value(); });
    }));
    auto* raster = kind<FundRaster>("raster");
    const auto name = [&](int zeile) {
        return raster->model()->index(zeile, 0).data(Qt::AccessibleTextRole).toString();
    };
    ASSERT_EQ(QApplication::focusWidget(), raster);

    // The end of the search is announced.
    EXPECT_TRUE(lauscher.hoert([](const QJsonObject& e) {
        return e.value(QStringLiteral("ereignis")) == QLatin1String("object:state-changed:showing") &&
               e.value(QStringLiteral("rolle")) == QLatin1String("notification") &&
               e.value(QStringLiteral("name"))
                   .toString()
                   .startsWith(QStringLiteral("Suche fertig: 2 Clips gefunden.")) &&
               e.value(QStringLiteral("detail1")).toInt() == 1;
    }));

    lauscher.vergiss();
    lauscher.tippe(QStringLiteral("Right"));
    EXPECT_TRUE(lauscher.hoert(ereignis(QStringLiteral("focus:"), QStringLiteral("list item"), name(1))))
        << name(1).toStdString();
    EXPECT_TRUE(name(1).startsWith(QStringLiteral("MP4-Clip, 0:01, "))) << name(1).toStdString();

    lauscher.tippe(QStringLiteral("space"));
    ASSERT_TRUE(warteBis([&] { return !ansicht->suche().funde().at(1)->ausgewaehlt(); }));
    EXPECT_TRUE(name(1).endsWith(QStringLiteral(", nicht ausgewählt")));
    EXPECT_TRUE(lauscher.hoert([&](const QJsonObject& e) {
        return ereignis(QStringLiteral("object:state-changed:checked"), QStringLiteral("list item"), name(1))(e) &&
               e.value(QStringLiteral("detail1")).toInt() == 0;
    }));

    // However the choice changes, each tile tells.
    klicke("keine");
    EXPECT_TRUE(lauscher.hoert([&](const QJsonObject& e) {
        return ereignis(QStringLiteral("object:state-changed:checked"), QStringLiteral("list item"), name(0))(e) &&
               e.value(QStringLiteral("detail1")).toInt() == 0;
    }));
}

// A search from its start to saving, with keys typed through the X server only, while Orca listens: every
// step is heard. The folder is the one remembered from last time; choosing one by keyboard is Ablauf's.
TEST_F(Zugang, orcaSagtJedenSchrittEinerSucheMitDerTastatur) {
    Orca orca;
    ASSERT_TRUE(orca.laeuft());
    Lauscher lauscher;
    ASSERT_TRUE(lauscher.bereit());
    const QString ziel = ordner.filePath(QStringLiteral("ziel"));
    ASSERT_TRUE(QDir().mkpath(ziel));
    einstellungen->setValue(QStringLiteral("ziel"), ziel);
    oeffneAktiv({clips, QStringLiteral("Pass 1 - Reading sector     100000/400000, 2 files found")});
    const auto gesagt = [&] { return orca.gesagt().join(QLatin1Char('\n')).toStdString(); };

    // The screen begins on the card, the only one, already chosen.
    ASSERT_TRUE(orca.sagt(QStringLiteral("Karte panel"))) << gesagt();
    ASSERT_TRUE(orca.sagt(QStringLiteral("Testkarte karte.img"))) << gesagt();
    lauscher.tippe(QStringLiteral("Tab"));
    ASSERT_TRUE(orca.sagt(QStringLiteral("Karte zuerst sichern (empfohlen bei Lesefehlern) check box not checked")))
        << gesagt();
    lauscher.tippe(QStringLiteral("Tab"));
    ASSERT_TRUE(orca.sagt(QStringLiteral("Speicherort für gefundene Clips panel"))) << gesagt();
    ASSERT_TRUE(orca.sagt(QStringLiteral("Ordner wählen …"))) << gesagt();
    lauscher.tippe(QStringLiteral("Tab"));
    ASSERT_TRUE(orca.sagt(QStringLiteral("Suche starten"))) << gesagt();

    lauscher.tippe(QStringLiteral("Return"));
    ASSERT_TRUE(warteBis([&] { return seite() == QLatin1String("ergebnis"); }));
    ASSERT_TRUE(orca.sagt(QStringLiteral("Suche fertig: 2 Clips gefunden."))) << gesagt();
    ASSERT_TRUE(orca.sagt(QStringLiteral("MP4-Clip, 0:01, "))) << gesagt();

    lauscher.tippe(QStringLiteral("space"));
    ASSERT_TRUE(orca.sagt(QStringLiteral("Nicht ausgewählt. 1 von 2 ausgewählt"))) << gesagt();
    lauscher.tippe(QStringLiteral("space"));
    ASSERT_TRUE(orca.sagt(QStringLiteral("Ausgewählt. 2 von 2 ausgewählt"))) << gesagt();

    lauscher.tippe(QStringLiteral("Control+s"));
    ASSERT_TRUE(warteBis([&] { return ansicht->gespeichert().has_value(); }));
    EXPECT_EQ(QDir(*ansicht->gespeichert()).entryList(QDir::Files).size(), 2);
    EXPECT_TRUE(orca.sagt(QStringLiteral("2 Clips gespeichert in"))) << gesagt();
}

} // namespace
