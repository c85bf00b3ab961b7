// SPDX-License-Identifier: GPL-3.0-or-later
#include "ansichten/Texte.h"

#include "ansichten/TestVorgaben.h"

#include <gtest/gtest.h>

namespace {

// Pins down the wording and number formats of the texts shown to the user, along with the delay
// and file names used for snapshots. Nearly all tests are tables of input and expected output run
// against functions in Texte and TestVorgaben, with no window involved. Where rows are looped
// over, SCOPED_TRACE names the row, so a failure can be traced to its case.
struct LaufFall {
    const char* name;
    Fortschritt fortschritt;
    const char* text;
};

// Sets only the fields the tested texts depend on. No remaining time is given as nullopt, which is
// distinct from an estimate of 0 s.
Fortschritt mitRest(qint64 gelesen, qint64 gesamt, std::optional<qint64> rest, qint64 durchgang = 1) {
    Fortschritt fortschritt;
    fortschritt.durchgang = durchgang;
    fortschritt.gelesen = gelesen;
    fortschritt.gesamt = gesamt;
    fortschritt.restSekunden = rest;
    return fortschritt;
}

// Percent is cut off, not rounded: 999 of 1000 gives 99 %, and more than the total stays at 100 %.
// Time is cut to whole minutes, so 3599 s reads 59 minutes and 7260 s reads 2 hours 1 minute.
// Under 60 s the text says nearly done, but only from 90 % on; below that, the estimate is
// dropped, as it is for 0 or negative values. Without a total even a given estimate is ignored.
TEST(LaufText, folgtFortschrittUndRestzeit) {
    const LaufFall faelle[] = {
        {"noch kein Gesamt", mitRest(500, 0, 100), "Die Suche beginnt …"},
        {"Stunden", mitRest(42, 100, 3900), "Durchgang 1, 42 %, noch etwa 1 Std. 5 Min."},
        {"gleich fertig", mitRest(97, 100, 40, 2), "Durchgang 2, 97 %, gleich fertig"},
        {"ohne Schaetzung", mitRest(3, 100, std::nullopt), "Durchgang 1, 3 %"},
        {"abgeschnitten, nicht gerundet", mitRest(999, 1000, std::nullopt), "Durchgang 1, 99 %"},
        {"alles gelesen", mitRest(100, 100, std::nullopt), "Durchgang 1, 100 %"},
        {"mehr als alles", mitRest(150, 100, std::nullopt), "Durchgang 1, 100 %"},
        {"59 s ab 90 %", mitRest(9, 10, 59), "Durchgang 1, 90 %, gleich fertig"},
        {"59 s vor 90 %: PhotoRecs Schaetzung springt noch", mitRest(1, 2, 59), "Durchgang 1, 50 %"},
        {"9 %, angeblich 40 s", mitRest(9, 100, 40), "Durchgang 1, 9 %"},
        {"60 s", mitRest(1, 2, 60), "Durchgang 1, 50 %, noch etwa 1 Min."},
        {"3599 s", mitRest(1, 2, 3599), "Durchgang 1, 50 %, noch etwa 59 Min."},
        {"3600 s", mitRest(1, 2, 3600), "Durchgang 1, 50 %, noch etwa 1 Std. 0 Min."},
        {"7260 s", mitRest(1, 2, 7260), "Durchgang 1, 50 %, noch etwa 2 Std. 1 Min."},
        {"0 s", mitRest(1, 2, 0), "Durchgang 1, 50 %"},
        {"negativ", mitRest(1, 2, -5), "Durchgang 1, 50 %"},
        {"grosse Zahlen ohne Trennzeichen", mitRest(1, 2, 360000, 12345),
         "Durchgang 12345, 50 %, noch etwa 100 Std. 0 Min."},
    };
    for (const LaufFall& fall : faelle) {
        SCOPED_TRACE(fall.name);
        EXPECT_EQ(Texte::laufText(fall.fortschritt), QString::fromUtf8(fall.text));
    }
}

// A total of 0 must yield 0 rather than a division by zero, and 900 of 100 is capped at 1. The
// expected fractions are exact in binary, so EXPECT_EQ suits them.
TEST(LaufText, balkenLeerOhneGesamtUndVollAbAllemGelesenen) {
    EXPECT_EQ(Texte::anteil(mitRest(500, 0, {})), 0.0);
    EXPECT_EQ(Texte::anteil(mitRest(1, 4, {})), 0.25);
    EXPECT_EQ(Texte::anteil(mitRest(100, 100, {})), 1.0);
    EXPECT_EQ(Texte::anteil(mitRest(900, 100, {})), 1.0);
}

// Sizes are decimal with a comma, so 12,300,000 bytes read 12,3 MB. With nothing chosen the size
// is left out altogether.
TEST(AuswahlText, ohneAuswahlKeineGroesse) {
    EXPECT_EQ(Texte::auswahl(3, 5, 12'300'000), QStringLiteral("3 von 5 ausgewählt, 12,3 MB"));
    EXPECT_EQ(Texte::auswahl(0, 10, 0), QStringLiteral("0 von 10 ausgewählt"));
    EXPECT_EQ(Texte::gespeichert(1, QStringLiteral("Kadrello 2024-05-11 09-41")),
              QStringLiteral("1 Clip gespeichert in „Kadrello 2024-05-11 09-41“"));
    EXPECT_EQ(Texte::gespeichert(9, QStringLiteral("K")), QStringLiteral("9 Clips gespeichert in „K“"));
}

// The four flags are filled by position, and as all are bool the compiler would not notice a
// changed order. Read from the expected sentences, they say whether a card is there, whether one
// is chosen, whether a folder is chosen and whether that folder lies on the card. The wording
// separates no card at all from a card not yet chosen, and an empty hint means nothing is missing.
TEST(StartHinweis, sagtWasZumStartenFehlt) {
    const struct {
        Texte::StartLage lage;
        const char* hinweis;
    } faelle[] = {
        {{false, false, false, false}, "Zum Starten fehlen noch eine Karte und der Speicherort."},
        {{true, false, false, false}, "Zum Starten fehlen noch die Karte und der Speicherort."},
        {{false, false, true, false}, "Zum Starten fehlt noch eine Karte."},
        {{true, false, true, false}, "Zum Starten fehlt noch die Wahl der Karte."},
        {{true, true, false, false}, "Zum Starten fehlt noch der Speicherort."},
        {{true, true, true, true}, "Der Speicherort liegt auf der Karte; wähl einen Ordner auf einer anderen Platte."},
        {{true, true, true, false}, ""},
    };
    for (const auto& fall : faelle) {
        SCOPED_TRACE(fall.hinweis);
        EXPECT_EQ(Texte::startHinweis(fall.lage), QString::fromUtf8(fall.hinweis));
    }
}

// The advice is picked by the error sentence itself, so rewording an error can cost it its advice.
// Only the beginning is compared, which leaves the rest of the advice free to change.
TEST(Rat, jederFehlerSagtWasZuTunIst) {
    const struct {
        const char* fehler;
        const char* ratAnfang; // empty: the sentence says it itself
    } faelle[] = {
        {"Die Suche ließ sich nicht starten.", "Prüf, ob die Karte noch steckt"},
        {"Im gewählten Ordner kann Kadrello nicht schreiben.", "Geh zurück und wähl einen Ordner"},
        {"Die Anmeldung als Administrator ist nicht gelungen.", "Geh zurück und starte die Suche noch einmal"},
        {"Dieses Laufwerk kann Kadrello nicht durchsuchen.", "Geh zurück und wähl eine Speicherkarte"},
        {"Kadrello ist nicht vollständig installiert: /usr/libexec/kadrello/x fehlt.", "Installier Kadrello neu"},
        {"Die Karte wird gerade von einem anderen Programm benutzt. Schließ es und starte die Suche noch einmal.", ""},
        {"In diesem Ordner kann Kadrello die Karte nicht sicher durchsuchen. Wähl einen anderen Ordner.", ""},
    };
    for (const auto& fall : faelle) {
        SCOPED_TRACE(fall.fehler);
        const QString rat = Texte::rat(QString::fromUtf8(fall.fehler));
        // Needs its own branch: every string starts with the empty one, so startsWith would accept
        // any advice here.
        if (QByteArray(fall.ratAnfang).isEmpty())
            EXPECT_EQ(rat, QString());
        else
            EXPECT_TRUE(rat.startsWith(QString::fromUtf8(fall.ratAnfang))) << rat.toStdString();
    }
}

// Zero takes the plural, and 1234 is written without a thousands separator.
TEST(FundZahl, einzahlNurFuerGenauEinenClip) {
    EXPECT_EQ(Texte::fundZahl(0), QStringLiteral("0 Clips gefunden"));
    EXPECT_EQ(Texte::fundZahl(1), QStringLiteral("1 Clip gefunden"));
    EXPECT_EQ(Texte::fundZahl(2), QStringLiteral("2 Clips gefunden"));
    EXPECT_EQ(Texte::fundZahl(1234), QStringLiteral("1234 Clips gefunden"));
}

TEST(Verzoegerung, liestDieCSchreibweiseGanzOderNimmtDrei) {
    const struct {
        std::optional<QByteArray> wert;
        double sekunden;
    } faelle[] = {
        {std::nullopt, 3.0},       {QByteArray("0.5"), 0.5}, {QByteArray("2"), 2.0},   {QByteArray("0"), 0.0},
        {QByteArray(""), 3.0},     {QByteArray("abc"), 3.0}, {QByteArray("0,5"), 3.0}, {QByteArray(" 1"), 3.0},
        {QByteArray("1 "), 3.0},   {QByteArray("1s"), 3.0},  {QByteArray("inf"), 3.0}, {QByteArray("nan"), 3.0},
        {QByteArray("1e-1"), 0.1},
    };
    for (const auto& fall : faelle) {
        SCOPED_TRACE(fall.wert ? fall.wert->constData() : "(nicht gesetzt)");
        EXPECT_DOUBLE_EQ(TestVorgaben::verzoegerung(fall.wert), fall.sekunden);
    }
}

// Index 0 leaves the path alone; from 1 on, each .png in it becomes -index.png, in folder names
// too, so /x.png/a.png turns into /x-1.png/a-1.png. A path without .png stays as it is for any
// index.
TEST(BildName, ersetztJedesPngAbDemZweitenFenster) {
    EXPECT_EQ(TestVorgaben::bildName(QStringLiteral("/t/a.png"), 0), QStringLiteral("/t/a.png"));
    EXPECT_EQ(TestVorgaben::bildName(QStringLiteral("/t/a.png"), 2), QStringLiteral("/t/a-2.png"));
    EXPECT_EQ(TestVorgaben::bildName(QStringLiteral("/x.png/a.png"), 1), QStringLiteral("/x-1.png/a-1.png"));
    EXPECT_EQ(TestVorgaben::bildName(QStringLiteral("/t/bild"), 1), QStringLiteral("/t/bild"));
}

} // namespace

// The copy's line names only what is known: places once there are any, the rate once measured, the time left
// once estimated; a card given up on where it failed counts as copied there.
TEST(SicherungText, nenntNurWasBekanntIst) {
    const struct {
        const char* name;
        Treiber::Sicherung sicherung;
        const char* text;
    } faelle[] = {
        {"am Anfang", {1000, 0, 0, 0, 0, std::nullopt}, "Karte wird gesichert … 0 %"},
        {"eine Stelle",
         {1000, 400, 100, 1, 2'500'000, 59},
         "Karte wird gesichert … 50 %, 1 unlesbare Stelle, 2,5 MB/s"},
        {"Stunden", {1000, 100, 0, 0, 1000, 3900}, "Karte wird gesichert … 10 %, 1 KB/s, noch etwa 1 Std. 5 Min."},
        {"fast fertig", {1000, 900, 95, 3, 0, 30}, "Karte wird gesichert … 99 %, 3 unlesbare Stellen, gleich fertig"},
    };
    for (const auto& fall : faelle) {
        SCOPED_TRACE(fall.name);
        EXPECT_EQ(Texte::sicherungText(fall.sicherung), QString::fromUtf8(fall.text));
    }
}
