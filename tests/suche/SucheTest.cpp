// SPDX-License-Identifier: GPL-3.0-or-later
#include "SucheHilfe.h"

#include <QFileInfo>
#include <QSignalSpy>

#include <csignal>
#include <sys/stat.h>

using namespace SucheHilfe;
using Art = Suche::Zustand::Art;

namespace {

QStringList argumente(const QString& ordner) {
    QStringList liste;
    // Every argument ends in a NUL, so "a\0b\0" splits into "a", "b" and an empty rest. A missing
    // file splits into one empty part, which leaves an empty list once the last entry is dropped.
    for (const QByteArray& teil : lies(ordner + QStringLiteral("/.argumente")).split('\0'))
        liste << QString::fromUtf8(teil);
    liste.removeLast(); // after the last NUL
    return liste;
}

// 500 of 2000 sectors is a quarter, which is where the 25 % in the text for a full destination
// comes from.
const QByteArray statusZeile = "Pass 1 - Reading sector     500/2000, 3 files found\n";

} // namespace

TEST(SucheStart, abbild_startetDenTreiberMitSeinenArgumenten_undEndetFertigBeiHundertProzent) {
    Platz platz;
    Suche suche(platz.umgebung());
    suche.starte(platz.bild(), platz.ziel);
    ASSERT_EQ(suche.zustand(), Suche::Zustand::laeuft());
    ASSERT_EQ(suche.ordner(), platz.arbeitsordner());

    ASSERT_TRUE(warteBis([&] { return QFile::exists(platz.arbeitsordner() + QStringLiteral("/.argumente")); }));
    // The carver comes from the resource lookup, which the stand-in answers with one program.
    EXPECT_EQ(argumente(platz.arbeitsordner()), (QStringList{platz.traeger, platz.abbild, platz.arbeitsordner()}));

    schreibe(platz.arbeitsordner() + QStringLiteral("/.fortschritt"), statusZeile);
    ASSERT_TRUE(warteBis([&] { return suche.fortschritt().gelesen == 500; }));
    // A missing estimate has to stay distinct from zero, because zero is what a finished search
    // reports below.
    EXPECT_FALSE(suche.fortschritt().restSekunden);

    ASSERT_TRUE(Platz::beende(suche, "normal"));
    EXPECT_EQ(suche.zustand(), Suche::Zustand::fertig());
    // The last status line still says 500. A normal end raises the progress to the total, so the
    // display doesn't stop at a quarter.
    EXPECT_EQ(suche.fortschritt().gelesen, 2000);
    EXPECT_EQ(suche.fortschritt().restSekunden, 0);
    EXPECT_TRUE(platz.aufrufe.isEmpty()) << "an image is never unmounted, mounted or run as administrator";
}

// The work folder's name must not be guessable: another user could prepare it in a shared folder and read
// or bend everything the search writes into it. Each start makes a fresh one that only the user can enter.
TEST(SucheStart, jederStartLegtEinenFrischenPrivatenArbeitsordnerAn_auchInDerselbenSekunde) {
    Platz platz;
    // The clock in Platz stands still at 14:03:00, so both starts get the same time in their names
    // and only the random suffix can tell them apart. This folder has the name without a suffix,
    // as someone could have prepared it.
    const QString vorbereitet = platz.ziel + QStringLiteral("/.kadrello-suche-20240517-140300");
    QDir().mkpath(vorbereitet);
    Suche suche(platz.umgebung());
    suche.starte(platz.bild(), platz.ziel);
    ASSERT_TRUE(suche.ordner());
    // The path comes from the search and not from arbeitsordner(), which answers only while
    // exactly one folder matches its pattern. It is copied here because the next start replaces
    // it.
    const QString erster = *suche.ordner();
    ASSERT_TRUE(Platz::beende(suche, "normal"));
    // A search that has ended can be started again without zuruecksetzen.
    suche.starte(platz.bild(), platz.ziel);
    ASSERT_TRUE(suche.ordner());
    EXPECT_EQ(suche.zustand(), Suche::Zustand::laeuft());

    for (const QString& ordner : {erster, *suche.ordner()}) {
        EXPECT_TRUE(ordner.startsWith(vorbereitet + QLatin1Char('-'))) << ordner.toStdString();
        // Taking away the owner's bits must leave nothing. Mode 0700 passes, while 0750 would
        // leave read and execute for the group. Qt reports the rights of the current user in
        // separate bits, so those are masked as well.
        EXPECT_EQ(QFileInfo(ordner).permissions() & ~(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                      QFile::ReadUser | QFile::WriteUser | QFile::ExeUser),
                  QFile::Permissions());
    }
    EXPECT_NE(erster, *suche.ordner());
    EXPECT_TRUE(QDir(vorbereitet).isEmpty());
    ASSERT_TRUE(Platz::beende(suche, "normal"));
}

