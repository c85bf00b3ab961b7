// SPDX-License-Identifier: GPL-3.0-or-later
#include "suche/Speichern.h"

#include "SucheHilfe.h"
#include "support/Medien.h"

#include <QFileInfo>
#include <QTimeZone>

#include <algorithm>
#include <cerrno>

using namespace SucheHilfe;

namespace {

// Hidden entries count too, so a work folder left in the target shows up in the comparisons.
// Sorting by name makes the result comparable with a fixed list. A folder that doesn't exist also
// gives an empty list.
QStringList inhalt(const QString& ordner) {
    return QDir(ordner).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

// An ended search whose work folder holds `dateien` in fund.1, in this order of names.
void beendeteSuche(Suche& suche, Platz& platz, const QStringList& dateien) {
    // The files are put in while the search is running, before the driver's end; the finds are
    // counted after it.
    suche.starte(platz.bild(), platz.ziel);
    // Each file holds its own name as content, so a test can tell after the move which find ended
    // up under which new name.
    for (const QString& name : dateien)
        schreibe(platz.ablage() + QStringLiteral("/fund.1/") + name, name.toUtf8());
    // A failed ASSERT returns from this helper only; the calling test goes on with whatever state
    // the search has.
    ASSERT_TRUE(Platz::beende(suche, "normal"));
    ASSERT_EQ(suche.funde().size(), dateien.size());
    // Saving is refused while checks and repairs are still running, so the search is handed back
    // only when they are done.
    ASSERT_TRUE(warteBis([&] { return suche.nacharbeit().art == Suche::Nacharbeit::Art::Keine; }));
}

// One row of the naming table. `datum` is empty for a clip without a known recording time, and
// `repariert` comes last with a default so that rows for ordinary clips can leave it out.
struct NamensFall {
    const char* name;
    std::optional<QDateTime> datum;
    bool avchd;
    int nummer;
    const char* erwartet;
    bool repariert = false;
};

class SpeichernBasisname : public ::testing::TestWithParam<NamensFall> {};

} // namespace

TEST_P(SpeichernBasisname, nenntNachDatumOderNummer) {
    inBerlin();
    EXPECT_EQ(Speichern::basisname(GetParam().datum, GetParam().avchd, GetParam().nummer, GetParam().repariert),
              QString::fromUtf8(GetParam().erwartet));
}

INSTANTIATE_TEST_SUITE_P(Faelle, SpeichernBasisname,
                         ::testing::Values(
                             // 07:41:27 UTC is 09:41:27 in Berlin in May: names use local time.
                             NamensFall{"datumInOrtszeit",
                                        QDateTime(QDate(2024, 5, 11), QTime(7, 41, 27), QTimeZone::utc()), false, 1,
                                        "2024-05-11 09-41-27"},
                             NamensFall{"datumSchlaegtAvchd", QDateTime(QDate(2024, 12, 1), QTime(23, 5, 9)), true, 2,
                                        "2024-12-01 23-05-09"},
                             NamensFall{"ohneDatum", std::nullopt, false, 3, "Clip 003"},
                             NamensFall{"ohneDatumAvchd", std::nullopt, true, 2, "AVCHD-Clip 002"},
                             NamensFall{"vierstellig", std::nullopt, false, 1234, "Clip 1234"},
                             NamensFall{"repariertOhneDatum", std::nullopt, false, 3, "Clip 003 (repariert)", true},
                             NamensFall{"repariertMitDatum", QDateTime(QDate(2024, 12, 1), QTime(23, 5, 9)), false, 1,
                                        "2024-12-01 23-05-09 (repariert)", true}),
                         [](const auto& fall) { return std::string(fall.param.name); });

// All three files ask for the same base name. The counter begins at 2 and goes before the
// extension, so the first file keeps the plain name.
TEST(Speichern, gleicherNameZaehltHoch_undUeberschreibtNie) {
    QTemporaryDir tmp;
    for (const char* name : {"a.mov", "b.mov", "c"})
        schreibe(tmp.filePath(QString::fromUtf8(name)), name);
    const QString ziel = tmp.filePath(QStringLiteral("ziel"));
    QDir().mkpath(ziel);
    const QString basis = QStringLiteral("2024-05-11 09-41-27");
    EXPECT_EQ(Speichern::verschiebe(tmp.filePath(QStringLiteral("a.mov")), ziel, basis, QStringLiteral("mov")).wert(),
              ziel + QStringLiteral("/2024-05-11 09-41-27.mov"));
    EXPECT_EQ(Speichern::verschiebe(tmp.filePath(QStringLiteral("b.mov")), ziel, basis, QStringLiteral("mov")).wert(),
              ziel + QStringLiteral("/2024-05-11 09-41-27 (2).mov"));
    // A name is taken only if the whole file name matches: without an extension, the base name is
    // still free although the .mov of that name exists.
    EXPECT_EQ(Speichern::verschiebe(tmp.filePath(QStringLiteral("c")), ziel, basis, QString()).wert(),
              ziel + QStringLiteral("/2024-05-11 09-41-27"));
    // The contents show that the second move left the first file as it was.
    EXPECT_EQ(lies(ziel + QStringLiteral("/2024-05-11 09-41-27.mov")), "a.mov");
    EXPECT_EQ(lies(ziel + QStringLiteral("/2024-05-11 09-41-27 (2).mov")), "b.mov");
}

TEST(Speichern, fehlerNennenDateiUndGrund) {
    QTemporaryDir tmp;
    schreibe(tmp.filePath(QStringLiteral("datei")), "x");
    // f0001.mov was never created, so the move fails with a missing source. The message names both
    // the old file name and the intended one.
    const auto verschoben = Speichern::verschiebe(tmp.filePath(QStringLiteral("f0001.mov")), tmp.path(),
                                                  QStringLiteral("Clip 001"), QStringLiteral("mov"));
    ASSERT_FALSE(verschoben);
    EXPECT_EQ(verschoben.beschreibung(), QStringLiteral("„f0001.mov“ ließ sich nicht als „Clip 001.mov“ speichern: "
                                                        "Die Datei oder ihr Ordner existiert nicht mehr."));
    // The parent given here is a regular file, so no folder can be created in it.
    const auto ordner = Speichern::legeOrdnerAn(tmp.filePath(QStringLiteral("datei")), QStringLiteral("Kadrello x"));
    ASSERT_FALSE(ordner);
    EXPECT_EQ(ordner.beschreibung(),
              QStringLiteral("Der Ordner „Kadrello x“ ließ sich nicht anlegen: Ein Teil des Pfads ist kein Ordner."));
    // These error numbers each need a text of their own; others, such as EBADF below, fall back to
    // a general text that includes the number.
    for (int nummer : {ENOENT, EACCES, EPERM, ENOSPC, EROFS, ENOTDIR, EEXIST, EXDEV})
        EXPECT_FALSE(Speichern::grund(nummer).contains(QStringLiteral("Unerwartet"))) << nummer;
    EXPECT_EQ(Speichern::grund(EBADF), QStringLiteral("Unerwarteter Fehler (Nummer %1).").arg(EBADF));
}

TEST(SucheSpeichere, verschiebtDieAusgewaehltenUnterIhrerNummer_mitKleinenEndungen) {
    Platz platz;
    Suche suche(platz.umgebung());
    beendeteSuche(suche, platz,
                  {QStringLiteral("f1.MOV"), QStringLiteral("f2.mp4"), QStringLiteral("f3_pid_0.M2TS"),
                   QStringLiteral("f4.TS"), QStringLiteral("f5")});
    suche.funde().at(1)->setzeAusgewaehlt(false);

    const auto gespeichert = suche.speichere();
    ASSERT_TRUE(gespeichert) << gespeichert.beschreibung().toStdString();
    EXPECT_EQ(gespeichert.wert(), platz.ziel + QStringLiteral("/Kadrello 2024-05-17 14-03"));
    // Numbered among the selected: the unselected second find takes no number.
    EXPECT_EQ(inhalt(gespeichert.wert()),
              (QStringList{QStringLiteral("AVCHD-Clip 002.mts"), QStringLiteral("AVCHD-Clip 003.mts"),
                           QStringLiteral("Clip 001.mov"), QStringLiteral("Clip 004")}));
    EXPECT_EQ(lies(gespeichert.wert() + QStringLiteral("/AVCHD-Clip 002.mts")), "f3_pid_0.M2TS");
    EXPECT_EQ(inhalt(platz.ziel), QStringList{QStringLiteral("Kadrello 2024-05-17 14-03")})
        << "the work folder with the unselected find is gone";
    EXPECT_FALSE(suche.ordner());
    EXPECT_EQ(suche.zustand(), Suche::Zustand::fertig());
    EXPECT_EQ(suche.funde().size(), 5);

    EXPECT_FALSE(suche.speichere()) << "a second save has nothing to save from";
    suche.zuruecksetzen();
    EXPECT_EQ(inhalt(platz.ziel), QStringList{QStringLiteral("Kadrello 2024-05-17 14-03")});
}

TEST(SucheSpeichere, datierteClipsHeissenNachIhrerAufnahmezeit_undUndatierteBehaltenIhreNummer) {
    inBerlin();
    Platz platz;
    Suche suche(platz.umgebung());
    suche.starte(platz.bild(), platz.ziel);
    const QString fundOrdner = platz.ablage() + QStringLiteral("/fund.1/");
    QDir().mkpath(fundOrdner);
    Medien::Clip datiert;
    datiert.sekunden = 1;
    datiert.datum = QStringLiteral("2024-05-11T07:41:27Z");
    Medien::Clip undatiert;
    undatiert.sekunden = 1;
    ASSERT_EQ(Medien::erzeuge(fundOrdner + QStringLiteral("f1.mp4"), datiert).toStdString(), "");
    ASSERT_EQ(Medien::erzeuge(fundOrdner + QStringLiteral("f2.mov"), undatiert).toStdString(), "");
    ASSERT_EQ(Medien::erzeuge(fundOrdner + QStringLiteral("f3.mp4"), datiert).toStdString(), "");
    ASSERT_TRUE(Platz::beende(suche, "normal"));
    ASSERT_TRUE(warteBis([&] {
        return std::all_of(suche.funde().cbegin(), suche.funde().cend(),
                           [](const auto& f) { return f->lesbar().has_value(); });
    }));

    const auto gespeichert = suche.speichere();
    ASSERT_TRUE(gespeichert) << gespeichert.beschreibung().toStdString();
    // Berlin local time; the second clip of the same second gets the counter.
    EXPECT_EQ(inhalt(gespeichert.wert()),
              (QStringList{QStringLiteral("2024-05-11 09-41-27 (2).mp4"), QStringLiteral("2024-05-11 09-41-27.mp4"),
                           QStringLiteral("Clip 002.mov")}));
}

TEST(SucheSpeichere, nichtsAusgewaehlt_undZweimalInEinerMinute) {
    Platz platz;
    for (int runde = 1; runde <= 2; ++runde) {
        Suche suche(platz.umgebung());
        beendeteSuche(suche, platz, {QStringLiteral("f1.mov")});
        suche.funde().first()->setzeAusgewaehlt(false);
        const auto gespeichert = suche.speichere();
        ASSERT_TRUE(gespeichert);
        EXPECT_EQ(gespeichert.wert().section(QLatin1Char('/'), -1),
                  runde == 1 ? QStringLiteral("Kadrello 2024-05-17 14-03")
                             : QStringLiteral("Kadrello 2024-05-17 14-03 (2)"));
        EXPECT_TRUE(inhalt(gespeichert.wert()).isEmpty());
        EXPECT_FALSE(QDir(platz.arbeitsordner()).exists());
    }
}

// A find that can't be moved holds up none of the others; saving again tries only what is left, into the same
// folder; and going back after a failed save keeps the work folder with the finds that were not saved.
TEST(SucheSpeichere, einFehlschlagMittendrin_verliertNichts) {
    Platz platz;
    Suche suche(platz.umgebung());
    beendeteSuche(suche, platz, {QStringLiteral("f1.mov"), QStringLiteral("f2.mov"), QStringLiteral("f3.mov")});
    const QString f2 = suche.funde().at(1)->url();
    const QString gespeichertIn = platz.ziel + QStringLiteral("/Kadrello 2024-05-17 14-03");
    ASSERT_TRUE(QFile::rename(f2, f2 + QStringLiteral(".weg")));

    const auto erster = suche.speichere();
    ASSERT_FALSE(erster);
    EXPECT_EQ(erster.beschreibung(), QStringLiteral("„f2.mov“ ließ sich nicht als „Clip 002.mov“ speichern: "
                                                    "Die Datei oder ihr Ordner existiert nicht mehr."));
    EXPECT_EQ(inhalt(gespeichertIn), (QStringList{QStringLiteral("Clip 001.mov"), QStringLiteral("Clip 003.mov")}));
    EXPECT_EQ(suche.ordner(), platz.arbeitsordner());

    // Still missing: only that one fails again, nothing is saved twice and no second folder appears.
    const auto zweiter = suche.speichere();
    ASSERT_FALSE(zweiter);
    EXPECT_TRUE(zweiter.beschreibung().startsWith(QStringLiteral("„f2.mov“"))) << zweiter.beschreibung().toStdString();
    EXPECT_EQ(inhalt(platz.ziel),
              (QStringList{QFileInfo(platz.arbeitsordner()).fileName(), QStringLiteral("Kadrello 2024-05-17 14-03")}));

    // Back: the unsaved find stays for a later take-over.
    const QString arbeitsordner = platz.arbeitsordner();
    suche.zuruecksetzen();
    EXPECT_EQ(platz.arbeitsordner(), arbeitsordner);
    EXPECT_TRUE(QFile::exists(f2 + QStringLiteral(".weg")));
    EXPECT_EQ(inhalt(gespeichertIn), (QStringList{QStringLiteral("Clip 001.mov"), QStringLiteral("Clip 003.mov")}));
}

TEST(SucheSpeichere, nachEinemFehlschlag_speichertEinZweiterVersuchDenRest) {
    Platz platz;
    Suche suche(platz.umgebung());
    beendeteSuche(suche, platz, {QStringLiteral("f1.mov"), QStringLiteral("f2.mov"), QStringLiteral("f3.mov")});
    const QString f2 = suche.funde().at(1)->url();
    ASSERT_TRUE(QFile::rename(f2, f2 + QStringLiteral(".weg")));
    ASSERT_FALSE(suche.speichere());
    ASSERT_TRUE(QFile::rename(f2 + QStringLiteral(".weg"), f2));

    const auto gespeichert = suche.speichere();
    ASSERT_TRUE(gespeichert) << gespeichert.beschreibung().toStdString();
    EXPECT_EQ(gespeichert.wert(), platz.ziel + QStringLiteral("/Kadrello 2024-05-17 14-03"));
    EXPECT_EQ(inhalt(gespeichert.wert()), (QStringList{QStringLiteral("Clip 001.mov"), QStringLiteral("Clip 002.mov"),
                                                       QStringLiteral("Clip 003.mov")}));
    EXPECT_EQ(lies(gespeichert.wert() + QStringLiteral("/Clip 002.mov")), "f2.mov");
    EXPECT_FALSE(QDir(platz.arbeitsordner()).exists()) << "every selected find is saved now";
}

// No search was started, so there is nothing to save from. The call has to return an error with a
// text and must not create a save folder first.
TEST(SucheSpeichere, ohneArbeitsordnerGibtEsEinenFehler) {
    Platz platz;
    Suche suche(platz.umgebung());
    const auto gespeichert = suche.speichere();
    ASSERT_FALSE(gespeichert);
    EXPECT_FALSE(gespeichert.beschreibung().isEmpty());
    EXPECT_TRUE(inhalt(platz.ziel).isEmpty());
}
