// SPDX-License-Identifier: GPL-3.0-or-later
// The self-test as a user of the command line sees it: the real program, driver and PhotoRec on card images.
#include "E2eHilfe.h"
#include "gemeinsam/GroessenText.h"
#include "reparatur/Beschaedigen.h"
#include "suche/Suche.h"
#include "support/Karte.h"
#include "support/Medien.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtEndian>

#include <algorithm>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace E2e;

namespace {

const QString kFertig = QStringLiteral("Zustand: fertig");

// A folder below `basis` whose path is `laenge` bytes long, made of components of at most 200 bytes.
QString tieferOrdner(const QString& basis, int laenge) {
    QString pfad = basis;
    while (pfad.size() < laenge) {
        const int rest = laenge - static_cast<int>(pfad.size()) - 1;
        pfad += QLatin1Char('/') + QString(std::min(rest, 200), QLatin1Char('t'));
    }
    QDir().mkpath(pfad);
    return pfad;
}
const QRegularExpression kFortschritt(QStringLiteral("^Fortschritt: Durchgang (\\d+), (\\d+) %, (\\d+) Funde$"));
const QRegularExpression kGespeichert(
    QStringLiteral("^Gespeichert in (Kadrello \\d{4}-\\d\\d-\\d\\d \\d\\d-\\d\\d(?: \\(\\d+\\))?): (.*)$"));

std::string zeigen(const Selbsttestausgabe& lauf) {
    return (QStringLiteral("stdout:\n") + lauf.zeilen.join(QLatin1Char('\n')) + QStringLiteral("\nstderr:\n") +
            lauf.fehler)
        .toStdString();
}

// One expected find line: the carved name as a pattern, its size text (empty: not known beforehand), and the
// duration, playability and preview columns.
struct FundZeile {
    const char* name;
    QString groesse;
    const char* dauer;
    const char* lesbar;
    const char* vorschau;
};

// Checks one find line against what is expected; returns the carved file's name and its size text.
std::pair<QString, QString> pruefeFundZeile(const QString& zeile, const FundZeile& erwartet) {
    const QStringList felder = zeile.split(QLatin1Char('\t'));
    if (felder.size() != 5 || !felder[0].startsWith(QStringLiteral("Fund: "))) {
        ADD_FAILURE() << "not a find line: " << zeile.toStdString();
        return {};
    }
    const QString name = felder[0].mid(6);
    const QString muster = QStringLiteral("^%1$").arg(QLatin1String(erwartet.name));
    EXPECT_TRUE(QRegularExpression(muster).match(name).hasMatch()) << name.toStdString() << " is not " << erwartet.name;
    if (!erwartet.groesse.isEmpty()) {
        EXPECT_EQ(felder[1], erwartet.groesse) << name.toStdString();
    }
    EXPECT_EQ(felder[2], QStringLiteral("Dauer ") + QLatin1String(erwartet.dauer)) << name.toStdString();
    EXPECT_EQ(felder[3], QStringLiteral("lesbar ") + QLatin1String(erwartet.lesbar)) << name.toStdString();
    EXPECT_EQ(felder[4], QStringLiteral("Vorschau ") + QLatin1String(erwartet.vorschau)) << name.toStdString();
    return {name, felder[1]};
}

// Splits off the leading progress lines, checking each one's form and that 100 % comes at most once and last.
qsizetype pruefeFortschritt(const Selbsttestausgabe& lauf, int hoechstensFunde) {
    qsizetype i = 0;
    bool voll = false;
    for (; i < lauf.zeilen.size() && lauf.zeilen[i].startsWith(QStringLiteral("Fortschritt: ")); ++i) {
        const auto treffer = kFortschritt.match(lauf.zeilen[i]);
        EXPECT_TRUE(treffer.hasMatch()) << lauf.zeilen[i].toStdString();
        EXPECT_FALSE(voll) << "nothing may follow 100 %: " << lauf.zeilen[i].toStdString();
        EXPECT_LE(treffer.captured(2).toInt(), 100);
        EXPECT_LE(treffer.captured(3).toInt(), hoechstensFunde);
        voll = treffer.captured(2) == QStringLiteral("100");
    }
    return i;
}

Medien::Clip clipVon(double sekunden, const QString& datum = {}) {
    Medien::Clip clip;
    clip.sekunden = sekunden;
    clip.datum = datum;
    return clip;
}

// The card a camera might leave: clips of every kind, most of them deleted, a photo, junk at the end.
struct Kartenfixture {
    QTemporaryDir tmp;
    QString abbild = tmp.filePath(QStringLiteral("karte.img"));
    QString ziel = tmp.filePath(QStringLiteral("ziel"));
    QString clip(const char* name) const { return tmp.filePath(QString::fromLatin1(name)); }