TEST(SucheStart, einOrdnerOhneSchreibrecht_endetMitFehler_undLaesstAllesWieEsWar) {
    Platz platz;
    schreibe(platz.tmp.filePath(QStringLiteral("datei")), "x");
    Suche suche(platz.umgebung());
    suche.starte(platz.bild(), platz.tmp.filePath(QStringLiteral("datei/unter"))); // ENOTDIR even for root
    EXPECT_EQ(suche.zustand(),
              Suche::Zustand::fehler(QStringLiteral("Im gewählten Ordner kann Kadrello nicht schreiben.")));
    EXPECT_FALSE(suche.ordner());
}

struct StartHindernis {
    const char* name;
    std::function<void(Platz&, Laufwerk&)> richte;
    const char* text = "Kadrello ist nicht vollständig installiert: PhotoRec (Paket „testdisk“) fehlt.";
    bool zuerstSichern = false;
};

class SucheStartHindernis : public ::testing::TestWithParam<StartHindernis> {};

TEST_P(SucheStartHindernis, wirdVorDemStartErkannt_stattEinerSucheOhneEnde) {
    Platz platz;
    Laufwerk laufwerk = platz.bild();
    GetParam().richte(platz, laufwerk);
    Suche suche(platz.umgebung());
    suche.starte(laufwerk, platz.ziel, GetParam().zuerstSichern);
    EXPECT_EQ(suche.zustand(), Suche::Zustand::fehler(QString::fromUtf8(GetParam().text)));
    EXPECT_FALSE(suche.ordner());
    EXPECT_TRUE(QDir(platz.ziel).isEmpty()) << "nothing is made for a search that can't start";
    EXPECT_FALSE(platz.aufrufe.contains(QStringLiteral("admin")));
    EXPECT_FALSE(platz.aufrufe.contains(QStringLiteral("aus sdz"))) << "no card is unmounted in vain";
}

INSTANTIATE_TEST_SUITE_P(
    Faelle, SucheStartHindernis,
    ::testing::Values(
        StartHindernis{"treiberFehlt", [](Platz& p, Laufwerk&) { QFile::remove(p.treiber); },
                       "Kadrello ist nicht vollständig installiert: der Suchtreiber kadrello-treiber fehlt."},
        StartHindernis{"traegerNichtImPfad",
                       [](Platz& p, Laufwerk&) { p.traeger = QStringLiteral("kein-solcher-traeger"); }},
        StartHindernis{"traegerPfadFehlt",
                       [](Platz& p, Laufwerk&) { p.traeger = p.tmp.filePath(QStringLiteral("weg")); }},
        StartHindernis{"traegerNichtAusfuehrbar", [](Platz& p, Laufwerk&) { p.traeger = p.abbild; }},
        StartHindernis{"abbildFehlt", [](Platz& p, Laufwerk& l) { l.id = p.tmp.filePath(QStringLiteral("fehlt.img")); },
                       "„fehlt.img“ ist keine Abbilddatei, die Kadrello lesen kann."},
        StartHindernis{"abbildIstOrdner", [](Platz& p, Laufwerk& l) { l.id = p.ziel; },
                       "„ziel“ ist keine Abbilddatei, die Kadrello lesen kann."},
        StartHindernis{"abbildIstFifo",
                       [](Platz& p, Laufwerk& l) {
                           l.id = p.tmp.filePath(QStringLiteral("fifo"));
                           ::mkfifo(QFile::encodeName(l.id).constData(), 0600);
                       },
                       "„fifo“ ist keine Abbilddatei, die Kadrello lesen kann."},
        StartHindernis{"zielAufDerKarte", [](Platz& p, Laufwerk&) { p.liegt = true; },
                       "Dieser Ordner liegt auf der Karte selbst. Gerettete Clips würden dort andere überschreiben."},
        StartHindernis{"abbildGroesserAlsFat32Fasst",
                       [](Platz& p, Laufwerk& l) {
                           p.fat = true;
                           l.groesse = qint64{4} << 30;
                       },
                       "Ein Abbild dieser Karte passt nicht auf diesen Speicherort: FAT32 nimmt keine Dateien über "
                       "4 GB an. Wähle einen Ordner auf einem Laufwerk mit exFAT, NTFS oder ext4.",
                       true}),
    [](const auto& fall) { return std::string(fall.param.name); });

