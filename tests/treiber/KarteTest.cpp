// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/Karte.h"

#include "support/Medien.h"

#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Lists a folder of the image with mdir, which reads the FAT directly, so nothing has to be
// mounted. Only stdout is returned: when mdir fails, its message is missing from the result.
QString verzeichnis(const QString& abbild, const QString& ordner) {
    QProcess mdir;
    QProcessEnvironment umgebung = QProcessEnvironment::systemEnvironment();
    // Turns off mtools' sanity checks of the file system; the rest of the environment is kept,
    // PATH included.
    umgebung.insert(QStringLiteral("MTOOLS_SKIP_CHECK"), QStringLiteral("1"));
    mdir.setProcessEnvironment(umgebung);
    mdir.start(QStringLiteral("mdir"), {QStringLiteral("-b"), QStringLiteral("-i"), abbild, ordner});
    mdir.waitForFinished();
    return QString::fromUtf8(mdir.readAll());
}

} // namespace

TEST(Karte, baue_laesstNurDieNichtGeloeschtenDateienSichtbar) {
    QTemporaryDir ordner;
    const QString clip = ordner.filePath(QStringLiteral("clip.mp4"));
    ASSERT_EQ(Medien::erzeuge(clip, {}), QString());
    const QString abbild = ordner.filePath(QStringLiteral("karte.img"));

    // The same clip goes onto the card twice and only A is deleted, so the two names differ in
    // nothing but the deletion.
    ASSERT_EQ(Karte::baue(abbild, 128LL << 20,
                          {{QStringLiteral("DCIM/100TEST/A.MP4"), clip}, {QStringLiteral("DCIM/100TEST/B.MP4"), clip}},
                          {QStringLiteral("DCIM/100TEST/A.MP4")}, {.zufallAmEnde = 4 << 20}),
              QString());

    EXPECT_EQ(QFileInfo(abbild).size(), 128LL << 20);
    // `::` stands for the image given with `-i`.
    const QString liste = verzeichnis(abbild, QStringLiteral("::/DCIM/100TEST"));
    // Also proves that the listing worked; an empty one would satisfy the check for A alone.
    EXPECT_TRUE(liste.contains(QStringLiteral("B.MP4"))) << liste.toStdString();
    EXPECT_FALSE(liste.contains(QStringLiteral("A.MP4"))) << liste.toStdString();
}

TEST(Karte, baue_meldetFehler_stattEinHalbesAbbildStillZuLiefern) {
    QTemporaryDir ordner;
    const QString abbild = ordner.filePath(QStringLiteral("karte.img"));
    EXPECT_NE(Karte::baue(abbild, 1 << 20, {}), QString());
    EXPECT_NE(
        Karte::baue(abbild, 128LL << 20, {{QStringLiteral("A.MP4"), ordner.filePath(QStringLiteral("fehlt.mp4"))}}),
        QString());
    EXPECT_NE(Karte::baue(ordner.filePath(QStringLiteral("kein/ordner/karte.img")), 128LL << 20, {}), QString());
}