    QString baue() {
        const QString sommer = QStringLiteral("2024-05-11T09:41:27Z"); // 11:41:27 in Berlin (summer time)
        Medien::Clip avi = clipVon(2.0);
        avi.videoCodec = QStringLiteral("mpeg4");
        Medien::Clip ton = clipVon(2.0);
        ton.nurTon = true;
        Medien::Clip avchd = clipVon(5.0); // short AVCHD clips are not carved at all
        avchd.breite = 1920;
        avchd.hoehe = 1080;
        avchd.zusatz = QStringLiteral("-b:v 8M");
        const QList<std::pair<const char*, Medien::Clip>> clips{
            {"a.mp4", clipVon(2.0, sommer)},
            {"b.mp4", clipVon(4.0, sommer)},
            {"c.mov", clipVon(3.0)},
            {"d.avi", avi},
            {"e.m4a", ton},
            {"f.mts", avchd},
            {"g.mp4", clipVon(1.0, QStringLiteral("2024-12-24T18:00:05Z"))}, // 19:00:05, winter time
        };
        for (const auto& [name, clip] : clips)
            if (QString fehler = Medien::erzeuge(this->clip(name), clip); !fehler.isEmpty())
                return fehler;
        if (QString fehler =
                Medien::fuehreAus(QStringLiteral("ffmpeg"),
                                  {QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error"),
                                   QStringLiteral("-y"), QStringLiteral("-f"), QStringLiteral("lavfi"),
                                   QStringLiteral("-i"), QStringLiteral("testsrc2=size=640x480"),
                                   QStringLiteral("-frames:v"), QStringLiteral("1"), clip("foto.jpg")});
            !fehler.isEmpty())
            return fehler;
        const QString dcim = QStringLiteral("DCIM/100TEST/");
        const QString mts = QStringLiteral("PRIVATE/AVCHD/BDMV/STREAM/00000.MTS");
        const Karte::Dateien dateien{
            {dcim + QStringLiteral("MVI_0001.MP4"), clip("a.mp4")},
            {dcim + QStringLiteral("MVI_0002.MP4"), clip("b.mp4")},
            {dcim + QStringLiteral("MVI_0003.MOV"), clip("c.mov")},
            {dcim + QStringLiteral("IMG_0004.JPG"), clip("foto.jpg")},
            {dcim + QStringLiteral("MVI_0005.AVI"), clip("d.avi")},
            {dcim + QStringLiteral("TON_0006.M4A"), clip("e.m4a")},
            {mts, clip("f.mts")},
            {dcim + QStringLiteral("MVI_0007.MP4"), clip("g.mp4")},
        };
        QStringList weg;
        for (qsizetype i = 0; i + 1 < dateien.size(); ++i)
            weg << dateien[i].first;
        return Karte::baue(abbild, 256LL << 20, dateien, weg, {.zufallAmEnde = 32LL << 20});
    }
};

QString groesse(const QString& pfad) {
    return groessenText(QFileInfo(pfad).size());
}

} // namespace

