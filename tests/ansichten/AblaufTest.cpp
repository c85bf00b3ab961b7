// SPDX-License-Identifier: GPL-3.0-or-later
#include "AnsichtTestHilfe.h"
#include "ansichten/Aussehen.h"
#include "ansichten/Bausteine.h"
#include "ansichten/FundRaster.h"
#include "gemeinsam/GroessenText.h"
#include "support/Medien.h"

#include <QAccessible>
#include <QDir>
#include <QFileDialog>
#include <QProgressBar>
#include <QPushButton>

namespace {

// Two small clips, made once for all tests here.
struct Ablauf : AnsichtTest {
    // Shared by all tests of the suite, so a test that needs a damaged clip truncates a copy of
    // its own. The folder object has to live as long as the paths in `clips` are used.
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

    // Opens the view with one test image and the folder chosen, and starts with Return.
    void starte(const FalscherTreiber::Ablauf& ablauf) {
        // Both are set before the view opens: the image it offers as a card, and the folder that
        // the click on "ordnerWaehlen" will bring back.
        laufwerke = {abbild()};
        antwortDesDialogs = ordner.filePath(QStringLiteral("ziel"));
        QDir().mkpath(*antwortDesDialogs);
        oeffne(ablauf);
        klicke("ordnerWaehlen");
        // A failed ASSERT leaves only this helper, not the test that called it; the test then goes
        // on and fails at its own checks.
        ASSERT_TRUE(kind("starten")->isEnabled());
        kind("ordnerWaehlen")->clearFocus(); // Return on the folder button would ask again
        drueckeReturn();
        ASSERT_NE(zustand(), Suche::Zustand::Art::Bereit) << "Return starts the search";
    }

