// SPDX-License-Identifier: GPL-3.0-or-later
// Stopping a real search half-way: the driver ends PhotoRec on request and the finds so far stay.
#include "E2eHilfe.h"
#include "suche/Suche.h"
#include "support/Karte.h"
#include "support/Pool.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

using namespace E2e;

namespace {

QByteArray lies(const QString& pfad) {
    QFile datei(pfad);
    return datei.open(QIODevice::ReadOnly) ? datei.readAll() : QByteArray();
}

// A driver left running by a failed check would carve on into a folder that is about to be removed:
// ask it to stop and give it the time it needs.
struct TreiberAufraeumer {
    QString arbeitsordner;
    ~TreiberAufraeumer() {
        if (!QFileInfo::exists(arbeitsordner) || QFile::exists(arbeitsordner + QStringLiteral("/.fertig")))
            return;
        QFile(arbeitsordner + QStringLiteral("/.stopp")).open(QIODevice::WriteOnly);
        for (int i = 0; i < 300 && !QFile::exists(arbeitsordner + QStringLiteral("/.fertig")); ++i)
            QThread::msleep(100);
    }
};

} // namespace

TEST(StoppE2e, stoppMittenInDerSuche_endetAbgebrochen_undBehaeltDieFundeBisDahin) {
    QTemporaryDir tmp;
    const QString abbild = tmp.filePath(QStringLiteral("gross.img"));
    ASSERT_EQ(Karte::baueGross(abbild, tmp.path()), QString());

    SucheUmgebung umgebung = SucheUmgebung::standard(testPool());
    Suche suche(umgebung);
    suche.starte({abbild, QStringLiteral("Test"), QFileInfo(abbild).size(), true},
                 tmp.filePath(QStringLiteral("ziel")));
    ASSERT_EQ(suche.zustand(), Suche::Zustand::laeuft());
    ASSERT_TRUE(suche.ordner());
    const QString ordner = *suche.ordner();
    TreiberAufraeumer aufraeumer{ordner};

    // The clips lie at the card's start; the rest is empty space PhotoRec still has to read.
    ASSERT_TRUE(warteBis([&] { return !suche.funde().isEmpty() && suche.fortschritt().gelesen > 0; }, 60'000))
        << "finds: " << suche.funde().size() << ", read: " << suche.fortschritt().gelesen;
    const qsizetype vorDemStopp = suche.funde().size();
    ASSERT_EQ(suche.zustand(), Suche::Zustand::laeuft()) << "the card was read too fast to stop half-way";
    suche.stoppe();
    EXPECT_EQ(suche.zustand(), Suche::Zustand::laeuft()) << "a stop only asks the driver";

    ASSERT_TRUE(warteBis([&] { return suche.zustand() != Suche::Zustand::laeuft(); }, 30'000));
    EXPECT_EQ(suche.zustand(), Suche::Zustand::abgebrochen());
    EXPECT_EQ(lies(ordner + QStringLiteral("/.fertig")).trimmed(), QByteArray("gestoppt"));

    const Fortschritt fortschritt = suche.fortschritt();
    EXPECT_GT(fortschritt.gesamt, 0);
    EXPECT_LT(fortschritt.gelesen, fortschritt.gesamt) << "stopped half-way, not read to the end";

    ASSERT_GE(suche.funde().size(), vorDemStopp);
    for (const auto& fund : suche.funde()) {
        EXPECT_TRUE(QFileInfo(fund->url()).isFile()) << fund->url().toStdString();
        EXPECT_EQ(QFileInfo(fund->url()).size(), fund->groesse()) << fund->url().toStdString();
        EXPECT_TRUE(fund->ausgewertet()) << "the last look evaluates what is left";
    }
    // Saving waits until every find is checked and every broken one repaired.
    EXPECT_TRUE(warteBis([&] { return suche.nacharbeit().art == Suche::Nacharbeit::Art::Keine; }, 60'000));
    EXPECT_TRUE(lies(ordner + QStringLiteral("/ablage/fund.1/report.xml")).trimmed().endsWith("</dfxml>"))
        << "PhotoRec was stopped with its own keys and closed its report";

    // The result can still be saved like that of a finished search.
    const qsizetype ausgewaehlt = suche.ausgewaehlte().size();
    const auto gespeichert = suche.speichere();
    ASSERT_TRUE(gespeichert) << gespeichert.beschreibung().toStdString();
    EXPECT_EQ(eintraege(gespeichert.wert()).size(), ausgewaehlt);
    EXPECT_FALSE(QFileInfo::exists(ordner));
}