TEST(SelbsttestE2e, findetJedeClipartAufDerKarte_undSpeichertSieUnterIhremAufnahmedatum) {
    Kartenfixture karte;
    ASSERT_EQ(karte.baue(), QString());
    const QByteArray summeVorher = pruefsumme(karte.abbild);
    const QDateTime vorher = QDateTime::currentDateTime();

    const Selbsttestausgabe lauf = selbsttest(karte.abbild, karte.ziel, karte.tmp.path());
    const QDateTime nachher = QDateTime::currentDateTime();
    ASSERT_TRUE(lauf.beendet) << zeigen(lauf);
    EXPECT_EQ(lauf.status, 0);

    qsizetype i = pruefeFortschritt(lauf, 7);
    EXPECT_GE(i, 1) << "the first sample always prints\n" << zeigen(lauf);
    ASSERT_LT(i, lauf.zeilen.size()) << zeigen(lauf);
    EXPECT_EQ(lauf.zeilen[i++], kFertig) << zeigen(lauf);

    // The AVCHD clip is carved a little shorter than the original: its size is read back from the saved folder.
    const QList<FundZeile> erwartet{
        {"f\\d{7,}\\.mp4", groesse(karte.clip("a.mp4")), "0:02", "true", "true"},
        {"f\\d{7,}\\.mp4", groesse(karte.clip("b.mp4")), "0:04", "true", "true"},
        {"f\\d{7,}_ftyp\\.mov", groesse(karte.clip("c.mov")), "0:03", "true", "true"},
        {"f\\d{7,}\\.avi", groesse(karte.clip("d.avi")), "0:02", "true", "true"},
        {"f\\d{7,}\\.m4p", groesse(karte.clip("e.m4a")), "-", "false", "false"}, // audio only
        {"f\\d{7,}_pid_0\\.ts", {}, "-", "-", "false"},                          // AVCHD: never opened
        {"f\\d{7,}\\.mp4", groesse(karte.clip("g.mp4")), "0:01", "true", "true"},
    };
    QStringList fundNamen;
    QString avchdGroesse;
    for (const FundZeile& zeile : erwartet) {
        ASSERT_LT(i, lauf.zeilen.size()) << zeigen(lauf);
        const auto [name, groessenText] = pruefeFundZeile(lauf.zeilen[i++], zeile);
        fundNamen << name;
        if (zeile.groesse.isEmpty())
            avchdGroesse = groessenText;
    }
    QStringList sortiert = fundNamen;
    std::sort(sortiert.begin(), sortiert.end());
    EXPECT_EQ(fundNamen, sortiert) << "finds come in the order of their file names";

    // The photo was deleted too, but a video search leaves it alone: the saved line follows at once.
    ASSERT_EQ(i + 1, lauf.zeilen.size()) << zeigen(lauf);
    const auto gespeichert = kGespeichert.match(lauf.zeilen[i]);
    ASSERT_TRUE(gespeichert.hasMatch()) << zeigen(lauf);
    const QString ordnerName = gespeichert.captured(1);
    EXPECT_TRUE(ordnerName == QStringLiteral("Kadrello ") + Suche::tag(vorher) ||
                ordnerName == QStringLiteral("Kadrello ") + Suche::tag(nachher))
        << ordnerName.toStdString();
    const QStringList namen{
        QStringLiteral("2024-05-11 11-41-27 (2).mp4"),
        QStringLiteral("2024-05-11 11-41-27.mp4"),
        QStringLiteral("2024-12-24 19-00-05.mp4"),
        QStringLiteral("AVCHD-Clip 006.mts"),
        QStringLiteral("Clip 003.mov"),
        QStringLiteral("Clip 004.avi"),
        QStringLiteral("Clip 005.m4p"),
    };
    EXPECT_EQ(gespeichert.captured(2), namen.join(QStringLiteral(", ")));

    // The folder holds the clips themselves, byte for byte, and the work folder is gone.
    EXPECT_EQ(eintraege(karte.ziel), QStringList{ordnerName});
    const QString ordner = karte.ziel + QLatin1Char('/') + ordnerName + QLatin1Char('/');
    EXPECT_EQ(eintraege(ordner), namen);
    const QList<std::pair<QString, const char*>> gleich{
        {QStringLiteral("2024-05-11 11-41-27.mp4"), "a.mp4"},
        {QStringLiteral("2024-05-11 11-41-27 (2).mp4"), "b.mp4"},
        {QStringLiteral("Clip 003.mov"), "c.mov"},
        {QStringLiteral("Clip 004.avi"), "d.avi"},
        {QStringLiteral("Clip 005.m4p"), "e.m4a"},
        {QStringLiteral("2024-12-24 19-00-05.mp4"), "g.mp4"},
    };
    for (const auto& [gesichert, original] : gleich)
        EXPECT_EQ(pruefsumme(ordner + gesichert), pruefsumme(karte.clip(original))) << gesichert.toStdString();
    EXPECT_EQ(avchdGroesse, groesse(ordner + QStringLiteral("AVCHD-Clip 006.mts")));
    EXPECT_GT(QFileInfo(ordner + QStringLiteral("AVCHD-Clip 006.mts")).size(), 1'000'000);

    EXPECT_EQ(pruefsumme(karte.abbild), summeVorher) << "the card must only be read";
}

namespace {

// "0:04" as seconds.
int sekundenAus(const QString& dauer) {
    const QStringList teile = dauer.split(QLatin1Char(':'));
    return teile.size() == 2 ? teile[0].toInt() * 60 + teile[1].toInt() : -1;
}

QByteArray liesGanz(const QString& pfad) {
    QFile datei(pfad);
    return datei.open(QIODevice::ReadOnly) ? datei.readAll() : QByteArray();
}

bool schreibeGanz(const QString& pfad, const QByteArray& inhalt) {
    QFile datei(pfad);
    return datei.open(QIODevice::WriteOnly) && datei.write(inhalt) == inhalt.size();
}

} // namespace

