// SPDX-License-Identifier: GPL-3.0-or-later
#include "suche/Fortschritt.h"

#include "suche/Treiber.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

struct Fall {
    const char* name;
    const char* text;
    // nullopt means that no complete status line was found in the text.
    std::optional<Fortschritt> erwartet;
};

// Takes the numbers in the order in which they stand in the log: "Pass 1 - Reading sector 5/9, 2
// files found" is f(1, 5, 9, 2). The remaining time follows in seconds.
Fortschritt f(qint64 d, qint64 g, qint64 s, qint64 n, std::optional<qint64> rest = std::nullopt) {
    return {d, g, s, n, rest};
}

class FortschrittAus : public ::testing::TestWithParam<Fall> {};

} // namespace

TEST_P(FortschrittAus, liestDieLetzteStatuszeile) {
    EXPECT_EQ(Fortschritt::aus(QString::fromUtf8(GetParam().text)), GetParam().erwartet);
}

INSTANTIATE_TEST_SUITE_P(
    Faelle, FortschrittAus,
    ::testing::Values(
        Fall{"einzahlUndVieleBlanks", "Pass 1 - Reading sector       1000/2000, 1 file found\n", f(1, 1000, 2000, 1)},
        Fall{"nurDieLetzteZaehlt",
             "Pass 0 - Reading sector 10/2000, 0 files found\nPass 1 - Reading sector 20/2000, 7 files found\n",
             f(1, 20, 2000, 7)},
        Fall{"schaetzungDanach",
             "Pass 1 - Reading sector 5/9, 2 files found\nElapsed time 0h00m01s - Estimated time to completion "
             "1h02m03\n",
             f(1, 5, 9, 2, 3723)},
        Fall{"schaetzungNurDavor",
             "Elapsed time 0h00m01s - Estimated time to completion 1h02m03\nPass 1 - Reading sector 5/9, 2 files "
             "found\n",
             f(1, 5, 9, 2)},
        Fall{"angeschnitteneZeileAmAnfang",
             "ng sector 99/100, 4 files found\nPass 2 - Reading sector 3/100, 1 file found\nPass 2 - Read",
             f(2, 3, 100, 1)},
        Fall{"nurAngeschnittenesAmEnde", "Pass 1 - Reading sector 12/1", std::nullopt},
        Fall{"zuGrosseZahlWirdNull", "Pass 1 - Reading sector 99999999999999999999/2000, 1 file found",
             f(1, 0, 2000, 1)},
        Fall{"zuGrosseSchaetzungFehlt",
             "Pass 1 - Reading sector 1/2, 0 files found Estimated time to completion 9223372036854775807h00m00",
             f(1, 1, 2, 0)},
        Fall{"leer", "", std::nullopt}, Fall{"ohneStatus", "PhotoRec 7.1, Data Recovery Utility\n", std::nullopt}),
    [](const auto& fall) { return std::string(fall.param.name); });

TEST(FortschrittEnde, liestNurDasEndeDerDatei_undErsetztEinAngeschnittenesZeichen) {
    QTemporaryDir tmp;
    const QString pfad = tmp.filePath(QStringLiteral("log"));
    EXPECT_FALSE(Fortschritt::ende(pfad, 16384)) << "missing";
    QFile datei(pfad);
    ASSERT_TRUE(datei.open(QIODevice::WriteOnly));
    datei.flush();
    EXPECT_FALSE(Fortschritt::ende(pfad, 16384)) << "empty";

    datei.write(QByteArray(20000, 'x') + "Ü" + "ende"); // "Ü" is two bytes; keep only its second
    // ende() opens the file by its path, so bytes still in this object's buffer would be invisible
    // to it.
    datei.flush();
    const auto ende = Fortschritt::ende(pfad, 5);
    ASSERT_TRUE(ende);
    EXPECT_EQ(*ende, QStringLiteral("\uFFFDende"));
    // The limit counts bytes, size() counts characters. Of the 16384 bytes, 6 belong to "Ü" and
    // "ende", leaving 16378 times x, then one character for "Ü" and four for "ende": 16383.
    EXPECT_EQ(Fortschritt::ende(pfad, 16384)->size(), 16384 - 6 + 1 + 4);
    EXPECT_EQ(Fortschritt::ende(pfad, 1 << 20)->size(), 20000 + 1 + 4) << "a short file is read whole";
}

