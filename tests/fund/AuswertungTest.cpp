// SPDX-License-Identifier: GPL-3.0-or-later
// The reading of a media file without a Fund around it: dates and the deadline.
#include "fund/Medienleser.h"
#include "support/Medien.h"

#include <QImage>
#include <QTemporaryDir>

#include <chrono>
#include <cstdlib>
#include <gtest/gtest.h>

TEST(Medienleser, leseDatum_liestIso8601AlsUtc) {
    const QDateTime utc(QDate(2024, 5, 11), QTime(9, 41, 27), Qt::UTC);
    const struct {
        const char* text;
        std::optional<QDateTime> erwartet;
    } faelle[] = {
        {"2024-05-11T09:41:27Z", utc},
        {"2024-05-11T09:41:27.000000Z", utc}, // how FFmpeg writes it
        {"2024-05-11T09:41:27", utc},         // no offset: still UTC, not local time
        {"2024-05-11T11:41:27+02:00", utc},
        {"2024-05-11T09:41:27.250Z", utc.addMSecs(250)},
        {"", std::nullopt},
        {"gestern", std::nullopt},
        {"2024-13-45T99:00:00Z", std::nullopt},
    };
    for (const auto& fall : faelle) {
        const auto datum = Medienleser::leseDatum(QString::fromUtf8(fall.text));
        EXPECT_EQ(datum, fall.erwartet) << fall.text;
        if (datum) {
            EXPECT_EQ(datum->timeSpec(), Qt::UTC) << fall.text;
        }
    }
}

TEST(Medienleser, frist_brichtDasLesenAb) {
    QTemporaryDir ordner;
    const QString pfad = ordner.filePath(QStringLiteral("clip.mp4"));
    ASSERT_EQ(Medien::erzeuge(pfad, {}), QString());
    ASSERT_TRUE(Medienleser::lies(pfad).lesbar()); // the file itself is fine

    const Medienauswertung abgebrochen = Medienleser::lies(pfad, std::chrono::milliseconds(0));
    EXPECT_FALSE(abgebrochen.dauer);
    EXPECT_FALSE(abgebrochen.lesbar());
}

namespace {

// Mean difference per channel (0 to 255) of two images of the same size.
double abstand(const QImage& a, const QImage& b) {
    const QImage x = a.convertToFormat(QImage::Format_RGB888);
    const QImage y = b.convertToFormat(QImage::Format_RGB888);
    if (x.size() != y.size() || x.isNull())
        return 255;
    double summe = 0;
    for (int zeile = 0; zeile < x.height(); ++zeile)
        for (int i = 0; i < 3 * x.width(); ++i)
            summe += std::abs(int(x.constScanLine(zeile)[i]) - int(y.constScanLine(zeile)[i]));
    return summe / (3.0 * x.width() * x.height());
}

// Frame `nummer` the slow way: ffmpeg decodes every frame from the start and keeps that one.
QImage bildNummer(const QString& clip, int nummer, const QString& ziel) {
    const QString fehler =
        Medien::fuehreAus(QStringLiteral("ffmpeg"),
                          {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-i"),
                           clip, QStringLiteral("-vf"), QStringLiteral("select=eq(n\\,%1)").arg(nummer),
                           QStringLiteral("-frames:v"), QStringLiteral("1"), ziel});
    return fehler.isEmpty() ? QImage(ziel) : QImage();
}

} // namespace

TEST(Medienleser, vorschau_istDasBildAmZiel) {
    QTemporaryDir ordner;
    // The whole picture changes its hue from frame to frame, so a neighbour is easily told apart.
    const QString quelle = QStringLiteral("testsrc2=size=320x180:rate=25,hue=H=t*2*PI");
    const struct {
        const char* name;
        const char* datei;
        const char* zusatz;
        const char* codec;
    } faelle[] = {
        {"B-Bilder, ein Schluesselbild", "b.mp4", "-preset veryfast -g 1000 -bf 3 -sc_threshold 0", "libx264"},
        {"nur P-Bilder, ein Schluesselbild", "p.mp4", "-g 1000", "libx264"},
    };
    for (const auto& fall : faelle) {
        const QString clip = ordner.filePath(QString::fromUtf8(fall.datei));
        Medien::Clip c;
        c.sekunden = 3, c.ton = false, c.quelle = quelle;
        c.zusatz = QString::fromUtf8(fall.zusatz), c.videoCodec = QString::fromUtf8(fall.codec);
        ASSERT_EQ(Medien::erzeuge(clip, c), QString()) << fall.name;

        const Medienauswertung auswertung = Medienleser::lies(clip);
        ASSERT_TRUE(auswertung.lesbar()) << fall.name;
        const QImage vorschau = QImage::fromData(auswertung.bild, "JPG");
        // The thumbnail shows the frame at one second: number 25 at 25 frames a second.
        const QImage ziel = bildNummer(clip, 25, ordner.filePath(QStringLiteral("ziel.png")));
        const QImage davor = bildNummer(clip, 24, ordner.filePath(QStringLiteral("davor.png")));
        ASSERT_FALSE(ziel.isNull()) << fall.name;
        // What is left is JPEG's loss and another conversion from YUV; the frame before is far off.
        EXPECT_LT(abstand(vorschau, ziel), 6.0) << fall.name;
        EXPECT_GT(abstand(vorschau, davor), 2 * abstand(vorschau, ziel)) << fall.name;
    }
}