// A camera's card after a crash: a healthy clip, one whose end (and with it the index) was overwritten,
// and a recording cut off by a power loss, all deleted. The broken clips come back repaired with the
// healthy one's set-up, as far as their pictures are on the card.
TEST(SelbsttestE2e, kaputteClipsKommenRepariertZurueck) {
    QTemporaryDir tmp;
    const auto datei = [&](const char* name) { return tmp.filePath(QString::fromLatin1(name)); };
    const Beschaedigen::Aufbau kamera{
        "h264",
        QString::fromLatin1("-c:v libx264 -preset ultrafast -g 12 -bf 2").split(QLatin1Char(' ')),
        {QStringLiteral("-c:a"), QStringLiteral("aac")},
        "mp4"};
    ASSERT_EQ(Beschaedigen::erzeuge(datei("heil.mp4"), kamera, 3, 90), QString());
    ASSERT_EQ(Beschaedigen::erzeuge(datei("lang.mp4"), kamera, 8, 10), QString());
    ASSERT_EQ(Beschaedigen::erzeuge(datei("unterbrochen-ganz.mp4"), kamera, 5, 40), QString());

    // Cut at 60 %: the file on the card ends there, the index with it.
    const QByteArray lang = liesGanz(datei("lang.mp4"));
    const qint64 schnitt = lang.size() * 60 / 100;
    ASSERT_TRUE(schreibeGanz(datei("abgeschnitten.mp4"), lang.left(schnitt)));
    // Interrupted: the camera never wrote the mdat size nor the index.
    QByteArray unterbrochen = liesGanz(datei("unterbrochen-ganz.mp4"));
    const Beschaedigen::Box mdat = Beschaedigen::mdat(unterbrochen);
    ASSERT_GT(mdat.anfang, 0);
    unterbrochen = unterbrochen.left(mdat.anfang + mdat.groesse);
    qToBigEndian<quint32>(0, unterbrochen.data() + mdat.anfang);
    ASSERT_TRUE(schreibeGanz(datei("unterbrochen.mp4"), unterbrochen));

    const QString abbild = datei("karte.img");
    const QString dcim = QStringLiteral("DCIM/100TEST/");
    const Karte::Dateien dateien{{dcim + QStringLiteral("MVI_0001.MP4"), datei("heil.mp4")},
                                 {dcim + QStringLiteral("MVI_0002.MP4"), datei("abgeschnitten.mp4")},
                                 {dcim + QStringLiteral("MVI_0003.MP4"), datei("unterbrochen.mp4")}};
    ASSERT_EQ(Karte::baue(abbild, 128LL << 20, dateien, {dateien[0].first, dateien[1].first, dateien[2].first}),
              QString());
    const QByteArray summeVorher = pruefsumme(abbild);
    const QString ziel = datei("ziel");

    const Selbsttestausgabe lauf = selbsttest(abbild, ziel, tmp.path());
    ASSERT_TRUE(lauf.beendet) << zeigen(lauf);
    qsizetype i = pruefeFortschritt(lauf, 3);
    ASSERT_LT(i, lauf.zeilen.size()) << zeigen(lauf);
    EXPECT_EQ(lauf.zeilen[i++], kFertig) << zeigen(lauf);

    // The carved files first, as ever; the repaired ones after them, in the same order.
    const QList<FundZeile> erwartet{
        {"f\\d{7,}\\.mp4", groesse(datei("heil.mp4")), "0:03", "true", "true"},
        {"f\\d{7,}\\.mp4", {}, "-", "false", "false"}, // no index
        {"f\\d{7,}\\.mp4", {}, "-", "false", "false"}, // 40 bytes: the frames are in the driver's raw copy
    };
    QStringList namen;
    for (const FundZeile& zeile : erwartet) {
        ASSERT_LT(i, lauf.zeilen.size()) << zeigen(lauf);
        namen << pruefeFundZeile(lauf.zeilen[i++], zeile).first;
    }
    // What survived on the card: the pictures before the cut, and the whole interrupted recording.
    const int bilderAbgeschnitten = Beschaedigen::vorhanden(datei("lang.mp4"), 'v', schnitt);
    const int bilderUnterbrochen =
        Beschaedigen::vorhanden(datei("unterbrochen-ganz.mp4"), 'v', mdat.anfang + mdat.groesse);
    ASSERT_GT(bilderAbgeschnitten, 0);
    for (const auto& [original, bilder] :
         {std::pair{namen.value(1), bilderAbgeschnitten}, std::pair{namen.value(2), bilderUnterbrochen}}) {
        ASSERT_LT(i, lauf.zeilen.size()) << zeigen(lauf);
        const QStringList repariert = lauf.zeilen[i++].split(QLatin1Char('\t'));
        ASSERT_EQ(repariert.size(), 5) << zeigen(lauf);
        EXPECT_EQ(repariert[0],
                  QStringLiteral("Fund: ") + QFileInfo(original).completeBaseName() + QStringLiteral("-repariert.mp4"));
        EXPECT_EQ(repariert[3], QStringLiteral("lesbar true"));
        EXPECT_EQ(repariert[4], QStringLiteral("Vorschau true"));
        EXPECT_LE(std::abs(sekundenAus(repariert[2].mid(6)) - bilder / 25.0), 1.0) << repariert[2].toStdString();
    }

    // The broken originals stay behind unselected.
    ASSERT_EQ(i + 1, lauf.zeilen.size()) << zeigen(lauf);
    const auto gespeichert = kGespeichert.match(lauf.zeilen[i]);
    ASSERT_TRUE(gespeichert.hasMatch()) << zeigen(lauf);
    EXPECT_EQ(gespeichert.captured(2),
              QStringLiteral("Clip 001.mp4, Clip 002 (repariert).mp4, Clip 003 (repariert).mp4"));
    const QString gesichert = ziel + QLatin1Char('/') + gespeichert.captured(1) + QLatin1Char('/');
    EXPECT_EQ(pruefsumme(gesichert + QStringLiteral("Clip 001.mp4")), pruefsumme(datei("heil.mp4")));
    EXPECT_EQ(Beschaedigen::hashes(gesichert + QStringLiteral("Clip 002 (repariert).mp4"), 'v').size(),
              bilderAbgeschnitten);
    EXPECT_EQ(Beschaedigen::hashes(gesichert + QStringLiteral("Clip 003 (repariert).mp4"), 'v').size(),
              bilderUnterbrochen);
    EXPECT_EQ(pruefsumme(abbild), summeVorher) << "the card must only be read";
}

