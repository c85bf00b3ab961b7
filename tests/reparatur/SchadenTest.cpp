// SPDX-License-Identifier: GPL-3.0-or-later
// How much of a playable clip really decodes.
#include "reparatur/Schaden.h"

#include "Beschaedigen.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

TEST(Schaden, findetDenErstenKaputtenTeil) {
    QTemporaryDir ordner;
    const Beschaedigen::Aufbau aufbau{
        "h264",
        QString::fromLatin1("-c:v libx264 -preset ultrafast -g 12 -bf 0").split(QLatin1Char(' ')),
        {QStringLiteral("-c:a"), QStringLiteral("aac")},
        "mp4"};
    const QString ganz = ordner.filePath(QStringLiteral("ganz.mp4"));
    ASSERT_EQ(Beschaedigen::erzeuge(ganz, aufbau, 4, 10), QString());
    QFile datei(ganz);
    ASSERT_TRUE(datei.open(QIODevice::ReadOnly));
    const QByteArray inhalt = datei.readAll();
    const Beschaedigen::Box mdat = Beschaedigen::mdat(inhalt);
    ASSERT_GE(mdat.anfang, 0);

    // Damage from 60 % of the media data on, the index left intact.
    const qint64 von = mdat.anfang + mdat.groesse * 6 / 10;
    const qint64 bis = mdat.anfang + mdat.groesse * 7 / 10;
    const auto schreibe = [&](const char* name, QByteArray daten) {
        const QString pfad = ordner.filePath(QString::fromLatin1(name));
        QFile ziel(pfad);
        EXPECT_TRUE(ziel.open(QIODevice::WriteOnly));
        ziel.write(daten);
        return pfad;
    };
    QByteArray nullen = inhalt;
    nullen.replace(von, bis - von, QByteArray(bis - von, '\0'));
    QByteArray fremd = inhalt;
    fremd.replace(von, mdat.anfang + mdat.groesse - von, Beschaedigen::zufall(mdat.anfang + mdat.groesse - von));

    const struct {
        const char* name;
        QString pfad;
        std::optional<double> ab;
    } faelle[] = {
        {"ganz", ganz, std::nullopt},
        {"Nullen ab 60 %", schreibe("nullen.mp4", nullen), 2.4},
        {"fremde Daten ab 60 %", schreibe("fremd.mp4", fremd), 2.4},
    };
    for (const auto& fall : faelle) {
        SCOPED_TRACE(fall.name);
        const reparatur::Spielbarkeit spielbar = reparatur::wieVielSpielt(fall.pfad);
        EXPECT_TRUE(spielbar.gemessen);
        EXPECT_FALSE(spielbar.unvollstaendig);
        ASSERT_EQ(spielbar.beschaedigtAb.has_value(), fall.ab.has_value());
        if (fall.ab) {
            // Video and sound share the media data: the first broken picture lies a little before 60 %.
            EXPECT_NEAR(*spielbar.beschaedigtAb, *fall.ab, 0.5);
        } else {
            EXPECT_TRUE(spielbar.ganz());
            EXPECT_NEAR(spielbar.gemessenBis, 4.0, 0.1);
        }
    }
}

TEST(Schaden, frist_misstNurSoweitSieReicht) {
    QTemporaryDir ordner;
    const QString pfad = ordner.filePath(QStringLiteral("clip.mp4"));
    ASSERT_EQ(
        Beschaedigen::erzeuge(pfad, {"h264", {QStringLiteral("-c:v"), QStringLiteral("libx264")}, {}, "mp4"}, 2, 0),
        QString());
    const reparatur::Spielbarkeit spielbar = reparatur::wieVielSpielt(pfad, std::chrono::milliseconds(0));
    EXPECT_FALSE(spielbar.ganz());
    EXPECT_FALSE(spielbar.beschaedigtAb);

    const reparatur::Spielbarkeit keinVideo = reparatur::wieVielSpielt(ordner.filePath(QStringLiteral("fehlt.mp4")));
    EXPECT_FALSE(keinVideo.gemessen);
}

} // namespace

namespace {

// The key frame of `pfad` nearest after `sekunden`: where its packet lies and when it plays.
struct Paketlage {
    qint64 stelle = -1;
    qint64 groesse = 0;
    double zeit = 0;
};
Paketlage schluesselNach(const QString& pfad, double sekunden) {
    QProcess ffprobe;
    ffprobe.start(QStringLiteral("ffprobe"),
                  {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-select_streams"),
                   QStringLiteral("v"), QStringLiteral("-show_entries"),
                   QStringLiteral("packet=pts_time,pos,size,flags"), QStringLiteral("-of"), QStringLiteral("csv=p=0"),
                   pfad});
    ffprobe.waitForFinished(60'000);
    for (const QByteArray& zeile : ffprobe.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> felder = zeile.trimmed().split(','); // pts_time,size,pos,flags
        if (felder.size() >= 4 && felder[3].startsWith('K') && felder[0].toDouble() >= sekunden)
            return {felder[2].toLongLong(), felder[1].toLongLong(), felder[0].toDouble()};
    }
    return {};
}

} // namespace

// Past ten seconds a key frame is decoded: one whose NAL units are whole but whose picture data is
// garbage is found there, and a whole long clip decodes without a false alarm.
TEST(Schaden, stichprobeFindetKaputtesSchluesselbild) {
    QTemporaryDir ordner;
    const QString ganz = ordner.filePath(QStringLiteral("lang.mp4"));
    ASSERT_EQ(Beschaedigen::erzeuge(
                  ganz,
                  {"h264",
                   QString::fromLatin1("-c:v libx264 -preset ultrafast -g 12 -bf 0").split(QLatin1Char(' ')),
                   {QStringLiteral("-c:a"), QStringLiteral("aac")},
                   "mp4"},
                  12, 10),
              QString());
    const reparatur::Spielbarkeit heil = reparatur::wieVielSpielt(ganz);
    EXPECT_TRUE(heil.ganz());

    const Paketlage lage = schluesselNach(ganz, 10.0);
    ASSERT_GT(lage.groesse, 4096);
    QFile datei(ganz);
    ASSERT_TRUE(datei.open(QIODevice::ReadWrite));
    // Behind the slice header, inside the same NAL unit: its length stays right.
    ASSERT_TRUE(datei.seek(lage.stelle + 1024));
    datei.write(Beschaedigen::zufall(lage.groesse - 2048));
    datei.close();
    const reparatur::Spielbarkeit kaputt = reparatur::wieVielSpielt(ganz);
    ASSERT_TRUE(kaputt.beschaedigtAb);
    EXPECT_NEAR(*kaputt.beschaedigtAb, lage.zeit, 0.1);
}
