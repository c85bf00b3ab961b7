// SPDX-License-Identifier: GPL-3.0-or-later
// The card's driver copies the card's bytes behind an interrupted recording with the user's rights: only the
// card read, through the door's descriptor, only a new file beside the find written, and that file the user's.
#include "WurzelHilfe.h"
#include "support/Stummel.h"
#include "support/Warten.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace WurzelHilfe;

namespace {

class RohkopieKarte : public ::testing::Test {
protected:
    // A card with `anzahl` interrupted recordings and a healthy clip behind them.
    void baue(qint64 groesse, int anzahl) {
        if (::geteuid() != 0)
            GTEST_SKIP() << "the card helper runs as root";
        platz = std::make_unique<Schauplatz>(groesse, [&](const QString& ordner, const QString& abbild) {
            return Stummel::baueKarte(ordner, abbild, groesse, anzahl, karte);
        });
        if (!platz->grund.isEmpty())
            GTEST_SKIP() << platz->grund.toStdString();
    }
    QString fundOrdner() const { return platz->arbeit + QStringLiteral("/ablage/fund.1/"); }
    QStringList stummel() const {
        QStringList namen = QDir(fundOrdner()).entryList({QStringLiteral("f*.mp4")}, QDir::Files, QDir::Name);
        namen.removeIf([&](const QString& name) { return QFileInfo(fundOrdner() + name).size() > 100; });
        return namen;
    }

    Stummel::Karte karte;
    std::unique_ptr<Schauplatz> platz;
};

} // namespace

TEST_F(RohkopieKarte, kopiertDieBilderHinterDemStummel_alsNutzer) {
    baue(64LL << 20, 1);
    const QByteArray erwartet = Stummel::hinterDemErsten(platz->abbild, karte);
    ASSERT_FALSE(erwartet.isEmpty());

    const Antwort antwort = helfer({platz->geraet(), platz->arbeit});
    ASSERT_EQ(antwort.status, 0) << antwort.ausgabe.toStdString();
    EXPECT_EQ(platz->fertig(), QStringLiteral("normal"));

    ASSERT_EQ(stummel().size(), 1);
    const QStringList roh = QDir(fundOrdner()).entryList({QStringLiteral(".*.roh")}, QDir::Files | QDir::Hidden);
    ASSERT_EQ(roh, QStringList{QLatin1Char('.') + stummel()[0] + QStringLiteral(".roh")});
    QFile datei(fundOrdner() + roh[0]);
    ASSERT_TRUE(datei.open(QIODevice::ReadOnly));
    const QByteArray inhalt = datei.readAll();
    EXPECT_EQ(inhalt.size(), erwartet.size());
    EXPECT_TRUE(inhalt == erwartet) << "the card's bytes up to the next find";
    EXPECT_TRUE(inhalt.startsWith(karte.stummel[0]));
    platz->pruefeUnversehrt(); // the card unchanged, the raw file the user's
}

// The user's processes may put anything under a raw file's name while PhotoRec runs: a link to root's files or
// a FIFO is neither followed nor waited on.
TEST_F(RohkopieKarte, gelegteLinksUndFifos_werdenNichtGeoeffnet) {
    // 1 GiB: PhotoRec reads on for about a second after the finds near its start.
    baue(1LL << 30, 2);
    const Antwort antwort = helfer({platz->geraet(), platz->arbeit}); // returns once the driver runs on its own
    ASSERT_EQ(antwort.status, 0) << antwort.ausgabe.toStdString();
    QStringList namen;
    ASSERT_TRUE(warteBis(
        [&] {
            namen = stummel();
            return namen.size() >= 2;
        },
        30'000));
    const QString link = fundOrdner() + QLatin1Char('.') + namen[0] + QStringLiteral(".roh");
    const QString fifo = fundOrdner() + QLatin1Char('.') + namen[1] + QStringLiteral(".roh");
    ASSERT_EQ(alsNutzer(QStringLiteral("ln -s \"$1\" \"$2\" && mkfifo \"$3\" && echo gelegt"),
                        {platz->kanarien + QStringLiteral("/geheim"), link, fifo}),
              QStringLiteral("gelegt"))
        << "planted too late";

    EXPECT_EQ(platz->fertig(), QStringLiteral("normal"));
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    struct stat info {};
    EXPECT_TRUE(::lstat(QFile::encodeName(fifo).constData(), &info) == 0 && S_ISFIFO(info.st_mode));
    platz->pruefeUnversehrt(); // root's secret unchanged, the card too
}