// Without a healthy clip of its camera on the card, an interrupted recording can't be repaired; it is still
// saved with every byte the driver copied behind its 40-byte stub, never as the stub alone.
TEST(SelbsttestE2e, ohneReferenz_wirdDieUnterbrocheneAufnahmeMitAllenBytesGespeichert) {
    QTemporaryDir tmp;
    const auto datei = [&](const char* name) { return tmp.filePath(QString::fromLatin1(name)); };
    const Beschaedigen::Aufbau kamera{
        "h264",
        QString::fromLatin1("-c:v libx264 -preset ultrafast -g 12").split(QLatin1Char(' ')),
        {QStringLiteral("-c:a"), QStringLiteral("aac")},
        "mp4"};
    ASSERT_EQ(Beschaedigen::erzeuge(datei("ganz.mp4"), kamera, 3, 40), QString());
    QByteArray unterbrochen = liesGanz(datei("ganz.mp4"));
    const Beschaedigen::Box mdat = Beschaedigen::mdat(unterbrochen);
    ASSERT_GT(mdat.anfang, 0);
    unterbrochen = unterbrochen.left(mdat.anfang + mdat.groesse);
    qToBigEndian<quint32>(0, unterbrochen.data() + mdat.anfang);
    ASSERT_TRUE(schreibeGanz(datei("unterbrochen.mp4"), unterbrochen));
    const QString abbild = datei("karte.img");
    const Karte::Dateien dateien{{QStringLiteral("DCIM/100TEST/MVI_0001.MP4"), datei("unterbrochen.mp4")}};
    ASSERT_EQ(Karte::baue(abbild, 64LL << 20, dateien, {dateien[0].first}), QString());

    const Selbsttestausgabe lauf = selbsttest(abbild, datei("ziel"), tmp.path());
    ASSERT_TRUE(lauf.beendet) << zeigen(lauf);
    const auto gespeichert = kGespeichert.match(lauf.zeilen.value(lauf.zeilen.size() - 1));
    ASSERT_TRUE(gespeichert.hasMatch()) << zeigen(lauf);
    EXPECT_EQ(gespeichert.captured(2), QStringLiteral("Clip 001.mp4"));
    const QByteArray clip =
        liesGanz(datei("ziel") + QLatin1Char('/') + gespeichert.captured(1) + QStringLiteral("/Clip 001.mp4"));
    EXPECT_GE(clip.size(), unterbrochen.size()) << "the copied bytes, not the stub";
    EXPECT_EQ(clip.left(unterbrochen.size()), unterbrochen);
}

TEST(SelbsttestE2e, leereKarte_endetFertig_ohneFunde_undSpeichertEinenLeerenOrdner) {
    QTemporaryDir tmp;
    const QString abbild = tmp.filePath(QStringLiteral("leer.img"));
    ASSERT_EQ(Karte::baue(abbild, 64LL << 20, {}), QString());
    const QString ziel = tmp.filePath(QStringLiteral("ziel"));

    const Selbsttestausgabe lauf = selbsttest(abbild, ziel, tmp.path());
    ASSERT_TRUE(lauf.beendet) << zeigen(lauf);
    qsizetype i = pruefeFortschritt(lauf, 0);
    ASSERT_EQ(i + 2, lauf.zeilen.size()) << zeigen(lauf);
    EXPECT_EQ(lauf.zeilen[i], kFertig);
    const auto gespeichert = kGespeichert.match(lauf.zeilen[i + 1]);
    ASSERT_TRUE(gespeichert.hasMatch()) << zeigen(lauf);
    EXPECT_TRUE(lauf.zeilen[i + 1].endsWith(QStringLiteral(": "))) << "nothing after the colon";
    EXPECT_EQ(eintraege(ziel), QStringList{gespeichert.captured(1)});
    EXPECT_EQ(eintraege(ziel + QLatin1Char('/') + gespeichert.captured(1)), QStringList());
}

// Searches that can't start: the state line names why, nothing is found, and nothing is written into the
// destination: no work folder, no dated folder.
struct Fehlstart {
    const char* name;
    // Makes the image and the destination inside `tmp`; returns {abbild, ziel}.
    std::function<std::pair<QString, QString>(const QTemporaryDir&)> lege;
    QString zustand;
};

void PrintTo(const Fehlstart& fall, std::ostream* os) {
    *os << fall.name;
}

class SelbsttestFehlstart : public ::testing::TestWithParam<Fehlstart> {};