// FAT32 stands in the way of the image alone: a card whose image fits, or a search that copies nothing first,
// starts there (clips over 4 GB are what the preparation screen warns of).
TEST(SucheStart, aufFat32_startetWasKeinAbbildUeber4GBBraucht) {
    const struct {
        qint64 groesse;
        bool zuerstSichern;
    } faelle[] = {{(qint64{4} << 30) - 1, true}, {qint64{64} << 30, false}};
    for (const auto& fall : faelle) {
        Platz platz;
        platz.fat = true;
        Laufwerk laufwerk = platz.bild();
        laufwerk.groesse = fall.groesse;
        Suche suche(platz.umgebung());
        suche.starte(laufwerk, platz.ziel, fall.zuerstSichern);
        ASSERT_EQ(suche.zustand(), Suche::Zustand::laeuft()) << fall.groesse << " " << fall.zuerstSichern;
        EXPECT_TRUE(Platz::beende(suche, "normal"));
    }
}

TEST(SucheBeobachtung, sammeltFundeAusAllenFundOrdnern_inNamensfolge_undWertetErstNachDemWachsenAus) {
    Platz platz;
    Suche suche(platz.umgebung());
    suche.starte(platz.bild(), platz.ziel);
    const QString o = platz.ablage();
    schreibe(o + QStringLiteral("/fund.2/f0001.mov"), "0123456789");
    schreibe(o + QStringLiteral("/fund.1/f0003.mov"), "01234");
    schreibe(o + QStringLiteral("/fund.1/report.xml"), "<dfxml>");
    schreibe(o + QStringLiteral("/fund.1/.versteckt"), "v");
    schreibe(o + QStringLiteral("/fund.1/.f0003.mov.roh"), "Rohdaten hinter einem Fund");
    QDir().mkpath(o + QStringLiteral("/fund.1/unter"));
    schreibe(o + QStringLiteral("/Fund.3/f0000.mov"), "gross geschrieben");
    schreibe(o + QStringLiteral("/fund.datei"), "kein Ordner");
    schreibe(o + QStringLiteral("/f0009.mov"), "nicht in einem Fundordner");

    ASSERT_TRUE(schaue(suche));
    EXPECT_EQ(namen(suche.funde()),
              (QStringList{QStringLiteral("fund.1/.versteckt"), QStringLiteral("fund.2/f0001.mov"),
                           QStringLiteral("fund.1/f0003.mov"), QStringLiteral("fund.1/unter")}));
    for (const auto& fund : suche.funde())
        EXPECT_FALSE(fund->ausgewertet()) << "seen once, not yet known to have stopped growing";

    schreibe(o + QStringLiteral("/fund.1/f0003.mov"), "56789", QIODevice::Append);
    ASSERT_TRUE(schaue(suche));
    EXPECT_TRUE(suche.funde().at(1)->ausgewertet());
    EXPECT_FALSE(suche.funde().at(2)->ausgewertet()) << "still growing";
    EXPECT_EQ(suche.funde().at(2)->groesse(), 10);

    ASSERT_TRUE(schaue(suche));
    EXPECT_TRUE(suche.funde().at(2)->ausgewertet());

    // One vanishes, two appear: its row goes, the new ones are appended in name order, each announced once.
    QFile::remove(o + QStringLiteral("/fund.2/f0001.mov"));
    schreibe(o + QStringLiteral("/fund.2/f0004.mov"), "neu");
    schreibe(o + QStringLiteral("/fund.1/f0002.mov"), "neu");
    QSignalSpy entfernt(&suche, &Suche::fundeEntfernt);
    QSignalSpy angehaengt(&suche, &Suche::fundeAngehaengt);
    ASSERT_TRUE(schaue(suche));
    ASSERT_EQ(entfernt.count(), 1);
    EXPECT_EQ(entfernt[0], (QVariantList{1, 1}));
    ASSERT_EQ(angehaengt.count(), 1);
    EXPECT_EQ(angehaengt[0], (QVariantList{3, 4}));
    EXPECT_EQ(namen(suche.funde()),
              (QStringList{QStringLiteral("fund.1/.versteckt"), QStringLiteral("fund.1/f0003.mov"),
                           QStringLiteral("fund.1/unter"), QStringLiteral("fund.1/f0002.mov"),
                           QStringLiteral("fund.2/f0004.mov")}));

    ASSERT_TRUE(schaue(suche));
    EXPECT_EQ(entfernt.count() + angehaengt.count(), 2) << "a look without change announces nothing";

    // The last look gathers what came just before the end and evaluates everything.
    schreibe(o + QStringLiteral("/fund.2/f0005.mov"), "spaet");
    schreibe(o + QStringLiteral("/fund.2/f0004.mov"), "waechst noch", QIODevice::Append);
    ASSERT_TRUE(Platz::beende(suche, "normal"));
    ASSERT_EQ(suche.funde().size(), 6);
    for (const auto& fund : suche.funde())
        EXPECT_TRUE(fund->ausgewertet()) << fund->url().toStdString();
    EXPECT_EQ(suche.funde().at(4)->groesse(), 15) << "grew after its evaluation: the last look reads every size";
}

