// SPDX-License-Identifier: GPL-3.0-or-later
// How much of a playable clip really decodes.
#include "reparatur/Schaden.h"

#include "Beschaedigen.h"

#include <QFile>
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
