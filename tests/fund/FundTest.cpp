// SPDX-License-Identifier: GPL-3.0-or-later
#include "fund/Fund.h"

#include "fund/AuswertungsPool.h"
#include "fund/Medienleser.h"
#include "support/Medien.h"
#include "support/Pool.h"
#include "support/Warten.h"

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Records the change signals of a find in the order they arrive.
std::shared_ptr<QStringList> beobachte(Fund& fund) {
    auto meldungen = std::make_shared<QStringList>();
    const auto melde = [meldungen](const char* name) {
        return [meldungen, name] { meldungen->append(QLatin1String(name)); };
    };
    QObject::connect(&fund, &Fund::groesseGeaendert, melde("groesse"));
    QObject::connect(&fund, &Fund::ausgewaehltGeaendert, melde("ausgewaehlt"));
    QObject::connect(&fund, &Fund::dauerGeaendert, melde("dauer"));
    QObject::connect(&fund, &Fund::datumGeaendert, melde("datum"));
    QObject::connect(&fund, &Fund::bildGeaendert, melde("bild"));
    QObject::connect(&fund, &Fund::beschaedigtAbGeaendert, melde("beschaedigtAb"));
    QObject::connect(&fund, &Fund::lesbarGeaendert, melde("lesbar"));
    QObject::connect(&fund, &Fund::reparaturGeaendert, melde("reparatur"));
    return meldungen;
}