// The end marker is watched for, not only looked for: with a timer that never fires the search still ends,
// and its last look still gathers.
TEST(SucheBeobachtung, dasEndeZeigtSichSofort_ohneDenNaechstenBlick) {
    Platz platz;
    SucheUmgebung umgebung = platz.umgebung();
    // The interval has to be changed in the copy before the search is built from it.
    umgebung.takt = std::chrono::hours(1);
    Suche suche(umgebung);
    suche.starte(platz.bild(), platz.ziel);
    ASSERT_TRUE(warteBis([&] { return QFile::exists(platz.arbeitsordner() + QStringLiteral("/.treiber")); }));
    schreibe(platz.ablage() + QStringLiteral("/fund.1/f1.mov"), "x");

    ASSERT_TRUE(Platz::beende(suche, "normal"));
    EXPECT_EQ(suche.zustand(), Suche::Zustand::fertig());
    ASSERT_EQ(suche.funde().size(), 1);
    EXPECT_TRUE(suche.funde().first()->ausgewertet());
}

TEST(SucheBeobachtung, stoppe_laesstDenTreiberEnden_undBehaeltFundeUndLetztenFortschritt) {
    Platz platz;
    Suche suche(platz.umgebung());
    suche.starte(platz.bild(), platz.ziel);
    schreibe(platz.arbeitsordner() + QStringLiteral("/.fortschritt"), statusZeile);
    schreibe(platz.ablage() + QStringLiteral("/fund.1/f1.mov"), "x");
    // Both must have been seen before the stop. Otherwise the checks at the end would show only
    // what the last look gathers, not that a stop keeps what was there.
    ASSERT_TRUE(warteBis([&] { return suche.funde().size() == 1 && suche.fortschritt().gelesen == 500; }));

    suche.stoppe();
    EXPECT_EQ(suche.zustand(), Suche::Zustand::laeuft()) << "only the driver's end marker ends the search";
    EXPECT_TRUE(QFile::exists(platz.arbeitsordner() + QStringLiteral("/.stopp")));
    ASSERT_TRUE(warteBis([&] { return suche.zustand() != Suche::Zustand::laeuft(); }));
    EXPECT_EQ(suche.zustand(), Suche::Zustand::abgebrochen());
    // Unlike a normal end, a stop doesn't raise the progress to 2000.
    EXPECT_EQ(suche.fortschritt().gelesen, 500);
    EXPECT_EQ(suche.funde().size(), 1);
}

