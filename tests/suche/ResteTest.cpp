// SPDX-License-Identifier: GPL-3.0-or-later
// Work folders an earlier search left behind: which one is offered, and taking it over.
#include "suche/Reste.h"

#include "SucheHilfe.h"

#include <QFileInfo>

using namespace SucheHilfe;

namespace {

// A work folder as a search ended long ago left it: `wort` in .fertig (none: only a dead driver's pid).
QString altesErgebnis(const QString& ziel, const QString& name, const QByteArray& wort, int clips) {
    const QString ordner = ziel + QStringLiteral("/") + name;
    if (wort.isEmpty())
        schreibe(ordner + QStringLiteral("/.treiber"), "999999999 1\n");
    else
        schreibe(ordner + QStringLiteral("/.fertig"), wort + '\n');
    schreibe(ordner + QStringLiteral("/.fortschritt"), "Pass 1 - Reading sector     500/2000, 3 files found\n");
    for (int i = 0; i < clips; ++i)
        schreibe(ordner + QStringLiteral("/ablage/fund.1/f%1.mov").arg(i), "x");
    return ordner;
}

} // namespace

TEST(Reste, bietetDenNeuestenEndetenOrdnerMitFundenAn) {
    Platz platz;
    altesErgebnis(platz.ziel, QStringLiteral(".kadrello-suche-20240510-080000-aaaaaa"), "normal", 2);
    const QString neuer = altesErgebnis(platz.ziel, QStringLiteral(".kadrello-suche-20240512-093000-bbbbbb"), "", 3);
    altesErgebnis(platz.ziel, QStringLiteral(".kadrello-suche-20240514-100000-leer00"), "normal", 0);

    const auto reste = Reste::finde(platz.ziel);

    ASSERT_TRUE(reste);
    EXPECT_EQ(reste->ordner, neuer);
    EXPECT_EQ(reste->text(), QStringLiteral("Hier liegen 3 Clips aus einer früheren Suche vom 12.05.2024, 09:30."));
}

// A search that still runs, in this window or another, is never offered: its driver lives or a search holds it.
TEST(Reste, bietetKeineLaufendeOderGehalteneSucheAn) {
    Platz platz;
    Suche laufend(platz.umgebung());
    laufend.starte(platz.bild(), platz.ziel);
    ASSERT_TRUE(warteBis([&] { return QFile::exists(platz.arbeitsordner() + QStringLiteral("/.treiber")); }));
    schreibe(platz.ablage() + QStringLiteral("/fund.1/f1.mov"), "x");
    EXPECT_FALSE(Reste::finde(platz.ziel)) << "its driver still runs";

    ASSERT_TRUE(Platz::beende(laufend, "normal"));
    EXPECT_FALSE(Reste::finde(platz.ziel)) << "its window still shows the result";
}

TEST(SucheReste, uebernimmOeffnetDasErgebnis_undVerwerfenEntferntNurDiesenOrdner) {
    Platz platz;
    const QString alt = altesErgebnis(platz.ziel, QStringLiteral(".kadrello-suche-20240510-080000-aaaaaa"), "", 2);
    const QString anderer = altesErgebnis(platz.ziel, QStringLiteral(".kadrello-suche-20240509-080000-cccccc"), "", 1);
    Suche suche(platz.umgebung());

    suche.uebernimm(alt);

    EXPECT_EQ(suche.zustand(), Suche::Zustand::abgebrochen());
    EXPECT_EQ(suche.ordner(), alt);
    EXPECT_EQ(suche.fortschritt().gelesen, 500);
    ASSERT_EQ(suche.funde().size(), 2);
    EXPECT_TRUE(suche.funde().first()->ausgewertet());
    EXPECT_FALSE(Reste::finde(platz.ziel).has_value() && Reste::finde(platz.ziel)->ordner == alt)
        << "a taken-over folder is held";

    suche.zuruecksetzen();
    EXPECT_FALSE(QFileInfo::exists(alt));
    EXPECT_TRUE(QFileInfo::exists(anderer));
}

// "a/link/../b" is the b beside the link's target, as the kernel resolves it: the search and its save land there.
TEST(SucheStart, einZielMitLinkUndPunktPunkt_giltWieDerKernSieAufloest) {
    Platz platz;
    const QString echt = platz.tmp.filePath(QStringLiteral("echt"));
    QDir().mkpath(echt + QStringLiteral("/innen"));
    QDir().mkpath(echt + QStringLiteral("/b"));
    QDir().mkpath(platz.tmp.filePath(QStringLiteral("a")));
    ASSERT_TRUE(QFile::link(echt + QStringLiteral("/innen"), platz.tmp.filePath(QStringLiteral("a/link"))));
    Suche suche(platz.umgebung());

    suche.starte(platz.bild(), platz.tmp.filePath(QStringLiteral("a/link/../b")));

    ASSERT_TRUE(suche.ordner());
    EXPECT_TRUE(suche.ordner()->startsWith(QFileInfo(echt).canonicalFilePath() + QStringLiteral("/b/.kadrello-suche-")))
        << suche.ordner()->toStdString();
    EXPECT_FALSE(QFileInfo::exists(platz.tmp.filePath(QStringLiteral("a/b"))));
    ASSERT_TRUE(Platz::beende(suche, "normal"));
    const auto gespeichert = suche.speichere();
    ASSERT_TRUE(gespeichert);
    EXPECT_TRUE(gespeichert.wert().startsWith(QFileInfo(echt).canonicalFilePath() + QStringLiteral("/b/")));
}
