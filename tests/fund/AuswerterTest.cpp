// SPDX-License-Identifier: GPL-3.0-or-later
// The evaluation workers as a hostile card would try them: files that hang, crash or explode a
// worker cost that one file its verdict, never the next file, the memory or the end of the program.
#include "Feindlich.h"
#include "fund/AuswertungsPool.h"
#include "fund/Botschaft.h"
#include "support/Medien.h"
#include "support/Warten.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <functional>
#include <gtest/gtest.h>
#include <sys/resource.h>

using namespace std::chrono_literals;

namespace {

// Long enough for a worker to start and read a small clip on a busy machine.
constexpr auto frist = 4s;

// Starts from the pool's standard settings, which the cases without attrappe keep for the worker
// itself. With attrappe the whole struct is replaced, so nothing of the standard settings remains.
// The caller gets a copy and may change it before building a pool, as endeWartetAufKeinenArbeiter
// does with 2 workers and 60 s.
AuswertungsPool::Einstellungen einstellungen(bool attrappe) {
    AuswertungsPool::Einstellungen e = AuswertungsPool::standard();
    if (attrappe)
        e = {QStringLiteral(KADRELLO_ATTRAPPE), {}, 1, frist};
    e.anzahl = 1; // the valid clip must wait for the hostile one's worker, or its replacement
    e.frist = frist;
    return e;
}

struct Ankunft {
    std::optional<Medienauswertung> auswertung;
    qint64 ms = -1;
};

// One row of the table below. datei is the name the hostile file gets in the temporary folder, the
// source of the test's name and, for the test worker, the trigger: it looks for "absturz" or
// "endlos" in it.
struct FeindlicherFall {
    const char* datei;
    bool attrappe; // the test worker, for what it does on purpose
    // Builds the file at ziel and may put a template beside it in ordner. An empty string means
    // success, anything else is the error text the test prints.
    std::function<QString(const QString& ordner, const QString& ziel)> mache;
    std::optional<bool> lesbar; // none: the verdict does not matter, only that it comes in time
};

// GoogleTest finds this by the argument's type, so it has to stay in the same namespace as
// FeindlicherFall. Without it a failed case would be printed as raw bytes.
void PrintTo(const FeindlicherFall& fall, std::ostream* aus) {
    *aus << fall.datei;
}

// The 2 seconds are tied to the check for a dauer of exactly 2.0 in kostetNurDieseDatei; change
// both together.
QString klarerClip(const QString& ziel) {
    Medien::Clip clip;
    clip.sekunden = 2;
    return Medien::erzeuge(ziel, clip);
}

class Feind : public ::testing::TestWithParam<FeindlicherFall> {};

} // namespace

