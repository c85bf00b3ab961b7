// SPDX-License-Identifier: GPL-3.0-or-later
// The driver with the real PhotoRec copies the image's bytes behind an interrupted recording.

#include "TreiberHilfe.h"
#include "support/Stummel.h"

#include <QCryptographicHash>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace TreiberHilfe;
using namespace std::chrono_literals;

namespace {

// The raw files of a work folder, by name.
QStringList rohdateien(const QString& arbeit) {
    // The names begin with a dot, so they need the Hidden filter; System adds FIFOs, which the
    // second test plants under such names.
    return QDir(arbeit + QStringLiteral("/ablage/fund.1"))
        .entryList({QStringLiteral(".*.roh")}, QDir::AllEntries | QDir::Hidden | QDir::System);
}

QByteArray inhalt(const QString& pfad) {
    QFile datei(pfad);
    return datei.open(QIODevice::ReadOnly) ? datei.readAll() : QByteArray();
}

// Reads the file through the hash piece by piece instead of loading the image whole. Empty when it
// can't be read.
QByteArray pruefsumme(const QString& pfad) {
    QFile datei(pfad);
    QCryptographicHash summe(QCryptographicHash::Sha256);
    return datei.open(QIODevice::ReadOnly) && summe.addData(&datei) ? summe.result() : QByteArray();
}

} // namespace

TEST(RohkopieTreiber, kopiertDieBilderHinterDemStummel_bisZumNaechstenFund) {
    QTemporaryDir tmp;
    const QString abbild = tmp.filePath(QStringLiteral("karte.img"));
    Stummel::Karte karte;
    ASSERT_EQ(Stummel::baueKarte(tmp.path(), abbild, 64LL << 20, 1, karte), QString());
    // Taken from the image itself before the driver runs; empty would mean the recording was not
    // found there, and the comparison below would have nothing to compare.
    const QByteArray erwartet = Stummel::hinterDemErsten(abbild, karte);
    ASSERT_FALSE(erwartet.isEmpty());
    const QByteArray vorher = pruefsumme(abbild);
    const QString arbeit = tmp.filePath(QStringLiteral("arbeit"));
    QDir().mkdir(arbeit);

    ASSERT_EQ(laufe({QStringLiteral("/usr/bin/photorec"), abbild, arbeit}), 0);

    EXPECT_EQ(lies(arbeit + QStringLiteral("/.fertig")), QStringLiteral("normal\n"));
    const QStringList gefunden = funde(arbeit);
    // The interrupted recording's stub and the healthy clip, in the order they lie on the card.
    ASSERT_EQ(gefunden.size(), 2) << gefunden.join(QLatin1Char(' ')).toStdString();
    // 32 bytes of `ftyp` and 8 of `free`; the `mdat` with size 0 ends it.
    EXPECT_EQ(QFileInfo(arbeit + QStringLiteral("/ablage/fund.1/") + gefunden[0]).size(), 40) << "PhotoRec's stub";
    // Exactly one raw file, named after the stub with a dot in front and ".roh" behind: the
    // healthy clip gets none.
    ASSERT_EQ(rohdateien(arbeit), QStringList{QLatin1Char('.') + gefunden[0] + QStringLiteral(".roh")});
    const QByteArray roh = inhalt(arbeit + QStringLiteral("/ablage/fund.1/.") + gefunden[0] + QStringLiteral(".roh"));
    EXPECT_EQ(roh.size(), erwartet.size());
    // Compared inside EXPECT_TRUE, so that a mismatch doesn't print both byte arrays; the sizes
    // above are compared on their own to give readable numbers.
    EXPECT_TRUE(roh == erwartet) << "the image's bytes up to the next find";
    EXPECT_TRUE(roh.startsWith(karte.stummel[0]));
    // The frames are the recording's tail, so the difference of the sizes is where they start: 48
    // for a 40-byte stub plus the 8-byte `mdat` header.
    EXPECT_TRUE(roh.mid(karte.stummel[0].size() - karte.bilder[0].size(), karte.bilder[0].size()) == karte.bilder[0]);
    EXPECT_EQ(pruefsumme(abbild), vorher) << "the image is only read";
}

// A link or a FIFO that appears under a raw file's name while PhotoRec runs is neither followed nor waited on.
TEST(RohkopieTreiber, gelegteLinksUndFifos_werdenNichtGeoeffnet) {
    QTemporaryDir tmp;
    const QString abbild = tmp.filePath(QStringLiteral("karte.img"));
    Stummel::Karte karte;
    // 1 GiB, read through by PhotoRec in about a second after the finds near its start.
    ASSERT_EQ(Stummel::baueKarte(tmp.path(), abbild, 1LL << 30, 2, karte), QString());
    const QString arbeit = tmp.filePath(QStringLiteral("arbeit"));
    QDir().mkdir(arbeit);
    const QString ziel = tmp.filePath(QStringLiteral("ziel"));
    // An empty file as the link's target: any byte written through the link would show in its
    // size.
    QFile(ziel).open(QIODevice::WriteOnly);

    // Started without waiting, since the link and the FIFO must be planted while the search runs.
    auto prozess = starte({QStringLiteral("/usr/bin/photorec"), abbild, arbeit});
    const QString ordner = arbeit + QStringLiteral("/ablage/fund.1/");
    QStringList stummel;
    ASSERT_TRUE(warteAuf(
        [&] {
            // The names carry zero-padded sector numbers, so sorting by name gives card order, and
            // the first two are the interrupted recordings; the healthy clip lies behind them.
            stummel = QDir(ordner).entryList({QStringLiteral("f*.mp4")}, QDir::Files, QDir::Name);
            return stummel.size() >= 2;
        },
        30s));
    // Once the end marker exists, the planted names could no longer get in the driver's way and
    // the test would prove nothing.
    ASSERT_FALSE(QFileInfo::exists(arbeit + QStringLiteral("/.fertig"))) << "planted too late";
    const QString link = ordner + QLatin1Char('.') + stummel[0] + QStringLiteral(".roh");
    const QString fifo = ordner + QLatin1Char('.') + stummel[1] + QStringLiteral(".roh");
    ASSERT_TRUE(QFile::link(ziel, link));
    // Nobody reads from this FIFO, so a plain open for writing would block; the driver would then
    // miss the 60 s limit below.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);

    ASSERT_TRUE(prozess->waitForFinished(60'000));
    EXPECT_EQ(lies(arbeit + QStringLiteral("/.fertig")), QStringLiteral("normal\n"));
    EXPECT_EQ(QFileInfo(ziel).size(), 0);
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    struct stat info {};
    // lstat() looks at the entry itself: it must still be the FIFO, not a regular file put in its
    // place.
    EXPECT_TRUE(::lstat(QFile::encodeName(fifo).constData(), &info) == 0 && S_ISFIFO(info.st_mode));
    // Just the two planted entries: no raw file was added under another name.
    EXPECT_EQ(rohdateien(arbeit).size(), 2);
}
