// SPDX-License-Identifier: GPL-3.0-or-later
// The repair of what real cameras write: a GoPro clip (timecode and metadata tracks between pictures and
// sound, mdat before moov) damaged the ways a card damages it, and made clips with the tracks cameras and
// phones add; decoded pictures are compared with the intact clip's. And references that must not fit.
#include "Beschaedigen.h"
#include "reparatur/Reparatur.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtEndian>

#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

using Beschaedigen::Aufbau;

QStringList liste(const char* text) {
    return QString::fromLatin1(text).split(QLatin1Char(' '));
}

QString gopro() {
    return QStringLiteral(KADRELLO_TESTDATEN "/daten/kameras/gopro-max.mp4");
}

QByteArray lies(const QString& pfad) {
    QFile datei(pfad);
    return datei.open(QIODevice::ReadOnly) ? datei.readAll() : QByteArray();
}

reparatur::Reparaturergebnis repariere(const Beschaedigen::Schaden& schaden, const QStringList& referenzen,
                                       const QString& ausgabe) {
    return Beschaedigen::repariere(schaden.kaputt, schaden.roh, referenzen, ausgabe);
}

// What ffprobe says of a file's streams and its date, one "key=value" a line.
QString probe(const QString& pfad) {
    QProcess prozess;
    prozess.start(QStringLiteral("ffprobe"),
                  {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
                   QStringLiteral("stream=codec_type,sample_rate,channels:stream_tags=language,handler_name:"
                                  "stream_side_data_list:format_tags=creation_time"),
                   QStringLiteral("-of"), QStringLiteral("flat"), pfad});
    prozess.waitForFinished();
    return QString::fromUtf8(prozess.readAllStandardOutput());
}

// Seconds between the ends of the first video and the first sound stream: how far sound drifted.
double tonVersatz(const QString& pfad) {
    QProcess prozess;
    prozess.start(QStringLiteral("ffprobe"),
                  {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
                   QStringLiteral("stream=codec_type,start_time,duration"), QStringLiteral("-of"),
                   QStringLiteral("csv=p=0"), pfad});
    prozess.waitForFinished();
    double video = -1;
    double ton = -1;
    for (const QByteArray& zeile : prozess.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> felder = zeile.split(',');
        if (felder.size() < 3)
            continue;
        const double ende = felder.at(1).toDouble() + felder.at(2).toDouble();
        if (felder.at(0) == "video" && video < 0)
            video = ende;
        if (felder.at(0) == "audio" && ton < 0)
            ton = ende;
    }
    return video < 0 || ton < 0 ? 99 : std::abs(video - ton);
}

// Turns the first track a quarter, as a phone held upright records: ffmpeg 5.1 writes no display matrix of
// its own.
bool drehe(const QString& pfad) {
    QFile datei(pfad);
    if (!datei.open(QIODevice::ReadWrite))
        return false;
    const QByteArray bytes = datei.readAll();
    const qsizetype tkhd = bytes.indexOf("tkhd");
    if (tkhd < 0)
        return false;
    const qint64 matrix = tkhd + 4 + (bytes.at(tkhd + 4) == 1 ? 52 : 40);
    const qint32 werte[9] = {0, 0x10000, 0, -0x10000, 0, 0, 0, 0, 0x40000000};
    QByteArray neu;
    for (const qint32 wert : werte) {
        char be[4];
        qToBigEndian(wert, be);
        neu.append(be, 4);
    }
    return datei.seek(matrix) && datei.write(neu) == neu.size();
}

struct Fall {
    QString name;
    QString original;
    QString referenz;
    Beschaedigen::Schaden schaden;
    int bilder = 0;       // pictures whose bytes survived and can decode
    int toene = 1;        // sound tracks in the original
    QString merkmal = {}; // a line ffprobe must show of the repair
};