bool werteAusUndWarte(Fund& fund) {
    werteAus(fund);
    return QTest::qWaitFor([&fund] { return fund.lesbar().has_value(); }, 60'000);
}

// Until the pool has nothing left to do and its results are delivered.
void warteAufDenPool() {
    ASSERT_TRUE(warteBis([] { return testPool()->untaetig(); }, 60'000));
    QCoreApplication::processEvents();
}

} // namespace

TEST(Fund, neuerFund_ausgewaehltUndOhneErgebnisse) {
    const Fund fund(QStringLiteral("/tmp/f1234.mp4"), 4711);
    EXPECT_EQ(fund.url(), QStringLiteral("/tmp/f1234.mp4"));
    EXPECT_EQ(fund.groesse(), 4711);
    EXPECT_TRUE(fund.ausgewaehlt());
    EXPECT_FALSE(fund.ausgewertet());
    EXPECT_FALSE(fund.lesbar());
    EXPECT_FALSE(fund.dauer());
    EXPECT_FALSE(fund.datum());
    EXPECT_FALSE(fund.hatBild());
    EXPECT_TRUE(fund.bildDaten().isEmpty());
    EXPECT_FALSE(fund.dauerText());
}

// Setting the value a find already has must stay silent. That includes the starting values: size
// 10 comes from the constructor, and a new find is already selected. Seven calls therefore leave
// three signals.
TEST(Fund, setzer_meldenJedeAenderungEinmal) {
    Fund fund(QStringLiteral("/tmp/f1.mp4"), 10);
    const auto meldungen = beobachte(fund);
    fund.setzeGroesse(10);
    fund.setzeGroesse(20);
    fund.setzeAusgewaehlt(true);
    fund.setzeAusgewaehlt(false);
    fund.setzeAusgewaehlt(false);
    fund.setzeReparatur(Fund::Reparatur::Laeuft);
    fund.setzeReparatur(Fund::Reparatur::Laeuft);
    EXPECT_EQ(*meldungen,
              (QStringList{QStringLiteral("groesse"), QStringLiteral("ausgewaehlt"), QStringLiteral("reparatur")}));
    EXPECT_EQ(fund.groesse(), 20);
    EXPECT_FALSE(fund.ausgewaehlt());
}

TEST(Fund, endung_kleinUndAvchdGefaltet) {
    const struct {
        const char* url;
        const char* endung;
        bool avchd;
    } faelle[] = {
        {"/w/f1.MP4", "mp4", false},  {"/w/f2.mov", "mov", false}, {"/w/f3.MTS", "mts", true},
        {"/w/f4.m2ts", "mts", true},  {"/w/f5.TS", "mts", true},   {"/w/f6.M2tS", "mts", true},
        {"/w/f7", "", false},         {"/w/a.b/f8", "", false},    {"/w/f9.tar.Mov", "mov", false},
        {"/w/f10.tsx", "tsx", false},
    };
    for (const auto& fall : faelle) {
        const Fund fund(QString::fromUtf8(fall.url), 0);
        EXPECT_EQ(fund.endung(), QString::fromUtf8(fall.endung)) << fall.url;
        EXPECT_EQ(fund.istAvchd(), fall.avchd) << fall.url;
    }
}

TEST(Fund, dauerText_rundetHalbeSekundenAufwaerts) {
    const struct {
        std::optional<double> dauer;
        std::optional<const char*> text;
    } faelle[] = {
        {std::nullopt, std::nullopt},
        {0.0, std::nullopt},
        {-3.0, std::nullopt},
        {0.4, "0:00"},
        {0.5, "0:01"},
        {5.0, "0:05"},
        {59.5, "1:00"},
        {754.0, "12:34"},
        {3599.4, "59:59"},
        {3599.5, "1:00:00"},
        {3725.0, "1:02:05"},
        {36000.0, "10:00:00"},
    };
    for (const auto& fall : faelle) {
        const auto text = Fund::dauerText(fall.dauer);
        EXPECT_EQ(text, fall.text ? std::optional(QString::fromUtf8(*fall.text)) : std::nullopt)
            << fall.dauer.value_or(-1);
    }
}

// ---- Evaluation of real files ---------------------------------------------------------------

namespace {

// The corpus, made file by file on first use: CTest runs every test in a process of its own, and
// making clips costs far more than reading them.
class Korpus {
public:
    // One instance per process, created on the first call. Its temporary folder goes away with it
    // when the process ends.
    static Korpus& holen() {
        static Korpus korpus;
        return korpus;
    }

    // Path of the named test file, made now if this process has not made it yet; empty on failure
    // (the reason is in `fehler()`).
    QString pfad(const char* name) {
        const QString pfad = m_ordner.filePath(QString::fromUtf8(name));
        // The first failure sticks: from then on nothing more is made and every call returns an
        // empty path. Tests therefore ask for the path first and check `fehler()` afterwards.
        if (!m_gemacht.contains(pfad) && m_fehler.isEmpty()) {
            m_fehler = erzeuge(name, pfad);
            m_gemacht.insert(pfad);
        }
        return m_fehler.isEmpty() ? pfad : QString();
    }
    const QString& fehler() const { return m_fehler; }

private:
    QString erzeuge(const QByteArray& name, const QString& ziel) {
        const QString datum = QStringLiteral("2024-05-11T09:41:27Z");
        if (name == "datiert.mp4")
            return Medien::erzeuge(ziel,
                                   clip(2, [&](Medien::Clip& c) { c.breite = 1280, c.hoehe = 720, c.datum = datum; }));
        if (name == "undatiert.mp4")
            return Medien::erzeuge(ziel, clip(2));
        if (name == "gedreht.mov") // blue over red; upright, blue is on the right
            return Medien::erzeuge(ziel, clip(2, [](Medien::Clip& c) {
                                       c.breite = 640, c.hoehe = 360, c.drehung = 90, c.ton = false;
                                       c.quelle = QStringLiteral(
                                           "color=c=red:s=640x360:r=25,drawbox=x=0:y=0:w=640:h=180:color=blue:t=fill");
                                   }));
        if (name == "anamorph.mkv")
            return Medien::erzeuge(ziel, clip(1, [](Medien::Clip& c) {
                                       c.ton = false,
                                       c.quelle = QStringLiteral("testsrc2=size=240x180:rate=25,setsar=2");
                                   }));
        if (name == "alt.avi")
            return Medien::erzeuge(ziel, clip(1, [](Medien::Clip& c) { c.videoCodec = QStringLiteral("mpeg4"); }));
        if (name == "farben.mp4") // red, then green around 0.6 s, then blue: only the middle is green
            return Medien::erzeuge(
                ziel, clip(1.2, [](Medien::Clip& c) { c.ton = false, c.quelle = farbfolge(0.5, 0.2, 0.5); }));
        if (name == "lang.mp4") // green around 1 s of 90: the middle would be blue, the start red
            return Medien::erzeuge(
                ziel, clip(90, [](Medien::Clip& c) { c.ton = false, c.quelle = farbfolge(0.9, 0.3, 88.8); }));
        if (name == "rauschen.mp4") // noise is the worst case for the thumbnail's JPEG
            return Medien::erzeuge(ziel, clip(1, [](Medien::Clip& c) {
                                       c.ton = false, c.zusatz = QStringLiteral("-qp 0");
                                       c.quelle = QStringLiteral(
                                           "testsrc2=size=480x270:rate=25,noise=c0s=100:c1s=100:c2s=100:allf=t");
                                   }));
        if (name == "ton.mp4")
            return Medien::erzeuge(ziel, clip(2, [](Medien::Clip& c) { c.nurTon = true; }));
        if (name == "kaputt.mp4") {
            const QString fehler = Medien::erzeuge(
                ziel, clip(2, [&](Medien::Clip& c) { c.datum = datum, c.zusatz = QStringLiteral("-g 1000"); }));
            return fehler.isEmpty() ? Medien::zerstoereSchluesselbilder(ziel) : fehler;
        }
        if (name == "abgeschnitten.mp4") { // the index ('moov') comes last and is cut off
            const QString fehler = Medien::erzeuge(ziel, clip(2));
            return fehler.isEmpty() && !QFile::resize(ziel, QFileInfo(ziel).size() / 2) ? ziel : fehler;
        }
        if (name == "muell.mp4") { // index first, then garbage over the second half of the clip
            const QString fehler = Medien::erzeuge(
                ziel, clip(4, [](Medien::Clip& c) { c.zusatz = QStringLiteral("-movflags +faststart"); }));
            return fehler.isEmpty() ? ueberschreibe(ziel, 0.55, 0.9) : fehler;
        }
        if (name == "ohneEndung")
            return QFile::copy(pfad("undatiert.mp4"), ziel) ? QString() : ziel;
        if (name == "leer.mp4")
            return schreibe(ziel, {});
        if (name == "zufall.mp4")
            return schreibe(ziel, muell(256 * 1024));
        return {}; // a name that stays missing
    }

    // Computed rather than random, so every run sees the same bytes.
    static QByteArray muell(qsizetype groesse) {
        QByteArray bytes(groesse, '\0');
        // The first product alone would repeat every 256 bytes. The second term shifts each block
        // of 256 against the one before: byte 0 is 0, byte 256 is 25.
        for (qsizetype i = 0; i < groesse; ++i)
            bytes[i] = static_cast<char>((i * 7919 + (i >> 8) * 104729) & 0xff);
        return bytes;
    }

    // Overwrites the part of the file between the shares `von` and `bis` of its size.
    static QString ueberschreibe(const QString& ziel, double von, double bis) {
        QFile datei(ziel);
        const qint64 anfang = qint64(double(datei.size()) * von);
        const QByteArray bytes = muell(qint64(double(datei.size()) * bis) - anfang);
        // ReadWrite keeps the existing content; WriteOnly would empty the file and leave nothing
        // around the damaged part.
        if (!datei.open(QIODevice::ReadWrite) || !datei.seek(anfang) || datei.write(bytes) != bytes.size())
            return datei.errorString();
        return {};
    }

    // Creates the file or replaces its content; empty content gives a file of zero bytes.
    static QString schreibe(const QString& ziel, const QByteArray& inhalt) {
        QFile datei(ziel);
        if (!datei.open(QIODevice::WriteOnly) || datei.write(inhalt) != inhalt.size())
            return datei.errorString();
        return {};
    }

    template <typename Aenderung = void (*)(Medien::Clip&)>
    static Medien::Clip clip(
        double sekunden, Aenderung aendere = [](Medien::Clip&) {}) {
        Medien::Clip c;
        c.sekunden = sekunden;
        aendere(c);
        return c;
    }

    // Builds a filter graph of three plain colour sources played one after another, with the
    // lengths given in seconds. The labels a, b and c tie each source to its place in the concat.
    static QString farbfolge(double rot, double gruen, double blau) {
        const QString teil = QStringLiteral("color=c=%1:s=64x36:r=25:d=%2[%3];");
        return teil.arg(QStringLiteral("red")).arg(rot).arg(QStringLiteral("a")) +
               teil.arg(QStringLiteral("lime")).arg(gruen).arg(QStringLiteral("b")) +
               teil.arg(QStringLiteral("blue")).arg(blau).arg(QStringLiteral("c")) +
               QStringLiteral("[a][b][c]concat=n=3[out0]");
    }

    QTemporaryDir m_ordner;
    // Failed attempts are listed here as well.
    QSet<QString> m_gemacht;
    QString m_fehler;
};

struct Fall {
    const char* datei;
    bool lesbar;
    std::optional<double> dauer;
    bool datiert;
    QSize bild;                               // empty: no thumbnail
    QStringList meldungen;                    // change signals, in order
    QList<QPair<QPointF, QRgb>> farben = {};  // colour at a point given as a share of width and height
    std::optional<double> beschaedigtAb = {}; // within a second
};

void PrintTo(const Fall& fall, std::ostream* aus) {
    *aus << fall.datei;
}

// Must match the names `beobachte` records, as the two are compared as text.
const QString D = QStringLiteral("dauer");
const QString Z = QStringLiteral("datum");
const QString B = QStringLiteral("bild");
const QString L = QStringLiteral("lesbar");
const QString S = QStringLiteral("beschaedigtAb");

const QRgb rot = qRgb(255, 0, 0);
const QRgb gruen = qRgb(0, 255, 0);
const QRgb blau = qRgb(0, 0, 255);

using Auswertung = ::testing::TestWithParam<Fall>;

} // namespace

TEST_P(Auswertung, schreibtErgebnisseInFesterReihenfolge) {
    const Fall& fall = GetParam();
    const QString pfad = Korpus::holen().pfad(fall.datei);
    ASSERT_EQ(Korpus::holen().fehler(), QString());
    Fund fund(pfad, 1);
    const auto meldungen = beobachte(fund);
    ASSERT_TRUE(werteAusUndWarte(fund));

    EXPECT_TRUE(fund.ausgewertet());
    EXPECT_EQ(fund.lesbar(), fall.lesbar);
    EXPECT_EQ(*meldungen, fall.meldungen);
    EXPECT_EQ(fund.dauer().has_value(), fall.dauer.has_value());
    if (fall.dauer && fund.dauer()) {
        EXPECT_NEAR(*fund.dauer(), *fall.dauer, 0.1);
    }
    if (fall.datiert) {
        EXPECT_EQ(fund.datum(), QDateTime(QDate(2024, 5, 11), QTime(9, 41, 27), Qt::UTC));
    } else {
        EXPECT_FALSE(fund.datum());
    }
    EXPECT_EQ(fund.hatBild(), !fall.bild.isEmpty());
    const QImage bild = QImage::fromData(fund.bildDaten(), "JPG");
    EXPECT_EQ(bild.isNull() ? QSize() : bild.size(), fall.bild);
    for (const auto& [stelle, soll] : fall.farben) {
        const QColor ist = bild.pixelColor(int(stelle.x() * bild.width()), int(stelle.y() * bild.height()));
        EXPECT_LT(std::abs(ist.red() - qRed(soll)) + std::abs(ist.green() - qGreen(soll)) +
                      std::abs(ist.blue() - qBlue(soll)),
                  90)
            << stelle.x() << "," << stelle.y() << ": " << ist.name().toStdString();
    }
    ASSERT_EQ(fund.beschaedigtAb().has_value(), fall.beschaedigtAb.has_value());
    if (fall.beschaedigtAb) {
        EXPECT_NEAR(*fund.beschaedigtAb(), *fall.beschaedigtAb, 1.0);
    }
    // Small enough to keep thousands of finds in memory.
    EXPECT_LE(fund.bildDaten().size(), Medienleser::hoechstensBildBytes);
}

INSTANTIATE_TEST_SUITE_P(
    Fund, Auswertung,
    ::testing::Values(
        Fall{"datiert.mp4", true, 2.0, true, {480, 270}, {D, Z, B, L}},
        Fall{"undatiert.mp4", true, 2.0, false, {320, 180}, {D, B, L}},
        Fall{"gedreht.mov", true, 2.0, false, {152, 270}, {D, B, L}, {{{0.25, 0.5}, rot}, {{0.75, 0.5}, blau}}},
        Fall{"anamorph.mkv", true, 1.0, false, {480, 180}, {D, B, L}},
        Fall{"alt.avi", true, 1.0, false, {320, 180}, {D, B, L}},
        Fall{"farben.mp4", true, 1.2, false, {64, 36}, {D, B, L}, {{{0.5, 0.5}, gruen}}},
        Fall{"lang.mp4", true, 90.0, false, {64, 36}, {D, B, L}, {{{0.5, 0.5}, gruen}}},
        Fall{"rauschen.mp4", true, 1.0, false, {480, 270}, {D, B, L}},
        Fall{"muell.mp4", true, 4.0, false, {320, 180}, {D, B, S, L}, {}, 2.0},
        Fall{"ohneEndung", true, 2.0, false, {320, 180}, {D, B, L}},
        Fall{"kaputt.mp4", false, 2.0, true, {}, {D, Z, L}}, Fall{"ton.mp4", false, std::nullopt, false, {}, {L}},
        Fall{"abgeschnitten.mp4", false, std::nullopt, false, {}, {L}},
        Fall{"leer.mp4", false, std::nullopt, false, {}, {L}}, Fall{"zufall.mp4", false, std::nullopt, false, {}, {L}},
        Fall{"fehlt.mp4", false, std::nullopt, false, {}, {L}}),
    [](const ::testing::TestParamInfo<Fall>& fall) {
        return QString::fromUtf8(fall.param.datei).replace(QLatin1Char('.'), QLatin1Char('_')).toStdString();
    });

TEST(Fund, avchd_wirdNieGeoeffnet) {
    QTemporaryDir ordner;
    // A real transport stream, so that opening it would give a verdict.
    Medien::Clip kurz;
    kurz.sekunden = 1;
    ASSERT_EQ(Medien::erzeuge(ordner.filePath(QStringLiteral("echt.MTS")), kurz), QString());
    for (const char* name : {"echt.MTS", "leer.m2ts", "leer.TS", "leer.mTs"}) {
        Fund fund(ordner.filePath(QString::fromUtf8(name)), 0);
        const auto meldungen = beobachte(fund);
        werteAus(fund);
        // The verdict "none" is written at once, without waiting for any worker.
        EXPECT_EQ(*meldungen, QStringList{L}) << name;
        EXPECT_TRUE(fund.ausgewertet()) << name;
        warteAufDenPool();
        EXPECT_EQ(*meldungen, QStringList{L}) << name;
        EXPECT_FALSE(fund.lesbar()) << name;
        EXPECT_FALSE(fund.dauer()) << name;
        EXPECT_FALSE(fund.hatBild()) << name;
        EXPECT_EQ(fund.endung(), QStringLiteral("mts")) << name;
    }
}

TEST(Fund, werteAus_zweimal_einErgebnis) {
    Fund fund(Korpus::holen().pfad("undatiert.mp4"), 1);
    ASSERT_EQ(Korpus::holen().fehler(), QString());
    const auto meldungen = beobachte(fund);
    werteAus(fund);
    EXPECT_TRUE(fund.ausgewertet());
    ASSERT_TRUE(werteAusUndWarte(fund));
    werteAus(fund);
    warteAufDenPool();
    EXPECT_EQ(*meldungen, (QStringList{D, B, L}));
}

TEST(Fund, geloeschtInDerWarteschlange_nichtAbspielbar) {
    QTemporaryDir ordner;
    const QString pfad = ordner.filePath(QStringLiteral("weg.mp4"));
    ASSERT_TRUE(QFile::copy(Korpus::holen().pfad("undatiert.mp4"), pfad));
    Fund fund(pfad, 1);
    // The request reaches the worker only once the event loop runs, after the file is gone.
    werteAus(fund);
    ASSERT_TRUE(QFile::remove(pfad));
    ASSERT_TRUE(QTest::qWaitFor([&fund] { return fund.lesbar().has_value(); }, 60'000));
    EXPECT_EQ(fund.lesbar(), false);
    EXPECT_FALSE(fund.dauer());
}

TEST(Fund, zerstoerterFund_ergebnisWirdVerworfen) {
    Fund spaeter(Korpus::holen().pfad("undatiert.mp4"), 1);
    ASSERT_EQ(Korpus::holen().fehler(), QString());
    auto fluechtig = std::make_unique<Fund>(spaeter.url(), 1);
    werteAus(*fluechtig);
    werteAus(spaeter);
    fluechtig.reset();
    // The later find's result comes after the vanished one's: once it is in, the other was dropped.
    ASSERT_TRUE(QTest::qWaitFor([&spaeter] { return spaeter.lesbar().has_value(); }, 60'000));
    warteAufDenPool();
    EXPECT_EQ(spaeter.lesbar(), true);
}