TEST_P(SelbsttestFehlstart, meldetDenFehler_ohneFortschrittUndFunde) {
    QTemporaryDir tmp;
    const auto [abbild, ziel] = GetParam().lege(tmp);
    const QStringList vorher = eintraege(ziel);
    const Selbsttestausgabe lauf = selbsttest(abbild, ziel, tmp.path(), 60'000);
    ASSERT_TRUE(lauf.beendet) << zeigen(lauf);
    EXPECT_EQ(lauf.status, 0);
    ASSERT_EQ(lauf.zeilen.size(), 2) << zeigen(lauf);
    EXPECT_EQ(lauf.zeilen[0], GetParam().zustand);
    EXPECT_EQ(
        lauf.zeilen[1],
        QStringLiteral("Speichern fehlgeschlagen: Es wurde nichts durchsucht, also gibt es nichts zu speichern."));
    EXPECT_EQ(eintraege(ziel), vorher);
}

INSTANTIATE_TEST_SUITE_P(
    E2e, SelbsttestFehlstart,
    ::testing::Values(
        Fehlstart{
            "AbbildFehlt",
            [](const QTemporaryDir& tmp) {
                return std::pair{tmp.filePath(QStringLiteral("gibt es nicht.img")),
                                 tmp.filePath(QStringLiteral("ziel"))};
            },
            QStringLiteral("Zustand: fehler(\"„gibt es nicht.img“ ist keine Abbilddatei, die Kadrello lesen kann.\")")},
        // A FIFO would block the first read for good, and nobody could stop it; it is never opened.
        Fehlstart{"FifoAlsAbbild",
                  [](const QTemporaryDir& tmp) {
                      const QString fifo = tmp.filePath(QStringLiteral("quelle.fifo"));
                      ::mkfifo(QFile::encodeName(fifo).constData(), 0600);
                      return std::pair{fifo, tmp.filePath(QStringLiteral("ziel"))};
                  },
                  QStringLiteral("Zustand: fehler(\"„quelle.fifo“ ist keine Abbilddatei, die Kadrello lesen kann.\")")},
        // The work folder's deepest files would pass PATH_MAX: refused before anything is made.
        Fehlstart{
            "ZuLangerPfad",
            [](const QTemporaryDir& tmp) {
                const QString abbild = tmp.filePath(QStringLiteral("karte.img"));
                Karte::baue(abbild, 64LL << 20, {});
                return std::pair{abbild, tieferOrdner(tmp.path(), 3950)};
            },
            QStringLiteral("Zustand: fehler(\"Der Pfad dieses Ordners ist zu lang für die Dateien der Suche. Wähl "
                           "einen Ordner weiter oben.\")")},
        Fehlstart{"ZielUnterEinerDatei",
                  [](const QTemporaryDir& tmp) {
                      const QString abbild = tmp.filePath(QStringLiteral("karte.img"));
                      Karte::baue(abbild, 64LL << 20, {});
                      QFile datei(tmp.filePath(QStringLiteral("datei")));
                      datei.open(QIODevice::WriteOnly);
                      return std::pair{abbild, datei.fileName() + QStringLiteral("/ziel")};
                  },
                  QStringLiteral("Zustand: fehler(\"Im gewählten Ordner kann Kadrello nicht schreiben.\")")}),
    [](const auto& fall) { return std::string(fall.param.name); });

// Just under the limit every path of the search still works: the clip is listed whole and saved.
TEST(SelbsttestE2e, langerPfadUnterDerGrenze_wirdGanzDurchsucht) {
    QTemporaryDir tmp;
    const QString clip = tmp.filePath(QStringLiteral("clip.mp4"));
    ASSERT_EQ(Medien::erzeuge(clip, clipVon(2.0)), QString());
    const QString abbild = tmp.filePath(QStringLiteral("karte.img"));
    ASSERT_EQ(Karte::baue(abbild, 64LL << 20, {{QStringLiteral("DCIM/MVI_0001.MP4"), clip}},
                          {QStringLiteral("DCIM/MVI_0001.MP4")}),
              QString());
    const QString ziel = tieferOrdner(tmp.path(), 3850);

    const Selbsttestausgabe lauf = selbsttest(abbild, ziel, tmp.path());
    ASSERT_TRUE(lauf.beendet) << zeigen(lauf);
    EXPECT_TRUE(lauf.zeilen.contains(kFertig)) << zeigen(lauf);
    EXPECT_EQ(lauf.zeilen.filter(QStringLiteral("\tDauer 0:02\tlesbar true\tVorschau true")).size(), 1) << zeigen(lauf);
    const auto gespeichert = kGespeichert.match(lauf.zeilen.value(lauf.zeilen.size() - 1));
    ASSERT_TRUE(gespeichert.hasMatch()) << zeigen(lauf);
    EXPECT_EQ(gespeichert.captured(2), QStringLiteral("Clip 001.mp4"));
}

// The card image mounted, the destination inside it: every clip saved there could overwrite one still to be
// found. Refused before anything is written, as the window refuses it.
TEST(SelbsttestE2e, zielAufDerEingehaengtenKarte_wirdAbgelehnt) {
    QTemporaryDir tmp;
    const QString abbild = tmp.filePath(QStringLiteral("karte.img"));
    ASSERT_EQ(Medien::fuehreAus(QStringLiteral("truncate"), {QStringLiteral("-s"), QStringLiteral("32M"), abbild}),
              QString());
    ASSERT_EQ(Medien::fuehreAus(QStringLiteral("mkfs.ext4"), {QStringLiteral("-q"), abbild}), QString());
    const QString ort = tmp.filePath(QStringLiteral("eingehaengt"));
    QDir().mkpath(ort);
    if (!Medien::fuehreAus(QStringLiteral("mount"), {QStringLiteral("-o"), QStringLiteral("loop"), abbild, ort})
             .isEmpty())
        GTEST_SKIP() << "Ein Abbild lässt sich hier nicht einhängen.";
    const QString ziel = ort + QStringLiteral("/ziel");
    QDir().mkpath(ziel);

    const Selbsttestausgabe lauf = selbsttest(abbild, ziel, tmp.path(), 60'000);
    const QStringList danach = eintraege(ziel);
    Medien::fuehreAus(QStringLiteral("umount"), {ort});

    ASSERT_TRUE(lauf.beendet) << zeigen(lauf);
    ASSERT_GE(lauf.zeilen.size(), 1) << zeigen(lauf);
    EXPECT_EQ(lauf.zeilen[0], QStringLiteral("Zustand: fehler(\"Dieser Ordner liegt auf der Karte selbst. Gerettete "
                                             "Clips würden dort andere überschreiben.\")"));
    EXPECT_EQ(danach, QStringList()) << "nothing written onto the card";
}

// What an earlier search left in the destination is mentioned first, and left alone.
TEST(SelbsttestE2e, resteImZiel_werdenErwaehnt) {
    QTemporaryDir tmp;
    const QString abbild = tmp.filePath(QStringLiteral("leer.img"));
    ASSERT_EQ(Karte::baue(abbild, 64LL << 20, {}), QString());
    const QString ziel = tmp.filePath(QStringLiteral("ziel"));
    const QString alt = ziel + QStringLiteral("/.kadrello-suche-20240512-093000-bbbbbb");
    QDir().mkpath(alt + QStringLiteral("/ablage/fund.1"));
    ASSERT_TRUE(schreibeGanz(alt + QStringLiteral("/.fertig"), "normal\n"));
    ASSERT_TRUE(schreibeGanz(alt + QStringLiteral("/ablage/fund.1/f0001000.mov"), "x"));

    const Selbsttestausgabe lauf = selbsttest(abbild, ziel, tmp.path());
    ASSERT_TRUE(lauf.beendet) << zeigen(lauf);
    ASSERT_FALSE(lauf.zeilen.isEmpty());
    EXPECT_EQ(lauf.zeilen[0],
              QStringLiteral("Hinweis: Hier liegt 1 Clip aus einer früheren Suche vom 12.05.2024, 09:30. "
                             "Im Fenster lassen sie sich mit „Übernehmen“ öffnen."));
    EXPECT_TRUE(QFileInfo::exists(alt + QStringLiteral("/ablage/fund.1/f0001000.mov")));
}

TEST(SelbsttestE2e, pfadeVollerShellZeichen_erreichenTreiberUndCarverUnveraendert) {
    QTemporaryDir tmp;
    // Relative paths, each starting with a dash, holding what a shell would take apart.
    const QString abbild = QStringLiteral("-karte 'a' \"b\" \\c $HOME `id` ;|&*\nneu.img");
    const QString ziel = QStringLiteral("-ziel 'x' \"y\" \\z $PATH `true` ;\nneu");
    const QString clip = tmp.filePath(QStringLiteral("clip.mp4"));
    ASSERT_EQ(Medien::erzeuge(clip, clipVon(2.0, QStringLiteral("2023-01-02T03:04:05Z"))), QString());
    // mtools can't take such a name itself: the card is built under a plain one first.
    const QString schlicht = tmp.filePath(QStringLiteral("karte.img"));
    ASSERT_EQ(Karte::baue(schlicht, 64LL << 20, {{QStringLiteral("DCIM/MVI_0001.MP4"), clip}},
                          {QStringLiteral("DCIM/MVI_0001.MP4")}),
              QString());
    ASSERT_TRUE(QFile::rename(schlicht, tmp.filePath(abbild)));
    const QByteArray summeVorher = pruefsumme(tmp.filePath(abbild));

    const Selbsttestausgabe lauf = selbsttest(abbild, ziel, tmp.path());
    ASSERT_TRUE(lauf.beendet) << zeigen(lauf);
    const qsizetype i = pruefeFortschritt(lauf, 1);
    ASSERT_EQ(i + 3, lauf.zeilen.size()) << zeigen(lauf);
    EXPECT_EQ(lauf.zeilen[i], kFertig);
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("^Fund: f\\d{7,}\\.mp4\t\\S+ \\S+\tDauer 0:02\tlesbar true\tVorschau true$"))
            .match(lauf.zeilen[i + 1])
            .hasMatch())
        << zeigen(lauf);
    const auto gespeichert = kGespeichert.match(lauf.zeilen[i + 2]);
    ASSERT_TRUE(gespeichert.hasMatch()) << zeigen(lauf);
    EXPECT_EQ(gespeichert.captured(2), QStringLiteral("2023-01-02 04-04-05.mp4"));

    // Nothing landed beside the two paths, as a path cut at a blank or a newline would make.
    EXPECT_EQ(eintraege(tmp.path()), (QStringList{abbild, ziel, QStringLiteral("clip.mp4")}));
    EXPECT_EQ(pruefsumme(tmp.filePath(ziel) + QLatin1Char('/') + gespeichert.captured(1) +
                         QStringLiteral("/2023-01-02 04-04-05.mp4")),
              pruefsumme(clip));
    EXPECT_EQ(pruefsumme(tmp.filePath(abbild)), summeVorher);
}