void pruefe(const Fall& fall, const QString& ordner) {
    SCOPED_TRACE(fall.name.toStdString());
    const QString ausgabe = ordner + QLatin1Char('/') + fall.name + QStringLiteral("-repariert.mp4");
    const reparatur::Reparaturergebnis ergebnis = repariere(fall.schaden, {fall.referenz}, ausgabe);
    ASSERT_TRUE(ergebnis.repariert()) << static_cast<int>(ergebnis.ausgang);
    const QStringList original = Beschaedigen::hashes(fall.original, 'v');
    const QStringList repariert = Beschaedigen::hashes(ausgabe, 'v');
    EXPECT_EQ(Beschaedigen::inFolge(repariert, original), repariert.size()) << "only the clip's own pictures";
    EXPECT_GE(repariert.size(), fall.bilder * 99 / 100) << "of " << fall.bilder;
    EXPECT_LE(repariert.size(), fall.bilder);
    EXPECT_LT(tonVersatz(ausgabe), 0.2);
    const QString angaben = probe(ausgabe);
    EXPECT_EQ(angaben.count(QStringLiteral("codec_type=\"audio\"")), fall.toene) << angaben.toStdString();
    if (!fall.merkmal.isEmpty()) {
        EXPECT_TRUE(angaben.contains(fall.merkmal)) << angaben.toStdString();
    }
}

TEST(Kamera, goproKommtZurueck) {
    QTemporaryDir ordner;
    const QString original = gopro();
    const QByteArray datei = lies(original);
    ASSERT_EQ(datei.size(), 3680760);
    const auto pfad = [&](const char* name) { return ordner.filePath(QString::fromLatin1(name)); };
    // Another clip's media data: made with another set-up, its pictures must never count.
    const QString fremd = pfad("fremd.mp4");
    ASSERT_EQ(Beschaedigen::erzeuge(
                  fremd, {"fremd", liste("-c:v libx264 -preset ultrafast -g 12"), liste("-c:a aac"), "mp4"}, 4, 40),
              QString());
    const Beschaedigen::Box fremdesMdat = Beschaedigen::mdat(lies(fremd));
    const QByteArray fremdeBytes = lies(fremd).mid(fremdesMdat.anfang + 8, fremdesMdat.groesse - 8);
    // The GoPro date: its index's, or the GPS time in its metadata; never a reference's.
    const QString datum = QStringLiteral("creation_time=\"2019-11-18T");

    std::vector<Fall> faelle;
    for (const int prozent : {30, 60, 90}) {
        const auto schaden = Beschaedigen::ohneIndex(original, pfad("k") + QString::number(prozent), prozent);
        faelle.push_back({QStringLiteral("Schnitt%1").arg(prozent), original, original, schaden,
                          Beschaedigen::vorhanden(original, 'v', schaden.schnitt), 1, datum});
    }
    const auto unterbrochen = Beschaedigen::unterbrochen(original, pfad("k0"));
    faelle.push_back({QStringLiteral("unterbrochen"), original, original, unterbrochen,
                      Beschaedigen::vorhanden(original, 'v', unterbrochen.schnitt), 1, datum});
    qint64 bis = 0;
    const auto nullen = Beschaedigen::ueberschrieben(original, pfad("kn"), 40, QByteArray(1 << 20, '\0'), bis);
    faelle.push_back({QStringLiteral("Nullen"), original, original, nullen,
                      Beschaedigen::dekodierbar(original, nullen.schnitt, bis), 1, datum});
    const auto fremdes = Beschaedigen::ueberschrieben(original, pfad("kf"), 40, fremdeBytes, bis);
    faelle.push_back({QStringLiteral("fremdeDaten"), original, original, fremdes,
                      Beschaedigen::dekodierbar(original, fremdes.schnitt, bis), 1, datum});
    // Cut at 60 %, the rest of its last cluster empty; the next recording of the same camera follows. PhotoRec
    // leaves out the cluster where that one's header lies and goes on with its pictures, which would decode
    // just as well.
    Beschaedigen::Schaden naechste;
    naechste.kaputt = pfad("kd");
    naechste.schnitt = datei.size() * 60 / 100;
    constexpr qint64 cluster = 32 * 1024;
    const qint64 clusterEnde = (naechste.schnitt / cluster + 1) * cluster;
    const Beschaedigen::Box mdat = Beschaedigen::mdat(datei);
    QFile kd(naechste.kaputt);
    ASSERT_TRUE(kd.open(QIODevice::WriteOnly));
    kd.write((datei.left(naechste.schnitt) + QByteArray(clusterEnde - naechste.schnitt, '\0') + datei.mid(cluster))
                 .left(mdat.anfang + mdat.groesse));
    kd.close();
    faelle.push_back({QStringLiteral("naechsteAufnahme"), original, original, naechste,
                      Beschaedigen::vorhanden(original, 'v', naechste.schnitt), 1, datum});
    for (const Fall& fall : faelle)
        pruefe(fall, ordner.path());
}