// Whatever lies in the work folder under a status file's name, a look never waits on it and takes nothing
// but a regular file: a FIFO would block a plain open for ever, a link could point anywhere.
TEST(StatusDateien, einFifoOderEinLink_haeltDieSucheNichtAuf) {
    QTemporaryDir ordner;
    const QString o = ordner.path();
    QFile ziel(o + QStringLiteral("/anderswo"));
    ASSERT_TRUE(ziel.open(QIODevice::WriteOnly));
    // Holds a valid end word and a valid status line. If a link to it were followed, the calls
    // below would have something to return, so their nullopt shows that it was not.
    ziel.write("normal\nPass 1 - Reading sector     100/200, 0 files found\n");
    ziel.close();
    // No one ever writes to these FIFOs, so a plain blocking open for reading would hang the test
    // here instead of failing it.
    ASSERT_EQ(::mkfifo(QFile::encodeName(o + QStringLiteral("/.fertig")).constData(), 0600), 0);
    ASSERT_EQ(::mkfifo(QFile::encodeName(o + QStringLiteral("/.treiber")).constData(), 0600), 0);
    ASSERT_TRUE(QFile::link(o + QStringLiteral("/anderswo"), o + QStringLiteral("/.fortschritt")));

    EXPECT_EQ(Treiber::ende(o), std::nullopt);
    EXPECT_EQ(Treiber::leben(o), Treiber::Leben::Unbekannt);
    EXPECT_EQ(Fortschritt::ende(o + QStringLiteral("/.fortschritt"), 16384), std::nullopt);
    // The name has to be free before the link can take it. Now the same status file is tried as a
    // link after having been a FIFO.
    QFile::remove(o + QStringLiteral("/.fertig"));
    ASSERT_TRUE(QFile::link(o + QStringLiteral("/anderswo"), o + QStringLiteral("/.fertig")));
    EXPECT_EQ(Treiber::ende(o), std::nullopt);
}

// The driver's notes about unreadable places, the copy and its image are taken only whole and well-formed:
// the image's name must stay inside the chosen folder.
TEST(StatusDateien, notizenDerKopieWerdenNurWohlgeformtGenommen) {
    QTemporaryDir ordner;
    const QString o = ordner.path();
    const auto schreibe = [&](const char* name, const QByteArray& inhalt) {
        QFile datei(o + QLatin1Char('/') + QLatin1String(name));
        ASSERT_TRUE(datei.open(QIODevice::WriteOnly | QIODevice::Truncate));
        datei.write(inhalt);
    };
    const struct {
        const char* inhalt;
        std::optional<QString> name;
    } abbilder[] = {
        {"Kadrello-Abbild sdb.img\n", QStringLiteral("Kadrello-Abbild sdb.img")},
        {"../anderswo.img\n", std::nullopt},
        {".versteckt.img\n", std::nullopt},
        {"Kadrello-Abbild sdb.map\n", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& fall : abbilder) {
        SCOPED_TRACE(fall.inhalt);
        schreibe(".abbild", fall.inhalt);
        EXPECT_EQ(Treiber::abbild(o), fall.name);
    }
    const struct {
        const char* inhalt;
        std::optional<Treiber::Sicherung> sicherung;
    } staende[] = {
        {"1000 400 100 2 50 12\n", Treiber::Sicherung{1000, 400, 100, 2, 50, 12}},
        {"1000 0 0 0 0 -1\n", Treiber::Sicherung{1000, 0, 0, 0, 0, std::nullopt}},
        {"1000 400 100 2 50\n", std::nullopt},
        {"1000 -4 100 2 50 12\n", std::nullopt},
        {"0 0 0 0 0 0\n", std::nullopt},
        {"viel 400 100 2 50 12\n", std::nullopt},
    };
    for (const auto& fall : staende) {
        SCOPED_TRACE(fall.inhalt);
        schreibe(".sicherung", fall.inhalt);
        EXPECT_EQ(Treiber::sicherung(o), fall.sicherung);
    }
    schreibe(".lesefehler", "3 1536\n");
    EXPECT_EQ(Treiber::lesefehler(o), (Treiber::Lesefehler{3, 1536}));
    schreibe(".lesefehler", "0 0\n");
    EXPECT_EQ(Treiber::lesefehler(o), std::nullopt);
}