// A real camera's card: its clip whole, a copy cut at 60 % and one whose recording was interrupted, all
// deleted. Both broken copies come back repaired, with the pictures that were on the card.
TEST(SelbsttestE2e, goproClipsKommenRepariertZurueck) {
    QTemporaryDir tmp;
    const auto datei = [&](const char* name) { return tmp.filePath(QString::fromLatin1(name)); };
    const QString gopro = QStringLiteral(KADRELLO_TESTDATEN "/daten/kameras/gopro-max.mp4");
    const QByteArray ganz = liesGanz(gopro);
    ASSERT_FALSE(ganz.isEmpty());
    const qint64 schnitt = ganz.size() * 60 / 100;
    ASSERT_TRUE(schreibeGanz(datei("abgeschnitten.mp4"), ganz.left(schnitt)));
    const Beschaedigen::Box mdat = Beschaedigen::mdat(ganz);
    QByteArray unterbrochen = ganz.left(mdat.anfang + mdat.groesse);
    qToBigEndian<quint32>(0, unterbrochen.data() + mdat.anfang);
    ASSERT_TRUE(schreibeGanz(datei("unterbrochen.mp4"), unterbrochen));

    const QString abbild = datei("karte.img");
    const QString dcim = QStringLiteral("DCIM/100GOPRO/");
    const Karte::Dateien dateien{{dcim + QStringLiteral("GS010001.360"), gopro},
                                 {dcim + QStringLiteral("GS010002.360"), datei("abgeschnitten.mp4")},
                                 {dcim + QStringLiteral("GS010003.360"), datei("unterbrochen.mp4")}};
    ASSERT_EQ(Karte::baue(abbild, 128LL << 20, dateien, {dateien[0].first, dateien[1].first, dateien[2].first}),
              QString());
    const QString ziel = datei("ziel");
    const Selbsttestausgabe lauf = selbsttest(abbild, ziel, tmp.path());
    ASSERT_TRUE(lauf.beendet) << zeigen(lauf);

    int repariert = 0;
    for (const QString& zeile : lauf.zeilen)
        if (zeile.startsWith(QStringLiteral("Fund: ")) &&
            zeile.section(QLatin1Char('\t'), 0, 0).contains(QStringLiteral("-repariert."))) {
            EXPECT_TRUE(zeile.contains(QStringLiteral("lesbar true"))) << zeile.toStdString();
            ++repariert;
        }
    EXPECT_EQ(repariert, 2) << zeigen(lauf);
    ASSERT_FALSE(lauf.zeilen.isEmpty());
    const auto gespeichert = kGespeichert.match(lauf.zeilen.last());
    ASSERT_TRUE(gespeichert.hasMatch()) << zeigen(lauf);
    const QString gesichert = ziel + QLatin1Char('/') + gespeichert.captured(1) + QLatin1Char('/');
    const QStringList original = Beschaedigen::hashes(gopro, 'v');
    const QList<int> vorhanden{Beschaedigen::vorhanden(gopro, 'v', schnitt), static_cast<int>(original.size())};
    QList<int> zurueck;
    for (const QString& name : eintraege(gesichert)) {
        if (!name.contains(QStringLiteral("(repariert)")))
            continue;
        const QStringList bilder = Beschaedigen::hashes(gesichert + name, 'v');
        EXPECT_EQ(Beschaedigen::inFolge(bilder, original), bilder.size()) << name.toStdString();
        zurueck << static_cast<int>(bilder.size());
    }
    std::sort(zurueck.begin(), zurueck.end());
    ASSERT_EQ(zurueck.size(), 2) << gespeichert.captured(2).toStdString();
    for (int k = 0; k < 2; ++k) {
        EXPECT_GE(zurueck[k], vorhanden[k] * 99 / 100);
        EXPECT_LE(zurueck[k], vorhanden[k]);
    }
}
