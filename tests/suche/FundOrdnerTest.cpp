// SPDX-License-Identifier: GPL-3.0-or-later
// The fund folders' listing kept from look to look: what it reads again, and that nothing added in the same
// clock tick as a reading is lost.
#include "suche/FundOrdner.h"

#include "SucheHilfe.h"

#include <fcntl.h>
#include <sys/stat.h>

using namespace SucheHilfe;

namespace {

timespec aenderungszeit(const QString& ordner) {
    struct stat info {};
    ::stat(QFile::encodeName(ordner).constData(), &info);
    return info.st_mtim;
}

// Sets a folder's modification time, as if every change to it had happened at `zeit`.
void setzeZeit(const QString& ordner, timespec zeit) {
    const timespec zeiten[2] = {zeit, zeit};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(ordner).constData(), zeiten, 0), 0);
}

timespec vorEinerStunde() {
    timespec jetzt{};
    ::clock_gettime(CLOCK_REALTIME, &jetzt);
    jetzt.tv_sec -= 3600;
    return jetzt;
}

QStringList namen(const QList<FundOrdner::Datei>& dateien) {
    QStringList liste;
    for (const auto& datei : dateien)
        liste << datei.pfad.section(QLatin1Char('/'), -2);
    return liste;
}

QStringList sortiert(const QSet<QString>& pfade) {
    QStringList liste;
    for (const auto& pfad : pfade)
        liste << pfad.section(QLatin1Char('/'), -2);
    liste.sort();
    return liste;
}

} // namespace

TEST(FundOrdnerBestand, liestGeaenderteOrdnerNeu_undVerliertNichtsDasImSelbenTaktKam) {
    QTemporaryDir tmp;
    const QString ablage = tmp.filePath(QStringLiteral("ablage"));
    const QString eins = ablage + QStringLiteral("/fund.1"), zwei = ablage + QStringLiteral("/fund.2");
    schreibe(eins + QStringLiteral("/f0002.mov"), "x");
    schreibe(zwei + QStringLiteral("/f0001.mov"), "x");
    setzeZeit(eins, vorEinerStunde());
    setzeZeit(zwei, vorEinerStunde());
    FundOrdner::Bestand bestand;

    auto aenderung = bestand.aktualisiere(tmp.path());
    EXPECT_EQ(namen(aenderung.neu),
              (QStringList{QStringLiteral("fund.2/f0001.mov"), QStringLiteral("fund.1/f0002.mov")}));

    // A change moves the folder's time: read again.
    schreibe(eins + QStringLiteral("/f0003.mov"), "x");
    aenderung = bestand.aktualisiere(tmp.path());
    EXPECT_EQ(namen(aenderung.neu), QStringList{QStringLiteral("fund.1/f0003.mov")});
    EXPECT_TRUE(aenderung.weg.isEmpty());

    // Another change in the same tick leaves the time as it was; the reading just before was too close to its
    // last change to be trusted, so the folder is read again all the same.
    const timespec takt = aenderungszeit(eins);
    schreibe(eins + QStringLiteral("/f0004.mov"), "x");
    QFile::remove(eins + QStringLiteral("/f0002.mov"));
    setzeZeit(eins, takt);
    aenderung = bestand.aktualisiere(tmp.path());
    EXPECT_EQ(namen(aenderung.neu), QStringList{QStringLiteral("fund.1/f0004.mov")});
    EXPECT_EQ(sortiert(aenderung.weg), QStringList{QStringLiteral("fund.1/f0002.mov")});

    // A folder read long after its last change is trusted while its time stands still; reading everything,
    // as the last look does, finds what only a changed time would have told.
    const timespec alt = aenderungszeit(zwei);
    schreibe(zwei + QStringLiteral("/f0005.mov"), "x");
    QFile::remove(zwei + QStringLiteral("/f0001.mov"));
    setzeZeit(zwei, alt);
    EXPECT_TRUE(bestand.aktualisiere(tmp.path()).neu.isEmpty());
    aenderung = bestand.aktualisiere(tmp.path(), true);
    EXPECT_EQ(namen(aenderung.neu), QStringList{QStringLiteral("fund.2/f0005.mov")});
    EXPECT_EQ(sortiert(aenderung.weg), QStringList{QStringLiteral("fund.2/f0001.mov")});

    // A folder that goes takes its entries with it.
    ASSERT_TRUE(QDir(zwei).removeRecursively());
    EXPECT_EQ(sortiert(bestand.aktualisiere(tmp.path()).weg), QStringList{QStringLiteral("fund.2/f0005.mov")});
}
