// SPDX-License-Identifier: GPL-3.0-or-later
// Hostile input: whatever the carved file holds, the repair ends with nothing repaired, in time.
#include "Beschaedigen.h"
#include "reparatur/Reparatur.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

// Runs the repair on carved files that are random, cut short or stuffed with tiny units, and
// expects it to give up within its deadline. One good H.264 clip is made first and serves every
// case as the reference, so the carved bytes are the only thing that varies. Each case writes its
// bytes to disk, opens a fresh output and times the repair call. A case passes only when nothing
// counts as repaired and the clock stays below the limit.
QByteArray box(const char* typ, const QByteArray& inhalt) {
    QByteArray kopf(8, '\0');
    // The size field counts its own 8 header bytes: the 24 bytes of the `ftyp` content below give
    // 32.
    qToBigEndian<quint32>(static_cast<quint32>(inhalt.size() + 8), kopf.data());
    kopf.replace(4, 4, typ, 4);
    return kopf + inhalt;
}

// ftyp and an mdat header whose 64-bit size claims far more than the file holds.
QByteArray kopf() {
    QByteArray mdat(16, '\0');
    // In MP4 a 32-bit size of 1 means that the real size follows the type as 64 bits, hence a
    // header of 16 bytes.
    qToBigEndian<quint32>(1, mdat.data());
    mdat.replace(4, 4, "mdat", 4);
    qToBigEndian<quint64>(quint64{5} << 30, mdat.data() + 8);
    return box("ftyp", QByteArrayLiteral("isom\0\0\2\0isomiso2avc1mp41")) + mdat;
}

QByteArray wiederhole(const QByteArray& muster, qint64 bytes) {
    QByteArray ergebnis;
    // Only whole patterns are appended, so the result can overshoot: 64 MiB of the 12-byte picture
    // end 8 bytes past the mark. An empty pattern would loop forever.
    ergebnis.reserve(bytes + muster.size());
    while (ergebnis.size() < bytes)
        ergebnis += muster;
    return ergebnis;
}

TEST(Feindlich, endetMitNichtsRepariertInDerFrist) {
    QTemporaryDir ordner;
    const QString referenz = ordner.filePath(QStringLiteral("referenz.mp4"));
    ASSERT_EQ(
        Beschaedigen::erzeuge(referenz,
                              {"h264",
                               QString::fromLatin1("-c:v libx264 -preset ultrafast -g 12").split(QLatin1Char(' ')),
                               {QStringLiteral("-c:a"), QStringLiteral("aac")},
                               "mp4"},
                              1, 0),
        QString());
    // The reference's IDR slice header for picture parameter set 0: first_mb 0, slice type 7, pps 0.
    const QByteArray winzigesBild = QByteArray::fromHex("0000000865b8000000000000");
    const QByteArray winzigesSei = QByteArray::fromHex("000000010600000001090000000106");
    const struct {
        const char* name;
        QByteArray inhalt;
    } faelle[] = {
        {"Zufall", Beschaedigen::zufall(8 << 20)},
        {"Zufall hinter einem mdat-Kopf", kopf() + Beschaedigen::zufall(8 << 20)},
        {"Millionen winziger Bilder", kopf() + wiederhole(winzigesBild, 64 << 20)},
        {"Millionen winziger NAL-Einheiten ohne Bild", kopf() + wiederhole(winzigesSei, 64 << 20)},
        {"abgeschnittene NAL-Laenge",
         kopf() + QByteArray::fromHex("00001000") + QByteArray::fromHex("65b8") + Beschaedigen::zufall(100)},
        {"leer hinter dem Kopf", kopf()},
    };
    for (const auto& fall : faelle) {
        SCOPED_TRACE(fall.name);
        const QString kaputt = ordner.filePath(QStringLiteral("kaputt.mp4"));
        QFile datei(kaputt);
        ASSERT_TRUE(datei.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(datei.write(fall.inhalt), fall.inhalt.size());
        datei.close();
        const int fd = ::open(QFile::encodeName(ordner.filePath(QStringLiteral("aus.mp4"))).constData(),
                              O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        reparatur::Reparaturangaben auftrag;
        auftrag.kaputt = kaputt;
        auftrag.referenzen = {referenz};
        auftrag.ausgabe = fd;
        auftrag.frist = std::chrono::seconds(5);
        QElapsedTimer uhr;
        uhr.start();
        const reparatur::Reparaturergebnis ergebnis = reparatur::repariere(auftrag);
        ::close(fd);
        EXPECT_FALSE(ergebnis.repariert());
        EXPECT_LT(uhr.elapsed(), 6000);
    }
}

} // namespace