    // Runs a search over files of the test's own. The result page comes up before the follow-up
    // work is done, hence two waits, the second with a far longer limit because clips are checked
    // and repaired in it.
    void zumErgebnisMit(const QStringList& dateien) {
        starte({dateien, QStringLiteral("Pass 1 - Reading sector     100000/400000, 1 files found")});
        ASSERT_TRUE(warteBis([&] { return seite() == QLatin1String("ergebnis"); }));
        ASSERT_TRUE(warteBis([&] { return nacharbeitFertig(); }, 60'000));
    }

    // With `stoppen` the search is ended by the cancel button, and both clips must have been
    // counted before that, or the result could hold fewer than the tests expect.
    void zumErgebnis(bool stoppen) {
        starte({clips, QStringLiteral("Pass 1 - Reading sector     100000/400000, 2 files found"), stoppen});
        if (stoppen) {
            ASSERT_TRUE(warteBis([&] { return text("anzahl") == QStringLiteral("2 Clips gefunden"); }));
            klicke("abbrechen");
        }
        ASSERT_TRUE(warteBis([&] { return seite() == QLatin1String("ergebnis"); }));
        ASSERT_TRUE(warteBis([&] { return nacharbeitFertig(); }, 60'000));
    }

    // Tells only that no follow-up work is under way at this moment, so the tests first wait for
    // the result page, or ask for a number of finds along with it.
    bool nacharbeitFertig() const { return ansicht->suche().nacharbeit().art == Suche::Nacharbeit::Art::Keine; }

    // Adds up every find, chosen or not, so it matches the size in the selection line only while
    // all of them are chosen.
    qint64 groesseAller() const {
        qint64 summe = 0;
        for (const auto& fund : ansicht->suche().funde())
            summe += fund->groesse();
        return summe;
    }
};

TEST_F(Ablauf, laufenderSucheZeigtFortschrittUndFundeOhneAuswahl) {
    // The last value keeps the search running until it is cancelled, which gives the checks below
    // a running screen that doesn't go away under them.
    starte({clips, QStringLiteral("Pass 1 - Reading sector     100000/400000, 2 files found"), true});
    EXPECT_EQ(seite(), QStringLiteral("laufend"));
    ASSERT_TRUE(warteBis([&] { return text("anzahl") == QStringLiteral("2 Clips gefunden"); }));
    // The driver's line is translated: "Pass 1" becomes "Durchgang 1", and 100000 of 400000
    // sectors are 25 %.
    EXPECT_TRUE(text("laufText").startsWith(QStringLiteral("Durchgang 1, 25 %")));
    EXPECT_EQ(ansicht->windowTitle(), QStringLiteral("25 % – Kadrello")) << "the share shows outside the window";
    EXPECT_EQ(QApplication::focusWidget(), kind<QWidget>("raster")) << "not on Abbrechen, where Return would stop";

    // Tiles can be looked at while the carver runs, not chosen.
    auto* raster = ansicht->seite()->findChild<FundRaster*>();
    QTest::mouseClick(raster->viewport(), Qt::LeftButton, {}, raster->kachelRechteck(0).center());
    // A find starts out chosen, so a click that did count would have turned this to false.
    EXPECT_TRUE(ansicht->suche().funde().at(0)->ausgewaehlt());

    auto* balken = QAccessible::queryAccessibleInterface(ansicht->seite()->findChild<QProgressBar*>());
    EXPECT_EQ(balken->text(QAccessible::Name), QStringLiteral("Fortschritt der Suche"));

    klicke("abbrechen");
    // Checked without waiting: the text and the button change with the click itself, while the
    // result page follows only when the search has really ended.
    EXPECT_EQ(text("laufText"), QStringLiteral("Die Suche wird beendet …"));
    EXPECT_FALSE(kind("abbrechen")->isEnabled()) << "one press is enough";
    ASSERT_TRUE(warteBis([&] { return seite() == QLatin1String("ergebnis"); }));
    EXPECT_EQ(zustand(), Suche::Zustand::Art::Abgebrochen);
    // While clips are still being checked the heading reports on that, so it is compared only
    // after the work is done.
    ASSERT_TRUE(warteBis([&] { return nacharbeitFertig(); }, 60'000));
    EXPECT_EQ(text("auswahlKopf"), QStringLiteral("Suche abgebrochen"));
    EXPECT_EQ(ansicht->windowTitle(), QStringLiteral("Kadrello"));

    // The next search starts with a fresh running screen.
    verwirf();
    // No card or folder is chosen again: both outlast the discarded result, so the start button
    // works at once.
    klicke("starten");
    ASSERT_EQ(seite(), QStringLiteral("laufend"));
    EXPECT_TRUE(kind("abbrechen")->isEnabled());
    EXPECT_NE(text("laufText"), QStringLiteral("Die Suche wird beendet …"));
    // Ends the second search as well, so that none is left running when the fixture is torn down.
    klicke("abbrechen");
    ASSERT_TRUE(warteBis([&] { return seite() == QLatin1String("ergebnis"); }));
}

TEST_F(Ablauf, returnDruecktDenKnopfMitFokusUndSonstDenStandardknopf) {
    zumErgebnis(false);
    EXPECT_EQ(QApplication::focusWidget(), kind<QWidget>("raster")) << "the search ends on the finds";
    drueckeReturn();
    // Comparing the whole list also shows that one press plays the clip exactly once.
    EXPECT_EQ(abgespielt, QStringList{ansicht->suche().funde().at(0)->url()}) << "Return on a tile plays it";
    EXPECT_EQ(ansicht->gespeichert(), std::nullopt);
    EXPECT_TRUE(ansicht->suche().funde().at(0)->ausgewaehlt()) << "and leaves its choice alone";

    // One key never throws the clips away: Return and Escape in the question keep them, as does Escape anywhere.
    for (const Qt::Key taste : {Qt::Key_Return, Qt::Key_Escape}) {
        SCOPED_TRACE(QKeySequence(taste).toString().toStdString());
        // The focus is set anew in each round, because Return has to press this button and not
        // play the tile.
        kind("verwerfen")->setFocus();
        drueckeReturn();
        ASSERT_NE(frage(), nullptr) << "Return on Verwerfen asks";
        EXPECT_TRUE(frage()->isVisible());
        // This default button is the reason why Return keeps the clips: it presses "Abbrechen" in
        // the question.
        EXPECT_EQ(frage()->defaultButton()->text(), QStringLiteral("Abbrechen"));
        EXPECT_EQ(frage()->text(), QStringLiteral("2 Clips verwerfen? Sie werden gelöscht."));
        drueckeInFrage(taste);
        // The question doesn't have to be gone as soon as the key was sent, so its end is waited
        // for; the next round needs a new one.
        EXPECT_TRUE(warteBis([&] { return frage() == nullptr; }));
        EXPECT_EQ(seite(), QStringLiteral("ergebnis")) << QKeySequence(taste).toString().toStdString();
    }
    druecke(Qt::Key_Escape);
    EXPECT_EQ(seite(), QStringLiteral("ergebnis"));
    verwirf();
    EXPECT_EQ(seite(), QStringLiteral("vorbereitung"));
    EXPECT_EQ(ansicht->gespeichert(), std::nullopt);

    // Opening the view and going back may already have read the drives, so only the difference
    // from here on is compared.
    const int vorher = eingelesen;
    kind("ordnerWaehlen")->setFocus();
    drueckeReturn();
    // Card and folder are chosen at this point and a search could start, so staying in Bereit
    // shows that the key went to the focused button.
    EXPECT_EQ(zustand(), Suche::Zustand::Art::Bereit) << "Return on the folder button doesn't start";
    kind("neuEinlesen")->setFocus();
    drueckeReturn();
    EXPECT_EQ(eingelesen, vorher + 1);

    ansicht->findChild<LaufwerkKnopf*>()->setFocus();
    drueckeReturn();
    EXPECT_EQ(seite(), QStringLiteral("laufend")) << "focus on no push button: the default button";
    ASSERT_TRUE(warteBis([&] { return seite() == QLatin1String("ergebnis"); }));
}

TEST_F(Ablauf, endeDerSucheWirdAngesagtUndDieTastaturStehtAufDemErstenClip) {
    zumErgebnis(false);
    auto* raster = kind<FundRaster>("raster");
    EXPECT_EQ(QApplication::focusWidget(), raster);
    EXPECT_EQ(raster->currentIndex().row(), 0);
    // Taken from the screen, so the announcement is held to the same words and size that can be
    // read there.
    const QString auswahl = text("auswahlZeile");
    ASSERT_TRUE(warteBis([&] { return !ansicht->angesagt().isEmpty(); }));
    // The list is compared as a whole: the end of the search is announced once, and nothing was
    // announced before it.
    EXPECT_EQ(ansicht->angesagt(),
              QStringList{QStringLiteral("Suche fertig: 2 Clips gefunden. ") + auswahl + QLatin1Char('.')});

    // A flip on the keyboard says what it did to the choice.
    druecke(Qt::Key_Space);
    // The focus stands on the first tile, which was chosen, so one press of Space takes it out.
    EXPECT_FALSE(ansicht->suche().funde().at(0)->ausgewaehlt());
    EXPECT_EQ(ansicht->angesagt().last(),
              QStringLiteral("Nicht ausgewählt. ") + text("auswahlZeile") + QLatin1Char('.'));
}

// From choosing the card to saving, with the keyboard alone (Tab, arrows, Return, Space, typing), and the
// folder from Qt's own dialog: every key goes where the focus is, as a keyboard sends it.
TEST_F(Ablauf, vonDerKarteBisZumSpeichernNurMitDerTastatur) {
    const QString zweite = ordner.filePath(QStringLiteral("zweite.img"));
    QFile(zweite).open(QIODevice::WriteOnly);
    laufwerke = {abbild(), {zweite, QStringLiteral("Testkarte zweite.img"), 1000, true}};
    const QString ziel = ordner.filePath(QStringLiteral("ziel"));
    ASSERT_TRUE(QDir().mkpath(ziel));
    treiber = std::make_unique<FalscherTreiber>(
        FalscherTreiber::Ablauf{clips, QStringLiteral("Pass 1 - Reading sector     100000/400000, 2 files found")});
    AnsichtUmgebung mitDialog = umgebung();
    mitDialog.waehleOrdner = AnsichtUmgebung::standard(testPool()).waehleOrdner;
    ansicht = std::make_unique<Hauptansicht>(mitDialog);
    ansicht->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(ansicht.get()));

    druecke(Qt::Key_Space); // the focus starts on the first card
    EXPECT_EQ(ansicht->gewaehlt(), laufwerke.at(0));
    druecke(Qt::Key_Down); // the arrow moves the choice
    EXPECT_EQ(ansicht->gewaehlt(), laufwerke.at(1));
    druecke(Qt::Key_Up);
    EXPECT_EQ(ansicht->gewaehlt(), laufwerke.at(0));
    druecke(Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), kind<QWidget>("zuerstSichern")) << "the copy's box, below the cards";
    druecke(Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), kind<QWidget>("ordnerWaehlen"));
    druecke(Qt::Key_Return);
    auto* dialog = ansicht->findChild<QFileDialog*>();
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
    QTest::keyClicks(dialog->focusWidget(), ziel);
    for (int versuch = 0; versuch < 3 && ansicht->ziel() != ziel; ++versuch) // the first may close the completer
        QTest::keyClick(dialog->focusWidget(), Qt::Key_Return);
    ASSERT_EQ(ansicht->ziel(), ziel);

    druecke(Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), kind<QWidget>("starten"));
    druecke(Qt::Key_Return);
    ASSERT_TRUE(warteBis([&] { return seite() == QLatin1String("ergebnis"); }));
    ASSERT_TRUE(warteBis([&] { return nacharbeitFertig(); }, 60'000)) << "saving waits for the checks";
    druecke(Qt::Key_Right);
    druecke(Qt::Key_Space);
    EXPECT_EQ(text("auswahlZeile").left(19), QStringLiteral("1 von 2 ausgewählt,"));
    druecke(Qt::Key_S, Qt::ControlModifier);
    ASSERT_TRUE(ansicht->gespeichert().has_value());
    EXPECT_EQ(QDir(*ansicht->gespeichert()).entryList(QDir::Files).size(), 1);
}

TEST_F(Ablauf, strgAWaehltAlleWieDerKnopf) {
    zumErgebnis(false);
    // Finds start out chosen, so without clearing the choice first the test would pass even if the
    // shortcut did nothing.
    klicke("keine");
    auto* raster = kind<FundRaster>("raster");
    raster->setFocus();
    QTest::keyClick(raster, Qt::Key_A, Qt::ControlModifier);
    for (const auto& fund : ansicht->suche().funde())
        EXPECT_TRUE(fund->ausgewaehlt());
    EXPECT_TRUE(kind("speichern")->isEnabled());
}

TEST_F(Ablauf, auswahlZeileUndSpeicherknopfFolgenJederAuswahl) {
    zumErgebnis(false);
    EXPECT_EQ(text("auswahlKopf"), QStringLiteral("Suche fertig"));
    // Kept for the end of the test, where choosing all again has to bring back exactly this line.
    const QString alle = QStringLiteral("2 von 2 ausgewählt, ") + groessenText(groesseAller());
    EXPECT_EQ(text("auswahlZeile"), alle);
    EXPECT_TRUE(kind("speichern")->isEnabled());

    klicke("keine");
    // With nothing chosen the line ends after the count: no comma and no size.
    EXPECT_EQ(text("auswahlZeile"), QStringLiteral("0 von 2 ausgewählt"));
    EXPECT_FALSE(kind("speichern")->isEnabled());
    kind<QWidget>("raster")->setFocus();
    druecke(Qt::Key_S, Qt::ControlModifier);
    // With the focus still on a button, Return would press that one; without it the key goes to
    // the default button, which is what is tried here.
    kind("keine")->clearFocus();
    drueckeReturn();
    EXPECT_EQ(ansicht->gespeichert(), std::nullopt) << "neither Strg+S nor Return saves while nothing is chosen";
    // A press that can't save is ignored, not reported as a failed attempt.
    EXPECT_EQ(ansicht->speicherFehler(), std::nullopt);

    auto* raster = ansicht->seite()->findChild<FundRaster*>();
    // Clicks the second tile, not the first, so that a choice tied to the wrong row would show up
    // in the size below.
    QTest::mouseClick(raster->viewport(), Qt::LeftButton, {}, raster->kachelRechteck(1).center());
    const auto& zweiter = ansicht->suche().funde().at(1);
    EXPECT_TRUE(zweiter->ausgewaehlt());
    EXPECT_EQ(text("auswahlZeile"), QStringLiteral("1 von 2 ausgewählt, ") + groessenText(zweiter->groesse()));
    EXPECT_TRUE(kind("speichern")->isEnabled());

    klicke("alle");
    EXPECT_EQ(text("auswahlZeile"), alle);
}

TEST_F(Ablauf, speichernSagtWievieleWohinUndNeueSucheFuehrtZurueck) {
    zumErgebnis(false);
    druecke(Qt::Key_S, Qt::ControlModifier);
    // Saving is over when the key press returns, so the result is read without waiting. On failure
    // the test prints the error the view kept.
    ASSERT_TRUE(ansicht->gespeichert().has_value()) << ansicht->speicherFehler().value_or(QString()).toStdString();
    EXPECT_EQ(seite(), QStringLiteral("ergebnis"));
    const QString name = QFileInfo(*ansicht->gespeichert()).fileName();
    // The line on the screen names only the folder, with the full path in a label of its own; the
    // announcement further down carries the whole path in one sentence.
    EXPECT_EQ(kind<SymbolZeile>("gespeichertText")->text(), QStringLiteral("2 Clips gespeichert in „%1“").arg(name));
    EXPECT_EQ(text("gespeichertPfad"), *ansicht->gespeichert());
    EXPECT_EQ(ansicht->angesagt().last(), QStringLiteral("2 Clips gespeichert in „%1“.").arg(*ansicht->gespeichert()));
    // The button pressed last may no longer be there, so the focus is expected on the next useful
    // step.
    EXPECT_EQ(QApplication::focusWidget(), kind<QWidget>("zeigen"));

    klicke("zeigen");
    EXPECT_EQ(gezeigt, QStringList{*ansicht->gespeichert()});
    // As long as a file manager answers, the message label stays hidden; this is the state that
    // the next click has to change.
    EXPECT_FALSE(ansicht->findChild<QLabel*>(QStringLiteral("meldung"))->isVisible());
    // Without a file manager the window says so, and where the clips are.
    dateimanagerDa = false;
    klicke("zeigen");
    auto* meldung = ansicht->findChild<QLabel*>(QStringLiteral("meldung"));
    EXPECT_TRUE(meldung->isVisible());
    EXPECT_TRUE(meldung->text().startsWith(QStringLiteral("Kein Dateimanager hat sich gemeldet.")));
    EXPECT_TRUE(meldung->text().contains(*ansicht->gespeichert()));
    EXPECT_EQ(ansicht->angesagt().last(), meldung->text());

    const int vorher = eingelesen;
    klicke("neueSuche");
    EXPECT_EQ(seite(), QStringLiteral("vorbereitung"));
    EXPECT_EQ(ansicht->gespeichert(), std::nullopt);
    // Going back reads the drives once more, as a card may have been changed in the meantime.
    EXPECT_EQ(eingelesen, vorher + 1);
    EXPECT_EQ(ansicht->ziel(), antwortDesDialogs) << "the folder survives a search";
}

TEST_F(Ablauf, gescheitertesSpeichernZeigtDenFehlerInRot) {
    zumErgebnis(false);
    // The carved files are gone before they could be moved.
    for (const auto& fund : ansicht->suche().funde())
        QFile::remove(fund->url());
    klicke("speichern");
    ASSERT_TRUE(ansicht->speicherFehler().has_value());
    // Only the beginning is fixed; what follows depends on the cause.
    EXPECT_TRUE(ansicht->speicherFehler()->startsWith(QStringLiteral("Speichern ging nicht: ")));
    EXPECT_EQ(ansicht->gespeichert(), std::nullopt);
    EXPECT_TRUE(kind<QLabel>("speicherFehler")->isVisible());
    EXPECT_EQ(text("speicherFehler"), *ansicht->speicherFehler());
    // The same words are announced, so the failure doesn't reach only those who see the label.
    EXPECT_EQ(ansicht->angesagt().last(), *ansicht->speicherFehler());

    // Discarding works after a failed attempt too, although the files behind the finds are already
    // gone.
    verwirf();
    EXPECT_EQ(seite(), QStringLiteral("vorbereitung"));
    EXPECT_EQ(ansicht->speicherFehler(), std::nullopt) << "a stale error has no place on the next result";
}

TEST_F(Ablauf, ohneFundeSagtDasErgebnisWarum) {
    // Both ways to an empty result: the search ran to its end, or it was stopped. Each has its own
    // sentence, since only the first says something about the whole card.
    const struct {
        bool stoppen;
        const char* text;
    } faelle[] = {{false, "Auf dieser Karte war kein Clip mehr zu finden."},
                  {true, "Suche abgebrochen, bis dahin kein Clip gefunden."}};
    for (const auto& fall : faelle) {
        SCOPED_TRACE(fall.text);
        // Each round opens a new view through starte(), with no files for the driver to deliver.
        starte({{}, QStringLiteral("Pass 1 - Reading sector 1/2, 0 files found"), fall.stoppen});
        if (fall.stoppen) {
            EXPECT_EQ(text("anzahl"), QStringLiteral("0 Clips gefunden"));
            klicke("abbrechen");
        }
        ASSERT_TRUE(warteBis([&] { return seite() == QLatin1String("ergebnis"); }));
        EXPECT_EQ(text("nichtsText"), QString::fromUtf8(fall.text));
        // With nothing to discard there is no question: one click leads back.
        klicke("zurueck");
        EXPECT_EQ(seite(), QStringLiteral("vorbereitung"));
    }
}

// A search cut short by the destination or the card, or one that met unreadable places, says so in the warning
// colour, with finds or without.
TEST_F(Ablauf, abgebrocheneSucheSagtDenGrundInOrange) {
    const struct {
        const char* wort;
        bool mitFunden;
        const char* grund;
        const char* lesefehler = nullptr;
    } faelle[] = {{"voll", true, "Der Speicherort ist voll. Die Karte wurde nur bis 25 % durchsucht."},
                  {"entfernt", false, "Die Karte wurde während der Suche entfernt."},
                  {"zugross", true,
                   "Der Speicherort nimmt keine Dateien über 4 GB an (FAT32). Wähle einen Ordner auf einem Laufwerk "
                   "mit exFAT, NTFS oder ext4."},
                  // Read errors end the search as a whole one; the warning says what was lost and what helps.
                  {"normal", true,
                   "Die Karte hatte 3 unlesbare Stellen (1,5 MB). Kadrello kann sie zuerst in eine Abbilddatei "
                   "sichern und darin suchen.",
                   "3 1500000"},
                  {"normal", false,
                   "Die Karte hatte 1 unlesbare Stelle (512 Byte). Kadrello kann sie zuerst in eine Abbilddatei "
                   "sichern und darin suchen.",
                   "1 512"}};
    for (const auto& fall : faelle) {
        SCOPED_TRACE(fall.grund);
        FalscherTreiber::Ablauf ablauf{fall.mitFunden ? clips : QStringList(),
                                       QStringLiteral("Pass 1 - Reading sector     100000/400000, 2 files found")};
        ablauf.endwort = fall.wort;
        ablauf.lesefehler = fall.lesefehler;
        starte(ablauf);
        ASSERT_TRUE(warteBis([&] { return seite() == QLatin1String("ergebnis"); }));
        EXPECT_EQ(zustand(), fall.lesefehler ? Suche::Zustand::Art::Fertig : Suche::Zustand::Art::Abgebrochen);
        QLabel* sichtbar = nullptr;
        for (QLabel* zeile : ansicht->seite()->findChildren<QLabel*>(QStringLiteral("abbruchGrund")))
            if (zeile->isVisible())
                sichtbar = zeile;
        ASSERT_NE(sichtbar, nullptr);
        EXPECT_EQ(sichtbar->text(), QString::fromUtf8(fall.grund));
        EXPECT_EQ(sichtbar->palette().color(QPalette::WindowText), Aussehen::orange());
        if (fall.mitFunden) {
            ASSERT_TRUE(warteBis([&] { return nacharbeitFertig(); }, 60'000));
            EXPECT_EQ(text("auswahlKopf"),
                      fall.lesefehler ? QStringLiteral("Suche fertig") : QStringLiteral("Suche abgebrochen"));
            EXPECT_EQ(ansicht->suche().funde().size(), 2) << "the finds so far stay, to be chosen";
            verwirf();
        } else {
            klicke("zurueck");
        }
        ASSERT_EQ(seite(), QStringLiteral("vorbereitung"));
    }
}

// A search that died left its clips in the destination: choosing that folder offers them, and taking them over
// opens the result screen as after any search.
TEST_F(Ablauf, resteEinerFrueherenSucheLassenSichUebernehmen) {
    const QString ziel = ordner.filePath(QStringLiteral("ziel"));
    // Built by hand the way a search leaves it: a hidden folder whose name holds the time of the
    // search, which the offer below shows as day and time, with the clips under "ablage".
    const QString alt = ziel + QStringLiteral("/.kadrello-suche-20240512-093000-bbbbbb");
    ASSERT_TRUE(QDir().mkpath(alt + QStringLiteral("/ablage/fund.1")));
    for (int i = 0; i < clips.size(); ++i)
        ASSERT_TRUE(QFile::copy(clips.at(i), alt + QStringLiteral("/ablage/fund.1/f%1.mp4").arg(1000 + i)));
    // The closing word marks this search as ended, so its folder counts as left over and not as
    // one still in use.
    QFile fertig(alt + QStringLiteral("/.fertig"));
    ASSERT_TRUE(fertig.open(QIODevice::WriteOnly));
    fertig.write("normal\n");
    fertig.close();

    laufwerke = {abbild()};
    antwortDesDialogs = ziel;
    oeffne();
    EXPECT_FALSE(kind<QWidget>("reste")->isVisible()) << "no folder chosen yet";
    klicke("ordnerWaehlen");
    ASSERT_TRUE(kind<QWidget>("reste")->isVisible());
    EXPECT_EQ(text("resteText"), QStringLiteral("Hier liegen 2 Clips aus einer früheren Suche vom 12.05.2024, 09:30."));

    klicke("uebernehmen");
    ASSERT_TRUE(warteBis([&] { return seite() == QLatin1String("ergebnis"); }));
    ASSERT_EQ(ansicht->suche().funde().size(), 2);
    // The page opens before the clips are checked, so the test waits until each find has been
    // judged readable.
    ASSERT_TRUE(warteBis([&] {
        return std::all_of(ansicht->suche().funde().cbegin(), ansicht->suche().funde().cend(),
                           [](const auto& fund) { return fund->lesbar() == true; });
    })) << "taken-over finds are evaluated as usual";
    klicke("speichern");
    ASSERT_TRUE(ansicht->gespeichert().has_value());
    // Both clips were chosen without a click, as after a search of one's own.
    EXPECT_EQ(QDir(*ansicht->gespeichert()).entryList(QDir::Files).size(), 2);
    EXPECT_FALSE(QFileInfo::exists(alt)) << "saving the clips took the old work folder with them";
}

// Until every clip is checked and every broken one repaired, the result screen says what it is doing and
// nothing can be saved: a clip saved then would lack its date, or be the broken one instead of its repair.
TEST_F(Ablauf, speichernWartetAufPruefungUndReparatur_undSagtEs) {
    QTemporaryDir tmp;
    const QString kaputt = tmp.filePath(QStringLiteral("kaputt.mp4"));
    ASSERT_TRUE(QFile::copy(clips.at(0), kaputt));
    ASSERT_TRUE(QFile::resize(kaputt, QFileInfo(kaputt).size() * 6 / 10)) << "its index at the end is lost";
    // Empty until the handler below fills them, which also tells the test that the result page has
    // been seen.
    std::optional<QString> kopfBeimEnde;
    std::optional<bool> speichernBeimEnde;
    laufwerke = {abbild()};
    antwortDesDialogs = ordner.filePath(QStringLiteral("ziel"));
    QDir().mkpath(*antwortDesDialogs);
    // The healthy second clip comes from the same generator settings as the broken one, so it can
    // serve as the pattern for the repair.
    oeffne({{kaputt, clips.at(1)}});
    // After the window has shown the result screen for the ended search.
    QObject::connect(&ansicht->suche(), &Suche::zustandGeaendert, ansicht.get(), [&] {
        // Caught inside the signal, because a waiting loop could come too late for a short phase.
        // Only the first moment on the result page is kept; later signals must not overwrite it.
        if (seite() == QLatin1String("ergebnis") && !kopfBeimEnde) {
            kopfBeimEnde = text("auswahlKopf");
            speichernBeimEnde = kind("speichern")->isEnabled();
        }
    });
    klicke("ordnerWaehlen");
    klicke("starten");
    ASSERT_TRUE(warteBis([&] { return kopfBeimEnde.has_value(); }));
    // How far the work has come at this moment isn't fixed: either clips are still being checked,
    // or the repair of the one broken clip is already next.
    EXPECT_TRUE(kopfBeimEnde->startsWith(QStringLiteral("Clips werden geprüft … (")) ||
                *kopfBeimEnde == QStringLiteral("Clips werden repariert … (0 von 1)"))
        << kopfBeimEnde->toStdString();
    EXPECT_EQ(speichernBeimEnde, false);
    ASSERT_TRUE(warteBis([&] { return nacharbeitFertig(); }, 60'000));
    EXPECT_EQ(text("auswahlKopf"), QStringLiteral("Suche fertig"));
    EXPECT_TRUE(kind("speichern")->isEnabled());
    // Two clips from the card plus the repaired one, which is added at the end while the broken
    // one stays in the list.
    ASSERT_EQ(ansicht->suche().funde().size(), 3);
    EXPECT_TRUE(ansicht->suche().funde().at(2)->repariert());
}

// A broken clip with no healthy one of its camera on the card is repaired with a clip the user picks from
// elsewhere; a clip of another camera is refused in words.
TEST_F(Ablauf, mitAnderemClipReparieren) {
    QTemporaryDir tmp;
    const QString kaputt = tmp.filePath(QStringLiteral("kaputt.mp4"));
    ASSERT_TRUE(QFile::copy(clips.at(0), kaputt));
    // Keeps the first six tenths of the copy; the shared clip itself stays whole, as it is needed
    // as a pattern later on.
    ASSERT_TRUE(QFile::resize(kaputt, QFileInfo(kaputt).size() * 6 / 10));
    const QString fremd = tmp.filePath(QStringLiteral("fremd.mp4"));
    // Another video codec is enough to make this clip pass for one from a different camera.
    Medien::Clip hevc;
    hevc.sekunden = 1;
    hevc.videoCodec = QStringLiteral("libx265");
    ASSERT_EQ(Medien::erzeuge(fremd, hevc), QString());
    zumErgebnisMit({kaputt});
    auto* raster = kind<FundRaster>("raster");
    // The finds are held through pointers, so this reference stays good when the repaired clip is
    // added to the list below.
    const Fund& fund = *ansicht->suche().funde().at(0);
    // The broken clip is the only one on the card, so the automatic repair had no pattern to work
    // from.
    ASSERT_EQ(fund.reparatur(), Fund::Reparatur::Misslungen);
    // The grid has the focus on its first tile, the one that can't be repaired.
    EXPECT_EQ(raster->currentIndex().row(), 0);
    ASSERT_TRUE(kind("mitAnderemReparieren")->isVisible());

    gewaehlterClip = fremd;
    klicke("mitAnderemReparieren");
    // The refusal comes only after the picked clip has been examined, hence the wait.
    ASSERT_TRUE(warteBis([&] { return kind<QLabel>("reparaturHinweis")->isVisible(); }, 60'000));
    EXPECT_EQ(text("reparaturHinweis"), QStringLiteral("Dieser Clip stammt nicht von derselben Kamera."));
    // A refused clip leaves nothing behind: no find is added, and another one can be picked.
    EXPECT_EQ(ansicht->suche().funde().size(), 1);

    gewaehlterClip = clips.at(1); // outside the work folder, as a camera owner's own clips are
    klicke("mitAnderemReparieren");
    // The old refusal disappears with the new attempt and not only with its success.
    EXPECT_FALSE(kind<QLabel>("reparaturHinweis")->isVisible());
    // Both conditions together: right after the click the work may not have begun, and then the
    // absence of work alone would already be true.
    ASSERT_TRUE(warteBis([&] { return ansicht->suche().funde().size() == 2 && nacharbeitFertig(); }, 60'000));
    EXPECT_TRUE(ansicht->suche().funde().at(1)->repariert());
    EXPECT_EQ(fund.reparatur(), Fund::Reparatur::Gelungen);
    // The broken original leaves the choice once its repair exists, which is why saving below
    // yields one file and not two.
    EXPECT_FALSE(fund.ausgewaehlt());
    EXPECT_FALSE(kind("mitAnderemReparieren")->isVisible());
    klicke("speichern");
    ASSERT_TRUE(ansicht->gespeichert().has_value());
    // The full list of names shows that the repair was saved, marked as such, and the broken clip
    // was not.
    EXPECT_EQ(QDir(*ansicht->gespeichert()).entryList(QDir::Files),
              QStringList{QStringLiteral("Clip 001 (repariert).mp4")});
    EXPECT_TRUE(QFileInfo::exists(clips.at(1))) << "the user's own clip stays where it was";
}

// The folder chosen once is the folder of the next start, and what an earlier search left there is offered
// without choosing it again; a folder that is gone since is not.
TEST_F(Ablauf, gemerkterSpeicherortBietetSeineResteGleichBeimStartAn) {
    const QString ziel = ordner.filePath(QStringLiteral("ziel"));
    ASSERT_TRUE(QDir().mkpath(ziel));
    laufwerke = {abbild()};
    antwortDesDialogs = ziel;
    oeffne();
    klicke("ordnerWaehlen");
    EXPECT_FALSE(kind<QWidget>("reste")->isVisible());
    // Destroys the view, so that the next oeffne() stands for a new start of the program.
    ansicht.reset();

    // Put there while no view is open, so the next one can know of it only by looking into the
    // remembered folder.
    const QString alt = ziel + QStringLiteral("/.kadrello-suche-20240512-093000-cccccc");
    ASSERT_TRUE(QDir().mkpath(alt + QStringLiteral("/ablage/fund.1")));
    ASSERT_TRUE(QFile::copy(clips.first(), alt + QStringLiteral("/ablage/fund.1/f1000.mp4")));
    QFile fertig(alt + QStringLiteral("/.fertig"));
    ASSERT_TRUE(fertig.open(QIODevice::WriteOnly));
    fertig.write("normal\n");
    fertig.close();
    // From here on the dialog has no answer to give, so a folder in the new view can come only
    // from what was remembered.
    antwortDesDialogs.reset();
    oeffne();
    EXPECT_EQ(ansicht->ziel(), ziel);
    EXPECT_TRUE(kind<QWidget>("reste")->isVisible());
    // Being offered old clips doesn't stand in the way of a new search: card and folder are both
    // set.
    EXPECT_TRUE(kind("starten")->isEnabled());
    ansicht.reset();

    ASSERT_TRUE(QDir(ziel).removeRecursively());
    oeffne();
    // The remembered path is dropped, not created anew, when its folder no longer exists.
    EXPECT_EQ(ansicht->ziel(), std::nullopt);
}

TEST_F(Ablauf, fehlerZeigtDenTextUndZurueckLiestNeuEin) {
    laufwerke = {abbild()};
    antwortDesDialogs = ordner.filePath(QStringLiteral("karte.img/darunter")); // a file can't hold a folder
    oeffne();
    klicke("ordnerWaehlen");
    klicke("starten");
    // No wait: the work folder can't be made, so the click itself already ends on the error page.
    ASSERT_EQ(seite(), QStringLiteral("fehler"));
    EXPECT_EQ(kind<SymbolZeile>("fehlerText")->text(), ansicht->suche().zustand().text);
    EXPECT_FALSE(ansicht->suche().zustand().text.isEmpty());
    // It says what to do, and waits on its one way on, which reads both out when the focus gets there.
    EXPECT_TRUE(kind<QLabel>("rat")->isVisible());
    EXPECT_TRUE(text("rat").startsWith(QStringLiteral("Geh zurück und wähl einen Ordner")));
    EXPECT_EQ(QApplication::focusWidget(), kind<QWidget>("zurueck"));
    // Error and advice in one description, joined by a space, because a screen reader reads out
    // what belongs to the focused button.
    EXPECT_EQ(kind<QWidget>("zurueck")->accessibleDescription(),
              ansicht->suche().zustand().text + QLatin1Char(' ') + text("rat"));

    const int vorher = eingelesen;
    klicke("zurueck");
    EXPECT_EQ(seite(), QStringLiteral("vorbereitung"));
    EXPECT_EQ(eingelesen, vorher + 1);
    // The drives are read anew, yet the card chosen before is still chosen, so only the folder has
    // to be changed.
    EXPECT_EQ(ansicht->gewaehlt(), laufwerke.first());
    EXPECT_EQ(QApplication::focusWidget(), ansicht->findChild<LaufwerkKnopf*>()) << "back where the screen begins";
}

TEST_F(Ablauf, schliessenUndBeendenStoppenDieLaufendeSuche) {
    // Closing the window, the application's quit signal, and the two shortcuts; each must stop the
    // driver in the same way.
    enum Weg { Schliessen, Beenden, StrgW, StrgQ };
    for (const Weg weg : {Schliessen, Beenden, StrgW, StrgQ}) {
        SCOPED_TRACE(weg);
        // The search runs until it is stopped, so a ".fertig" later on can only be the answer to
        // the stop.
        starte({clips, QStringLiteral("Pass 1 - Reading sector 1/2, 0 files found"), true});
        // Copied before the window closes, as the path is still needed afterwards.
        const QString arbeit = *ansicht->suche().ordner();
        switch (weg) {
        case Schliessen:
            ansicht->close();
            break;
        case Beenden:
            // Raises the signal by name without ending the event loop, so the test can go on.
            // Nothing closes the window on this way, which is why it alone leaves it visible
            // below.
            QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit");
            break;
        case StrgW:
            QTest::keyClick(ansicht.get(), Qt::Key_W, Qt::ControlModifier);
            break;
        case StrgQ:
            QTest::keyClick(ansicht.get(), Qt::Key_Q, Qt::ControlModifier);
            break;
        }
        EXPECT_EQ(ansicht->isVisible(), weg == Beenden);
        // The request to stop has to lie there at once, since the program may end right after; the
        // driver's ".fertig" follows in its own time and is waited for.
        EXPECT_TRUE(QFile::exists(arbeit + QStringLiteral("/.stopp")));
        EXPECT_TRUE(warteBis([&] { return QFile::exists(arbeit + QStringLiteral("/.fertig")); }));
    }
}

} // namespace

// "Karte zuerst sichern": the driver is asked to copy first, the running screen shows the copy, and the result
// screen offers the image the copy left for deletion.
TEST_F(Ablauf, zuerstSichern_zeigtDieKopie_undBietetDasAbbildZumLoeschenAn) {
    laufwerke = {abbild()};
    antwortDesDialogs = ordner.filePath(QStringLiteral("ziel"));
    QDir().mkpath(*antwortDesDialogs);
    FalscherTreiber::Ablauf ablauf{{}, QString(), true};
    ablauf.sicherung = "64000000 16000000 65536 2 8000000 600";
    oeffne(ablauf);
    klicke("ordnerWaehlen");
    kind("zuerstSichern")->click(); // the box takes a click on its mark or its text, not beside them
    ASSERT_TRUE(kind("zuerstSichern")->isChecked());
    klicke("starten");
    ASSERT_TRUE(warteBis([&] { return text("laufText").startsWith(QStringLiteral("Karte wird gesichert")); }))
        << text("laufText").toStdString();
    EXPECT_EQ(text("laufText"), QStringLiteral("Karte wird gesichert … 25 %, 2 unlesbare Stellen, 8 MB/s, noch etwa "
                                               "10 Min."));
    ASSERT_NE(ansicht->seite()->findChild<QProgressBar*>(), nullptr);
    EXPECT_EQ(ansicht->seite()->findChild<QProgressBar*>()->value(), 251);

    klicke("abbrechen");
    ASSERT_TRUE(warteBis([&] { return seite() == QLatin1String("ergebnis"); }));
    const QString abbild = *antwortDesDialogs + QStringLiteral("/Kadrello-Abbild test.img");
    EXPECT_EQ(ansicht->suche().abbild(), abbild);
    EXPECT_EQ(text("abbildText"),
              QStringLiteral("Die Abbilddatei „Kadrello-Abbild test.img“ (1 KB) bleibt im Speicherort. Eine spätere "
                             "Sicherung derselben Karte setzt darin fort."));
    klicke("abbildLoeschen");
    EXPECT_FALSE(QFileInfo::exists(abbild));
    EXPECT_FALSE(kind<QLabel>("abbildText")->isVisible());
}

// After a search that met unreadable places, one button leads back to the same card with the copy chosen.
TEST_F(Ablauf, nachLesefehlern_fuehrtZuerstSichernZurVorbereitungMitHaken) {
    FalscherTreiber::Ablauf ablauf{clips, QStringLiteral("Pass 1 - Reading sector     100000/400000, 2 files found")};
    ablauf.lesefehler = "2 73728";
    starte(ablauf);
    ASSERT_TRUE(warteBis([&] { return seite() == QLatin1String("ergebnis"); }));
    ASSERT_TRUE(warteBis([&] { return nacharbeitFertig(); }, 60'000));
    EXPECT_FALSE(kind<QLabel>("abbildText")->isVisible());
    klicke("zuerstSichernNochmal");

    ASSERT_EQ(seite(), QStringLiteral("vorbereitung"));
    EXPECT_TRUE(kind("zuerstSichern")->isChecked());
    EXPECT_EQ(ansicht->gewaehlt(), abbild());
}

// "Abbilddatei wählen …" lists the chosen file among the drives and picks it.
TEST_F(Ablauf, abbilddateiWaehlen_nimmtDieDateiAlsQuelle) {
    const QString datei = ordner.filePath(QStringLiteral("sicherung.img"));
    QFile bild(datei);
    ASSERT_TRUE(bild.open(QIODevice::WriteOnly));
    ASSERT_TRUE(bild.resize(4096));
    bild.close();
    gewaehltesAbbild = datei;
    oeffne();
    klicke("abbildWaehlen");

    const Laufwerk erwartet{datei, QStringLiteral("Abbilddatei sicherung.img"), 4096, true};
    EXPECT_EQ(ansicht->gewaehlt(), erwartet);
    EXPECT_TRUE(ansicht->laufwerke().contains(erwartet));
    klicke("neuEinlesen");
    EXPECT_EQ(ansicht->gewaehlt(), erwartet) << "a new reading of the drives keeps it";
}