// Clips with the tracks cameras and phones add, each cut at 60 % or interrupted, with a reference of the
// same set-up.
TEST(Kamera, gemachteSpurenKommenZurueck) {
    QTemporaryDir ordner;
    const auto pfad = [&](const QString& name) { return ordner.filePath(name); };
    QFile srt(pfad(QStringLiteral("text.srt")));
    ASSERT_TRUE(srt.open(QIODevice::WriteOnly));
    for (int i = 0; i < 10; ++i)
        srt.write(QStringLiteral("%1\n00:00:0%2,%3 --> 00:00:0%4,%5\nZeile %1\n\n")
                      .arg(i + 1)
                      .arg(i / 2)
                      .arg(i % 2 == 0 ? QStringLiteral("000") : QStringLiteral("500"))
                      .arg((i + 1) / 2)
                      .arg(i % 2 == 0 ? QStringLiteral("500") : QStringLiteral("000"))
                      .toUtf8());
    srt.close();
    const QStringList bild{QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i")};
    const auto clip = [&](const QString& name, int farbton, const QStringList& zusatz) {
        const QString ziel = pfad(name + QStringLiteral(".mp4"));
        QStringList argumente = bild;
        argumente << QStringLiteral("testsrc2=size=320x240:rate=25,hue=h=%1").arg(farbton) << bild
                  << QStringLiteral("sine=frequency=%1:sample_rate=48000").arg(300 + farbton) << bild
                  << QStringLiteral("sine=frequency=%1:sample_rate=44100").arg(700 + farbton) << QStringLiteral("-i")
                  << srt.fileName() << zusatz
                  << liste("-t 4 -pix_fmt yuv420p -c:v libx264 -preset fast -g 12 -bf 2 -c:a aac") << ziel;
        EXPECT_EQ(Beschaedigen::ffmpeg(argumente), QString()) << name.toStdString();
        return ziel;
    };
    const struct {
        const char* name;
        QStringList zusatz;
        int toene;
        const char* merkmal;
    } aufbauten[] = {
        {"Zeitcode", liste("-map 0:v -map 1:a -timecode 01:02:03:04"), 1, ""},
        {"Untertitel", liste("-map 0:v -map 1:a -map 3 -c:s mov_text"), 1, ""},
        {"zweiTonspuren", liste("-map 0:v -map 1:a -map 2:a -metadata:s:a:0 language=deu -metadata:s:a:1 language=eng"),
         2, "language=\"eng\""},
        {"gedreht", liste("-map 0:v -map 1:a"), 1, "rotation=-90"},
    };
    std::vector<Fall> faelle;
    for (const auto& aufbau : aufbauten) {
        const QString name = QString::fromLatin1(aufbau.name);
        const QString original = clip(name, 10, aufbau.zusatz);
        const QString referenz = clip(name + QStringLiteral("-referenz"), 90, aufbau.zusatz);
        if (name == QLatin1String("gedreht")) {
            ASSERT_TRUE(drehe(original));
            ASSERT_TRUE(drehe(referenz));
        }
        const auto schaden = Beschaedigen::ohneIndex(original, pfad(name + QStringLiteral("-k60")), 60);
        faelle.push_back({name, original, referenz, schaden, Beschaedigen::vorhanden(original, 'v', schaden.schnitt),
                          aufbau.toene, QString::fromLatin1(aufbau.merkmal)});
    }
    const QString original = clip(QStringLiteral("lang64"), 10, liste("-map 0:v -map 1:a"));
    const QString referenz = clip(QStringLiteral("lang64-referenz"), 90, liste("-map 0:v -map 1:a"));
    const auto schaden = Beschaedigen::unterbrochen64(original, pfad(QStringLiteral("lang64-k")));
    faelle.push_back({QStringLiteral("unterbrochen64"), original, referenz, schaden,
                      Beschaedigen::vorhanden(original, 'v', schaden.schnitt)});
    for (const Fall& fall : faelle)
        pruefe(fall, ordner.path());
}

// A reference that walks the same bytes but would give them other colours, another speed or other
// sound is none.
TEST(Kamera, falscheReferenzenPassenNicht) {
    QTemporaryDir ordner;
    const Aufbau richtig{"richtig", liste("-c:v libx264 -preset fast -g 12 -bf 2"), liste("-c:a aac -ac 2"), "mp4"};
    const QString original = ordner.filePath(QStringLiteral("original.mp4"));
    ASSERT_EQ(Beschaedigen::erzeuge(original, richtig, 4, 10), QString());
    const auto schaden = Beschaedigen::ohneIndex(original, ordner.filePath(QStringLiteral("k")), 60);
    const Aufbau falsche[] = {
        {"30fps", liste("-c:v libx264 -preset fast -g 12 -bf 2 -r 30"), richtig.ton, "mp4"},
        {"44kHzMono", richtig.video, liste("-c:a aac -ar 44100 -ac 1"), "mp4"},
        {"PCM", richtig.video, liste("-c:a pcm_s16le"), "mov"},
    };
    for (const Aufbau& falsch : falsche) {
        SCOPED_TRACE(falsch.name);
        const QString referenz =
            ordner.filePath(QString::fromLatin1(falsch.name) + QLatin1Char('.') + QLatin1String(falsch.endung));
        ASSERT_EQ(Beschaedigen::erzeuge(referenz, falsch, 2, 90), QString());
        const reparatur::Reparaturergebnis ergebnis =
            repariere(schaden, {referenz}, ordner.filePath(QStringLiteral("aus.mp4")));
        EXPECT_EQ(ergebnis.ausgang, reparatur::Ausgang::KeineReferenz);
    }
}

// Another bit depth or chroma format decodes the same slices without an error into other colours: the clip's
// own SPS (a camera that repeats it in its media data) or its encoder's note must turn such a reference away.
TEST(Kamera, andereBildartPasstNicht) {
    QTemporaryDir ordner;
    const char* h264 = "-c:v libx264 -preset fast -g 12 -bf 2 -profile:v high10";
    const auto aufbau = [&](const char* name, const QString& video) {
        return Aufbau{name, liste(h264) + video.split(QLatin1Char(' ')), liste("-c:a aac"), "mp4"};
    };
    // x265 keeps its note in the sample description; a camera that repeats its parameter sets tells the depth.
    const char* hevc = "-c:v libx265 -x265-params log-level=error:keyint=12:repeat-headers=1 -tag:v hvc1";
    const auto hevcAufbau = [&](const char* name, const char* pixel) {
        return Aufbau{name, liste(hevc) << QStringLiteral("-pix_fmt") << QLatin1String(pixel), liste("-c:a aac"),
                      "mp4"};
    };
    const Aufbau acht = aufbau("8bit", QStringLiteral("-pix_fmt yuv420p"));
    const Aufbau zehn = aufbau("10bit", QStringLiteral("-pix_fmt yuv420p10le"));
    // Parameter sets before every key frame, and no encoder note.
    const Aufbau zehnEigen = aufbau("10bit-eigen", QStringLiteral("-pix_fmt yuv420p10le -x264-params repeat-headers=1 "
                                                                  "-bsf:v filter_units=remove_types=6"));
    const Aufbau achtEigen =
        aufbau("8bit-eigen",
               QStringLiteral("-pix_fmt yuv420p -x264-params repeat-headers=1 -bsf:v filter_units=remove_types=6"));
    const Aufbau farbe422 = aufbau("422", QStringLiteral("-pix_fmt yuv422p -profile:v high422"));
    const struct {
        Aufbau kaputt;
        Aufbau referenz;
        bool passt;
    } faelle[] = {
        {zehn, acht, false},
        {acht, zehn, false},
        {zehnEigen, acht, false},
        {achtEigen, zehnEigen, false},
        {farbe422, acht, false},
        {hevcAufbau("hevc10", "yuv420p10le"), hevcAufbau("hevc8", "yuv420p"), false},
        {hevcAufbau("hevc8", "yuv420p"), hevcAufbau("hevc10", "yuv420p10le"), false},
        {zehn, zehn, true},
        {zehnEigen, zehn, true},
        {achtEigen, acht, true},
    };
    int nummer = 0;
    for (const auto& fall : faelle) {
        const QString name = QStringLiteral("%1-%2-%3")
                                 .arg(++nummer)
                                 .arg(QLatin1String(fall.kaputt.name), QLatin1String(fall.referenz.name));
        SCOPED_TRACE(name.toStdString());
        const QString original = ordner.filePath(name + QStringLiteral(".mp4"));
        const QString referenz = ordner.filePath(name + QStringLiteral("-referenz.mp4"));
        ASSERT_EQ(Beschaedigen::erzeuge(original, fall.kaputt, 3, 10), QString());
        ASSERT_EQ(Beschaedigen::erzeuge(referenz, fall.referenz, 2, 90), QString());
        const auto schaden = Beschaedigen::ohneIndex(original, ordner.filePath(name + QStringLiteral("-k")), 60);
        const reparatur::Reparaturergebnis ergebnis =
            repariere(schaden, {referenz}, ordner.filePath(name + QStringLiteral("-aus.mp4")));
        if (fall.passt)
            EXPECT_TRUE(ergebnis.repariert());
        else
            EXPECT_EQ(ergebnis.ausgang, reparatur::Ausgang::KeineReferenz);
    }
}

// Candidates are not cut off at some count: the right one is found behind many of another camera.
TEST(Kamera, hinterVielenFalschenFindetSichDieRichtige) {
    QTemporaryDir ordner;
    const Aufbau richtig{"richtig", liste("-c:v libx264 -preset ultrafast -g 12"), liste("-c:a aac"), "mp4"};
    const Aufbau anders{"anders", liste("-c:v libx265 -x265-params log-level=error:keyint=12 -tag:v hvc1"),
                        liste("-c:a aac"), "mp4"};
    const QString original = ordner.filePath(QStringLiteral("original.mp4"));
    ASSERT_EQ(Beschaedigen::erzeuge(original, richtig, 2, 10), QString());
    const auto schaden = Beschaedigen::ohneIndex(original, ordner.filePath(QStringLiteral("k")), 60);
    const QString falsch = ordner.filePath(QStringLiteral("anders.mp4"));
    ASSERT_EQ(Beschaedigen::erzeuge(falsch, anders, 1, 90), QString());
    QStringList kandidaten;
    for (int i = 0; i < 40; ++i) {
        const QString kopie = ordner.filePath(QStringLiteral("anders%1.mp4").arg(i));
        ASSERT_TRUE(QFile::copy(falsch, kopie));
        kandidaten << kopie;
    }
    const QString referenz = ordner.filePath(QStringLiteral("referenz.mp4"));
    ASSERT_EQ(Beschaedigen::erzeuge(referenz, richtig, 1, 90), QString());
    kandidaten << referenz;
    const reparatur::Reparaturergebnis ergebnis =
        repariere(schaden, kandidaten, ordner.filePath(QStringLiteral("aus.mp4")));
    EXPECT_TRUE(ergebnis.repariert());
    EXPECT_EQ(ergebnis.referenz, referenz);
}

} // namespace