// What the driver leaves behind and the state that must follow. `wort` goes into .ende and from
// there into .fertig, except for "tot", where no end marker appears and the search has to notice
// that the process is gone. `etwasGelesen` decides whether a status line is supplied first.
struct TreiberEnde {
    const char* name;
    QByteArray wort;
    bool etwasGelesen;
    Suche::Zustand erwartet;
};

class SucheTreiberEnde : public ::testing::TestWithParam<TreiberEnde> {};

TEST_P(SucheTreiberEnde, endetNachDemWasDerTreiberHinterliess) {
    Platz platz;
    Suche suche(platz.umgebung());
    suche.starte(platz.bild(), platz.ziel);
    ASSERT_TRUE(warteBis([&] { return QFile::exists(platz.arbeitsordner() + QStringLiteral("/.treiber")); }));
    if (GetParam().etwasGelesen) {
        schreibe(platz.arbeitsordner() + QStringLiteral("/.fortschritt"), statusZeile);
        ASSERT_TRUE(warteBis([&] { return suche.fortschritt().gelesen == 500; }));
    }
    schreibe(platz.ablage() + QStringLiteral("/fund.1/spaet.mov"), "x");
    ASSERT_TRUE(Platz::beende(suche, GetParam().wort));
    EXPECT_EQ(suche.zustand(), GetParam().erwartet) << suche.zustand().text.toStdString();
    ASSERT_EQ(suche.funde().size(), 1) << "the last look still gathers";
    EXPECT_TRUE(suche.funde().first()->ausgewertet());
    if (GetParam().etwasGelesen && suche.zustand().art != Art::Fertig) {
        EXPECT_EQ(suche.fortschritt().gelesen, 500) << "a search cut short keeps its progress as it stood";
    }
}

// A find counts as something read: the file in fund.1 is picked up by the last look before deciding. A full
// destination or a pulled card cut the search short, and the person is told, with how far it got.
INSTANTIATE_TEST_SUITE_P(
    Faelle, SucheTreiberEnde,
    ::testing::Values(TreiberEnde{"normal", "normal", false, Suche::Zustand::fertig()},
                      TreiberEnde{"voll", "voll", true,
                                  Suche::Zustand::abgebrochen(QStringLiteral(
                                      "Der Speicherort ist voll. Die Karte wurde nur bis 25 % durchsucht."))},
                      TreiberEnde{"zuGross", "zugross", true,
                                  Suche::Zustand::abgebrochen(QStringLiteral(
                                      "Der Speicherort nimmt keine Dateien über 4 GB an (FAT32). Wähle einen Ordner "
                                      "auf einem Laufwerk mit exFAT, NTFS oder ext4."))},
                      TreiberEnde{
                          "entfernt", "entfernt", true,
                          Suche::Zustand::abgebrochen(QStringLiteral("Die Karte wurde während der Suche entfernt."))},
                      TreiberEnde{"gestopptOhneNutzer", "gestoppt", true, Suche::Zustand::abgebrochen()},
                      TreiberEnde{"unbekanntesWort", "", true, Suche::Zustand::abgebrochen()},
                      TreiberEnde{"fehlgeschlagenNachLesen", "fehlgeschlagen", true, Suche::Zustand::abgebrochen()},
                      TreiberEnde{"verschwundenNachLesen", "tot", true, Suche::Zustand::abgebrochen()}),
    [](const auto& fall) { return std::string(fall.param.name); });

