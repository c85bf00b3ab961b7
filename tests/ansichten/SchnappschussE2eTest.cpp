// SPDX-License-Identifier: GPL-3.0-or-later
// The window run as a process by the test presets: it starts on a card image, writes its snapshot and ends.
#include "support/Karte.h"
#include "support/Medien.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QImage>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

namespace {

// Runs the real program once, without a display, and checks what it leaves behind. The test makes
// a clip, packs it into a card image and steers the program through environment variables alone,
// so the search starts without a click. It then waits for the process to end, reads the snapshot
// back and ends the search that is still running through marker files in its work folder. The
// helper polls every 50 ms until a file exists and gives up once the time is over.
bool warteAufDatei(const QString& pfad, int ms) {
    QDeadlineTimer frist(ms);
    while (!QFile::exists(pfad)) {
        if (frist.hasExpired())
            return false;
        QThread::msleep(50);
    }
    return true;
}

TEST(Schnappschuss, fensterStartetDieSucheUndSchreibtSeinBild) {
    // Holds the clip, the image, the target and the snapshot, and deletes them all when the test
    // ends.
    QTemporaryDir ordner;
    const QString clip = ordner.filePath(QStringLiteral("MVI_0001.MP4"));
    ASSERT_EQ(Medien::erzeuge(clip, {}), QString());
    const QString abbild = ordner.filePath(QStringLiteral("karte.img"));
    ASSERT_EQ(Karte::baue(abbild, 256LL << 20, {{QStringLiteral("DCIM/100CANON/MVI_0001.MP4"), clip}},
                          {QStringLiteral("DCIM/100CANON/MVI_0001.MP4")}),
              QString());
    const QString ziel = ordner.filePath(QStringLiteral("ziel"));
    ASSERT_TRUE(QDir().mkpath(ziel));
    const QString bild = ordner.filePath(QStringLiteral("fenster.png"));

    QProcess kadrello;
    // The environment set below replaces the inherited one completely, so it starts as a copy and
    // keeps entries such as PATH.
    QProcessEnvironment umgebung = QProcessEnvironment::systemEnvironment();
    umgebung.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    umgebung.insert(QStringLiteral("KADRELLO_TESTABBILD"), abbild);
    umgebung.insert(QStringLiteral("KADRELLO_ZIEL"), ziel);
    umgebung.insert(QStringLiteral("KADRELLO_AUTOSTART"), QStringLiteral("1"));
    umgebung.insert(QStringLiteral("KADRELLO_BILD"), bild);
    umgebung.insert(QStringLiteral("KADRELLO_BILD_NACH"), QStringLiteral("1.5"));
    kadrello.setProcessEnvironment(umgebung);
    kadrello.setProcessChannelMode(QProcess::ForwardedChannels);
    kadrello.start(QStringLiteral(KADRELLO_BINARY), {});
    // Also false if the program could not be started at all.
    ASSERT_TRUE(kadrello.waitForFinished(60'000));
    EXPECT_EQ(kadrello.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(kadrello.exitCode(), 0);

    const QImage png(bild);
    ASSERT_FALSE(png.isNull()) << "no snapshot at " << bild.toStdString();
    EXPECT_GE(png.width(), 780);
    EXPECT_GE(png.height(), 580);
    // Samples every third pixel in both directions; an evenly filled picture would yield a single
    // colour.
    QSet<QRgb> farben;
    for (int y = 0; y < png.height(); y += 3)
        for (int x = 0; x < png.width(); x += 3)
            farben.insert(png.pixel(x, y));
    EXPECT_GT(farben.size(), 8) << "the snapshot is blank";

    // The exit leaves the search running on purpose; the test ends it as a user would.
    const QStringList arbeit = QDir(ziel).entryList({QStringLiteral(".kadrello-suche-*")}, QDir::Dirs | QDir::Hidden);
    ASSERT_EQ(arbeit.size(), 1) << "the search was started";
    const QString arbeitsordner = QDir(ziel).filePath(arbeit.first());
    // An empty file is enough: its presence is the request to stop.
    QFile stopp(arbeitsordner + QStringLiteral("/.stopp"));
    ASSERT_TRUE(stopp.open(QIODevice::WriteOnly));
    stopp.close();
    // Waiting here also keeps the temporary folder from being deleted under a search that is still
    // writing to it.
    EXPECT_TRUE(warteAufDatei(arbeitsordner + QStringLiteral("/.fertig"), 60'000));
}

} // namespace