TEST_P(Feind, kostetNurDieseDatei) {
    const FeindlicherFall& fall = GetParam();
    QTemporaryDir ordner;
    const QString gut = ordner.filePath(QStringLiteral("gut.mp4"));
    const QString boese = ordner.filePath(QString::fromUtf8(fall.datei));
    ASSERT_EQ(klarerClip(gut), QString());
    ASSERT_EQ(fall.mache(ordner.path(), boese), QString());

    AuswertungsPool pool(einstellungen(fall.attrappe));
    QObject empfaenger;
    Ankunft feindlich;
    Ankunft danach;
    QElapsedTimer uhr;
    uhr.start();
    pool.werteAus(boese, &empfaenger, [&](const Medienauswertung& a) { feindlich = {a, uhr.elapsed()}; });
    pool.werteAus(gut, &empfaenger, [&](const Medienauswertung& a) { danach = {a, uhr.elapsed()}; });
    ASSERT_TRUE(warteBis([&] { return danach.auswertung.has_value(); }, 3 * 10'000));

    ASSERT_TRUE(feindlich.auswertung);
    EXPECT_LE(feindlich.ms, std::chrono::milliseconds(frist + 1s).count());
    if (fall.lesbar) {
        EXPECT_EQ(feindlich.auswertung->lesbar(), *fall.lesbar);
    }
    EXPECT_TRUE(danach.auswertung->lesbar());
    EXPECT_EQ(danach.auswertung->dauer, 2.0);

    // Every worker that ran has been reaped by now, killed ones included.
    rusage kinder{};
    ASSERT_EQ(getrusage(RUSAGE_CHILDREN, &kinder), 0);
    EXPECT_LT(kinder.ru_maxrss, 512 * 1024) << "KB";
}

INSTANTIATE_TEST_SUITE_P(
    Auswerter, Feind,
    ::testing::Values(FeindlicherFall{"editliste.mp4", false,
                                      [](const QString& ordner, const QString& ziel) {
                                          const QString vorlage = ordner + QStringLiteral("/vorlage.mp4");
                                          const QString fehler = klarerClip(vorlage);
                                          return fehler.isEmpty() ? Feindlich::mitEditListe(vorlage, ziel, 10'000)
                                                                  : fehler;
                                      },
                                      std::nullopt},
                      FeindlicherFall{"bombe.mov", false,
                                      [](const QString& ordner, const QString& ziel) {
                                          const QString vorlage = ordner + QStringLiteral("/vorlage.mov");
                                          Medien::Clip clip;
                                          clip.sekunden = 1, clip.bilderProSekunde = 1, clip.ton = false,
                                          clip.breite = 16, clip.hoehe = 16, clip.videoCodec = QStringLiteral("png");
                                          const QString fehler = Medien::erzeuge(vorlage, clip);
                                          return fehler.isEmpty()
                                                     ? Feindlich::mitPngBombe(vorlage, ziel, 16'000, 16'000)
                                                     : fehler;
                                      },
                                      false},
                      FeindlicherFall{"absturz.mp4", true,
                                      [](const QString&, const QString& ziel) { return klarerClip(ziel); }, false},
                      FeindlicherFall{"endlos.mp4", true,
                                      [](const QString&, const QString& ziel) { return klarerClip(ziel); }, false}),
    [](const ::testing::TestParamInfo<FeindlicherFall>& fall) {
        return QString::fromUtf8(fall.param.datei).replace(QLatin1Char('.'), QLatin1Char('_')).toStdString();
    });

TEST(Auswerter, endeWartetAufKeinenArbeiter) {
    QTemporaryDir ordner;
    auto e = einstellungen(true);
    e.anzahl = 2;
    // Far longer than the test runs, so no deadline can free the workers and make the end look
    // quick.
    e.frist = 60s;
    auto pool = std::make_unique<AuswertungsPool>(e);
    QObject empfaenger;
    bool geliefert = false;
    for (const char* name : {"endlos-1.mp4", "endlos-2.mp4", "endlos-3.mp4"}) {
        const QString pfad = ordner.filePath(QString::fromUtf8(name));
        // An empty file will do, since the test worker looks at the name before it reads anything.
        ASSERT_TRUE(QFile(pfad).open(QIODevice::WriteOnly));
        pool->werteAus(pfad, &empfaenger, [&](const Medienauswertung&) { geliefert = true; });
    }
    QTest::qWait(500); // both workers are stuck in their files, one more request waits
    QElapsedTimer uhr;
    uhr.start();
    pool.reset();
    EXPECT_LT(uhr.elapsed(), 1000);
    // Gives a callback still queued after the pool's end the chance to run; without this the next
    // check could miss it.
    QCoreApplication::processEvents();
    EXPECT_FALSE(geliefert);
}

// The first round ends with no worker left, so the answer in the second proves that a request
// starts a new one.
TEST(Auswerter, entlasseneArbeiterEndenUndWerdenNeuGestartet) {
    QTemporaryDir ordner;
    const QString gut = ordner.filePath(QStringLiteral("gut.mp4"));
    ASSERT_EQ(klarerClip(gut), QString());
    AuswertungsPool pool(einstellungen(false));
    QObject empfaenger;
    for (int runde = 0; runde < 2; ++runde) {
        // Fresh in each round, so an answer from the round before can't satisfy the wait.
        std::optional<Medienauswertung> ergebnis;
        pool.werteAus(gut, &empfaenger, [&](const Medienauswertung& a) { ergebnis = a; });
        ASSERT_TRUE(warteBis([&] { return ergebnis.has_value(); }, 30'000)) << runde;
        EXPECT_TRUE(ergebnis->lesbar()) << runde;
        EXPECT_EQ(pool.arbeiter(), 1) << runde;
        pool.entlasseUntaetige();
        ASSERT_TRUE(warteBis([&] { return pool.arbeiter() == 0; }, 5'000)) << runde;
    }
}

// The finds whose tiles are in view go first: those named are taken ahead of the queue, and so is one named that
// is asked for only later; the others keep their order behind them.
TEST(Auswerter, vorgezogeneKommenZuerst) {
    QTemporaryDir ordner;
    AuswertungsPool pool({QStringLiteral(KADRELLO_ATTRAPPE), {}, 1, frist});
    QObject empfaenger;
    QStringList reihe;
    const auto frage = [&](const QString& name) {
        QFile datei(ordner.filePath(name));
        ASSERT_TRUE(datei.open(QIODevice::WriteOnly));
        pool.werteAus(datei.fileName(), &empfaenger, [&reihe, name](const Medienauswertung&) { reihe << name; });
    };
    for (const char* name : {"a", "b", "c", "d"}) // a goes to the one worker at once, the others wait
        frage(QString::fromLatin1(name));
    pool.ziehVor({ordner.filePath(QStringLiteral("d")), ordner.filePath(QStringLiteral("e"))});
    frage(QStringLiteral("e"));
    ASSERT_TRUE(warteBis([&] { return reihe.size() == 5; }, 30'000)) << reihe.join(u' ').toStdString();
    EXPECT_EQ(reihe.join(u' '), QStringLiteral("a d e b c"));
}

TEST(Botschaft, rahmen_kommenStueckweiseUndGanzAn) {
    Medienauswertung a;
    a.dauer = 12.5;
    a.datum = QDateTime(QDate(2024, 5, 11), QTime(9, 41, 27), Qt::UTC);
    a.bild = QByteArray(5000, 'j');
    const QByteArray strom = Botschaft::rahmen(Botschaft::antwort(a)) + Botschaft::rahmen(Botschaft::antwort({}));

    QByteArray puffer;
    QList<Medienauswertung> gelesen;
    bool kaputt = false;
    for (const char byte : strom) { // the worst a pipe can do: one byte at a time
        puffer.append(byte);
        // An empty result with kaputt unset means the frame isn't complete yet. A complete one is
        // taken out of puffer, which is why the buffer must be empty at the end.
        while (const auto inhalt = Botschaft::nimmRahmen(puffer, kaputt)) {
            const auto antwort = Botschaft::leseAntwort(*inhalt);
            ASSERT_TRUE(antwort);
            gelesen.append(*antwort);
        }
        ASSERT_FALSE(kaputt);
    }
    ASSERT_EQ(gelesen.size(), 2);
    EXPECT_EQ(gelesen[0].dauer, 12.5);
    EXPECT_EQ(gelesen[0].datum, a.datum);
    EXPECT_EQ(gelesen[0].bild, a.bild);
    // The second message carried no values, and they must arrive as missing, not as zero.
    EXPECT_FALSE(gelesen[1].dauer);
    EXPECT_FALSE(gelesen[1].datum);
    EXPECT_FALSE(gelesen[1].lesbar());
    EXPECT_TRUE(puffer.isEmpty());

    // art is left at its default, which the check below expects to be Auswertung.
    Botschaft::Anfrage auswertung;
    auswertung.pfad = QStringLiteral("/w/ä:b.mp4");
    auswertung.frist = 1500ms;
    const auto anfrage = Botschaft::leseAnfrage(Botschaft::anfrage(auswertung));
    ASSERT_TRUE(anfrage);
    EXPECT_EQ(anfrage->art, Botschaft::Art::Auswertung);
    EXPECT_EQ(anfrage->pfad, QStringLiteral("/w/ä:b.mp4"));
    EXPECT_EQ(anfrage->frist, 1500ms);

    const Botschaft::Anfrage reparatur{Botschaft::Art::Reparatur,        QStringLiteral("/w/f1.mp4"),   90s,
                                       QStringLiteral("/w/.f1.mp4.roh"), {QStringLiteral("/w/f2.mp4")}, 7};
    const auto zurueck = Botschaft::leseAnfrage(Botschaft::anfrage(reparatur));
    ASSERT_TRUE(zurueck);
    EXPECT_EQ(zurueck->art, Botschaft::Art::Reparatur);
    EXPECT_EQ(zurueck->roh, reparatur.roh);
    EXPECT_EQ(zurueck->referenzen, reparatur.referenzen);
    EXPECT_EQ(zurueck->ausgabe, 7);
    EXPECT_EQ(zurueck->frist, 90s);
    // A worker never writes into its own channels.
    auto aufStandard = reparatur;
    // 1 is the number of standard output. Nothing else differs from the request accepted just
    // above, so the refusal is due to this field.
    aufStandard.ausgabe = 1;
    EXPECT_FALSE(Botschaft::leseAnfrage(Botschaft::anfrage(aufStandard)));

    const auto bericht =
        Botschaft::leseReparaturAntwort(Botschaft::reparaturAntwort({true, QStringLiteral("mov"), 250, 10.0}));
    ASSERT_TRUE(bericht);
    EXPECT_TRUE(bericht->repariert);
    EXPECT_EQ(bericht->format, QStringLiteral("mov"));
    EXPECT_EQ(bericht->bilder, 250);
    EXPECT_EQ(bericht->sekunden, 10.0);
}

TEST(Botschaft, unglaubwuerdigeAntwortenWerdenVerworfen) {
    // Builds an answer with a dauer of 1.0 and lets the row spoil it. The writing side doesn't
    // refuse such values, so it is the reader that has to.
    const auto mit = [](auto aendere) {
        Medienauswertung a;
        a.dauer = 1.0;
        aendere(a);
        return Botschaft::antwort(a);
    };
    const struct {
        const char* name;
        QByteArray inhalt;
    } faelle[] = {
        {"leer", {}},
        {"abgeschnitten", Botschaft::antwort({}).chopped(1)},
        {"mit Anhang", Botschaft::antwort({}) + "x"},
        {"fremde Art", QByteArray(1, '\x7f') + Botschaft::antwort({}).mid(1)},
        {"Dauer null", mit([](Medienauswertung& a) { a.dauer = 0.0; })},
        {"Dauer unendlich", mit([](Medienauswertung& a) { a.dauer = std::numeric_limits<double>::infinity(); })},
        {"Dauer NaN", mit([](Medienauswertung& a) { a.dauer = std::numeric_limits<double>::quiet_NaN(); })},
        {"riesiges Bild", mit([](Medienauswertung& a) { a.bild = QByteArray(2 * 1024 * 1024, 'j'); })},
        {"Schaden ohne Bild", mit([](Medienauswertung& a) { a.beschaedigtAb = 1.0; })},
        {"Schaden vor dem Anfang", mit([](Medienauswertung& a) { a.bild = "j", a.beschaedigtAb = -1.0; })},
        {"Stummel mit Bild", mit([](Medienauswertung& a) { a.bild = "j", a.ohneDaten = true; })},
        {"Reparatur statt Auswertung", Botschaft::reparaturAntwort({})},
    };
    for (const auto& fall : faelle)
        EXPECT_FALSE(Botschaft::leseAntwort(fall.inhalt)) << fall.name;

    // The same for repair reports. The row with -1 pictures isn't marked as repaired, so the count
    // is checked for failed repairs too.
    const struct {
        const char* name;
        QByteArray inhalt;
    } berichte[] = {
        {"Auswertung statt Reparatur", Botschaft::antwort({})},
        {"repariert ohne Bilder", Botschaft::reparaturAntwort({true, QStringLiteral("mp4"), 0, 1.0})},
        {"fremdes Format", Botschaft::reparaturAntwort({true, QStringLiteral("exe"), 10, 1.0})},
        {"negative Bilder", Botschaft::reparaturAntwort({false, {}, -1, 0})},
        {"Dauer NaN",
         Botschaft::reparaturAntwort({true, QStringLiteral("mp4"), 10, std::numeric_limits<double>::quiet_NaN()})},
        {"abgeschnitten", Botschaft::reparaturAntwort({}).chopped(1)},
        {"repariert ohne Referenz", Botschaft::reparaturAntwort({true, QStringLiteral("mp4"), 10, 1.0, true})},
    };
    for (const auto& fall : berichte)
        EXPECT_FALSE(Botschaft::leseReparaturAntwort(fall.inhalt)) << fall.name;

    // These four bytes must be enough for a refusal, without waiting for more. The empty result
    // alone would also fit an incomplete frame; kaputt tells the two apart.
    QByteArray zuLang(4, '\xff');
    bool kaputt = false;
    EXPECT_FALSE(Botschaft::nimmRahmen(zuLang, kaputt));
    EXPECT_TRUE(kaputt);
}