TEST(SucheBeobachtung, einTreiberDerNichtsLasUndStarb_istEinFehlstart) {
    const std::pair<QByteArray, QString> faelle[] = {
        {"fehlgeschlagen", QStringLiteral("Der Suchtreiber meldete einen Fehler, bevor er etwas gelesen hatte.")},
        {"tot", QStringLiteral("Der Suchtreiber endete unerwartet, bevor er etwas gelesen hatte.")}};
    for (const auto& [wort, grund] : faelle) {
        Platz platz;
        Suche suche(platz.umgebung());
        suche.starte(platz.bild(), platz.ziel);
        ASSERT_TRUE(Platz::beende(suche, wort));
        EXPECT_EQ(suche.zustand(),
                  Suche::Zustand::fehler(QStringLiteral("Die Suche ließ sich nicht starten. ") + grund))
            << wort.constData();
    }
}

TEST(SucheBeobachtung, einTreiberDerNieSeinePidHinterlaesst_giltNachDerFristAlsVerschwunden) {
    Platz platz;
    // Overwriting the script keeps the execute permission that Platz gave it. This driver ends at
    // once and leaves neither a pid line nor an end marker.
    schreibe(platz.treiber, "exit 0\n");
    Suche suche(platz.umgebung());
    suche.starte(platz.bild(), platz.ziel);
    // Three looks at 20 ms take about 60 ms, well within the 400 ms that a driver has to leave its
    // pid line.
    ASSERT_TRUE(schaue(suche, 3));
    EXPECT_EQ(suche.zustand(), Suche::Zustand::laeuft()) << "a starting driver gets its grace";
    ASSERT_TRUE(warteBis([&] { return suche.zustand() != Suche::Zustand::laeuft(); }));
    EXPECT_EQ(suche.zustand().art, Art::Fehler);
}

// Pids are used again after a process ends, so the pid line also carries the start time, and both
// have to match. The sleep keeps the process alive, so it isn't a dead pid that ends the search.
TEST(SucheBeobachtung, einTreiberMitFremderStartzeit_giltAlsVerschwunden) {
    Platz platz;
    schreibe(platz.treiber, "echo \"$$ 1\" > \"$3/.treiber\"; sleep 5\n"); // a live pid, but not its start
    Suche suche(platz.umgebung());
    suche.starte(platz.bild(), platz.ziel);
    ASSERT_TRUE(warteBis([&] { return suche.zustand() != Suche::Zustand::laeuft(); }));
    EXPECT_EQ(suche.zustand().art, Art::Fehler);
}

TEST(SucheLeben, einZerstoerteSucheLaesstTreiberUndArbeitsordnerInRuhe) {
    Platz platz;
    QString ordner;
    {
        Suche suche(platz.umgebung());
        suche.starte(platz.bild(), platz.ziel);
        // The path is copied out because the search is gone after this block, while its folder and
        // driver must remain.
        ordner = *suche.ordner();
        ASSERT_TRUE(warteBis([&] { return QFile::exists(ordner + QStringLiteral("/.treiber")); }));
    }
    // The line holds the pid and the start time, separated by a space.
    const qint64 pid = lies(ordner + QStringLiteral("/.treiber")).split(' ').first().toLongLong();
    warteBis([] { return false; }, 100); // give a stray timer the chance to fire
    EXPECT_TRUE(QDir(ordner).exists());
    // Signal 0 is not delivered; the call only tells whether the process exists.
    EXPECT_EQ(::kill(static_cast<pid_t>(pid), 0), 0) << "the driver still runs";
    // With the search gone, the test has to end the driver itself. It waits for .fertig so that
    // the driver is finished with the folder before Platz removes it.
    schreibe(ordner + QStringLiteral("/.stopp"), "");
    EXPECT_TRUE(warteBis([&] { return QFile::exists(ordner + QStringLiteral("/.fertig")); }));
}
