// SPDX-License-Identifier: GPL-3.0-or-later
// PhotoRec's log read as it grows, and the unreadable places counted from the reads it reports as failed.
#include "treiber/Lesefehler.h"

#include "treiber/Logbuch.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

Logbuch aus(const QByteArray& text) {
    Logbuch logbuch;
    for (const QByteArray& zeile : text.split('\n'))
        logbuch.nimm(zeile);
    return logbuch;
}

} // namespace

// The log as PhotoRec 7.1 writes it: failed reads of an image and of a card, saved finds, a cut one.
TEST(Logbuch, liestFehlreadsFundeUndAbgeschnittene) {
    const Logbuch logbuch = aus("file_pread(3,897,buffer,40427(2/131/45)) read err: Partial read\n"
                                "file_pread(3,1,buffer,40960(2/140/11)) read err: Input/output error\n"
                                "file_pread(3,1,buffer,40960(2/140/11)) read err: Input/output error\n"
                                "disk_pread_aux(4,128,buffer,70000(4/91/10)) read err: Input/output error\n"
                                "fund.1/f0020480.mp4\t 20480-21783\n"
                                "fund.2/f0090000_ftyp.mov\t 90000-90999\n"
                                "Cannot write to file fund.2/f0090000_ftyp.mov: File too large\n"
                                "Cannot write to file fund.2/f0090000_ftyp.mov: File too large\n"
                                "Cannot write to file ../../etc/x: File too large\n"
                                "Cannot write to file fund.3/f0095000.mp4: No space left on device\n"
                                "file_pread(3,0,buffer,5(0/0/6)) read err: Input/output error\n");
    const std::set<Logbuch::Fehlread> erwartet{{40427, 897, true}, {40960, 1, false}, {70000, 128, false}};
    EXPECT_EQ(logbuch.fehlreads(), erwartet);
    EXPECT_EQ(logbuch.zuGrosseDateien(), QStringList{QStringLiteral("fund.2/f0090000_ftyp.mov")});
    EXPECT_EQ(logbuch.reichweite(), 95000);
    EXPECT_TRUE(logbuch.voll());
}

// Each look reads only what was appended, and a line is taken only once it is whole.
TEST(Logbuch, liestNurWasDazukam) {
    QTemporaryDir ablage;
    QFile log(ablage.filePath(QStringLiteral("photorec.log")));
    ASSERT_TRUE(log.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
    const int ordner = ::open(QFile::encodeName(ablage.path()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(ordner, 0);
    Logbuch logbuch(ordner);
    log.write("file_pread(3,8,buffer,100(0/1/2)) read err: Input/output error\nfile_pread(3,8,buffer,2");
    logbuch.lies();
    EXPECT_EQ(logbuch.fehlreads().size(), 1u);
    log.write("00(0/3/4)) read err: Input/output error\nNo space left on device\n");
    logbuch.lies();
    logbuch.lies();
    const std::set<Logbuch::Fehlread> erwartet{{100, 8, false}, {200, 8, false}};
    EXPECT_EQ(logbuch.fehlreads(), erwartet);
    EXPECT_TRUE(logbuch.voll());
    ::close(ordner);
}

// Failed reads merge into places; a short read counts only from where it stops now; nothing past the source.
TEST(Lesefehler, zaehltZusammenhaengendeStellen) {
    QTemporaryDir tmp;
    QFile quelle(tmp.filePath(QStringLiteral("quelle.img")));
    ASSERT_TRUE(quelle.open(QIODevice::WriteOnly));
    ASSERT_TRUE(quelle.resize(100 * 512)); // a source cut to 100 sectors since PhotoRec read it
    quelle.close();
    const int fd = ::open(QFile::encodeName(quelle.fileName()).constData(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    using F = Logbuch::Fehlread;
    const struct {
        const char* name;
        std::set<F> fehlreads;
        std::optional<qint64> sektoren;
        Lesefehler::Summe summe;
    } faelle[] = {
        {"keine", {}, 1000, {0, 0}},
        {"ueberlappendUndAngrenzend", {{10, 8, false}, {14, 8, false}, {22, 2, false}}, 1000, {1, 14 * 512}},
        {"getrennt", {{10, 1, false}, {12, 1, false}}, 1000, {2, 2 * 512}},
        {"derselbeZweimal", {{10, 4, false}, {10, 2, false}}, 1000, {1, 4 * 512}},
        // Read again: sectors 90 to 99 come back now, from 100 on the source has gone.
        {"kurzBisZumEnde", {{90, 20, true}}, 1000, {1, 10 * 512}},
        {"kurzDochJetztLesbar", {{40, 20, true}}, 1000, {0, 0}},
        {"nichtsUeberDieQuelle", {{990, 20, false}}, 1000, {1, 10 * 512}},
        {"ganzDahinter", {{1000, 20, false}}, 1000, {0, 0}},
    };
    for (const auto& fall : faelle) {
        SCOPED_TRACE(fall.name);
        EXPECT_EQ(Lesefehler::zaehle(fall.fehlreads, fd, fall.sektoren), fall.summe);
    }
    ::close(fd);
}
