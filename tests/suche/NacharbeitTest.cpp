// SPDX-License-Identifier: GPL-3.0-or-later
// After the driver's end: saving waits for the checks and repairs of the finds, a stub is never saved in
// place of the bytes behind it, and a folder taken over after a crash gets back what it held.
#include "SucheHilfe.h"
#include "fund/Reparaturen.h"
#include "reparatur/Beschaedigen.h"

#include <QFileInfo>

using namespace SucheHilfe;
using Art = Suche::Nacharbeit::Art;

namespace {

const Beschaedigen::Aufbau h264{"h264",
                                QStringLiteral("-c:v libx264 -preset ultrafast -g 12 -bf 2").split(QLatin1Char(' ')),
                                {QStringLiteral("-c:a"), QStringLiteral("aac")},
                                "mp4"};

bool nacharbeitFertig(const Suche& suche) {
    return suche.nacharbeit().art == Art::Keine;
}

QStringList inhalt(const QString& ordner) {
    return QDir(ordner).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

// What PhotoRec carves of an interrupted recording: the file type, padding and an mdat of size 0.
QByteArray stummel() {
    QByteArray bytes = QByteArray::fromHex("00000014667479706d703432000000006d703432"); // ftyp mp42
    bytes += QByteArray::fromHex("0000000866726565");                                   // free
    bytes += QByteArray::fromHex("000000006d646174");                                   // mdat, size 0
    return bytes;
}

// A clip cut at 60 % in `ziel` and a healthy clip of the same camera as `heil`.
void kaputtUndHeil(const QTemporaryDir& tmp, const QString& ziel, const QString& heil) {
    const QString original = tmp.filePath(QStringLiteral("original.mp4"));
    ASSERT_EQ(Beschaedigen::erzeuge(original, h264, 4, 10), QString());
    QDir().mkpath(QFileInfo(ziel).path());
    ASSERT_GT(Beschaedigen::ohneIndex(original, ziel, 60).schnitt, 0);
    ASSERT_EQ(Beschaedigen::erzeuge(heil, h264, 2, 90), QString());
}

} // namespace

TEST(SucheNacharbeit, speichernWartetAufPruefungUndReparatur) {
    Platz platz;
    Suche suche(platz.umgebung());
    suche.starte(platz.bild(), platz.ziel);
    const QString kaputt = platz.ablage() + QStringLiteral("/fund.1/f0001000.mp4");
    kaputtUndHeil(platz.tmp, kaputt, platz.ablage() + QStringLiteral("/fund.1/f0002000.mp4"));
    QList<Suche::Nacharbeit> gesehen;
    QObject::connect(&suche, &Suche::nacharbeitGeaendert, &suche, [&] { gesehen << suche.nacharbeit(); });
    // The moment the search is over, before any evaluation could answer.
    std::optional<Ergebnis<QString>> frueh;
    QObject::connect(&suche, &Suche::zustandGeaendert, &suche, [&] {
        if (suche.zustand().art == Suche::Zustand::Art::Fertig && !frueh)
            frueh = suche.speichere();
    });

    ASSERT_TRUE(Platz::beende(suche, "normal"));
    ASSERT_TRUE(frueh);
    EXPECT_FALSE(*frueh);
    EXPECT_EQ(frueh->beschreibung(),
              QStringLiteral("Kadrello prüft und repariert die Clips noch. Speichere, sobald das fertig ist."));
    EXPECT_TRUE(QFileInfo::exists(kaputt)) << "nothing was moved";
    ASSERT_TRUE(warteBis([&] { return nacharbeitFertig(suche); }, 120'000));

    ASSERT_FALSE(gesehen.isEmpty());
    EXPECT_NE(gesehen.first().art, Art::Keine);
    EXPECT_TRUE(gesehen.contains(Suche::Nacharbeit{Art::Reparieren, 0, 1}));
    EXPECT_EQ(gesehen.last(), Suche::Nacharbeit{});
    ASSERT_EQ(suche.funde().size(), 3);
    EXPECT_TRUE(suche.funde().last()->repariert());
    EXPECT_FALSE(suche.funde().first()->ausgewaehlt());
    const auto gespeichert = suche.speichere();
    ASSERT_TRUE(gespeichert) << gespeichert.beschreibung().toStdString();
    EXPECT_EQ(inhalt(gespeichert.wert()),
              (QStringList{QStringLiteral("Clip 001.mp4"), QStringLiteral("Clip 002 (repariert).mp4")}));
}

// A stub with nothing behind it is not worth saving; one whose card bytes the driver copied is saved
// with all of them, even when no repair could make it play.
TEST(SucheNacharbeit, stummelOhneRohkopieStartetAbgewaehlt_mitRohkopieWirdAllesGespeichert) {
    Platz platz;
    Suche suche(platz.umgebung());
    suche.starte(platz.bild(), platz.ziel);
    const QString ordner = platz.ablage() + QStringLiteral("/fund.1/");
    schreibe(ordner + QStringLiteral("f0001000.mp4"), stummel());
    schreibe(ordner + QStringLiteral("f0002000.mp4"), stummel());
    const QByteArray roh = stummel() + Beschaedigen::zufall(256 * 1024);
    schreibe(ordner + QStringLiteral(".f0002000.mp4.roh"), roh);

    ASSERT_TRUE(Platz::beende(suche, "normal"));
    ASSERT_TRUE(warteBis([&] { return nacharbeitFertig(suche); }, 60'000));

    ASSERT_EQ(suche.funde().size(), 2);
    const Fund& leer = *suche.funde().at(0);
    EXPECT_TRUE(leer.ohneDaten());
    EXPECT_FALSE(leer.ausgewaehlt());
    EXPECT_EQ(leer.reparatur(), Fund::Reparatur::Misslungen);
    const Fund& mitRoh = *suche.funde().at(1);
    EXPECT_TRUE(mitRoh.ausgewaehlt());
    EXPECT_EQ(mitRoh.reparatur(), Fund::Reparatur::Misslungen);
    EXPECT_EQ(mitRoh.groesse(), roh.size());
    const auto gespeichert = suche.speichere();
    ASSERT_TRUE(gespeichert) << gespeichert.beschreibung().toStdString();
    EXPECT_EQ(inhalt(gespeichert.wert()), QStringList{QStringLiteral("Clip 001.mp4")});
    EXPECT_EQ(lies(gespeichert.wert() + QStringLiteral("/Clip 001.mp4")), roh);
}

// What a crash in the middle of the repairs leaves: one repair whole under its name, one half-written
// under its hidden one. Taking the folder over shows the first as it was and repairs the second again.
TEST(SucheNacharbeit, uebernahmeNachAbsturz_stelltReparaturenWiederHer) {
    Platz platz;
    const QString alt = platz.ziel + QStringLiteral("/.kadrello-suche-20240510-080000-aaaaaa");
    schreibe(alt + QStringLiteral("/.fertig"), "normal\n");
    const QString ordner = alt + QStringLiteral("/ablage/fund.1/");
    kaputtUndHeil(platz.tmp, ordner + QStringLiteral("f0001000.mp4"), ordner + QStringLiteral("f0003000.mp4"));
    ASSERT_TRUE(QFile::copy(ordner + QStringLiteral("f0001000.mp4"), ordner + QStringLiteral("f0002000.mp4")));
    ASSERT_TRUE(
        QFile::copy(ordner + QStringLiteral("f0003000.mp4"), ordner + QStringLiteral("f0001000-repariert.mp4")));
    schreibe(ordner + QStringLiteral(".f0002000-repariert.mp4.teil"), QByteArray(1000, 'x'));
    const qint64 rohGroesse = QFileInfo(ordner + QStringLiteral("f0001000.mp4")).size() + 4096;
    schreibe(ordner + QStringLiteral(".f0001000.mp4.roh"), QByteArray(rohGroesse, 'r'));
    Suche suche(platz.umgebung());

    suche.uebernimm(alt);
    ASSERT_TRUE(warteBis([&] { return nacharbeitFertig(suche); }, 120'000));

    EXPECT_EQ(namen(suche.funde()),
              (QStringList{QStringLiteral("fund.1/f0001000.mp4"), QStringLiteral("fund.1/f0002000.mp4"),
                           QStringLiteral("fund.1/f0003000.mp4"), QStringLiteral("fund.1/f0001000-repariert.mp4"),
                           QStringLiteral("fund.1/f0002000-repariert.mp4")}));
    for (int i : {0, 1}) {
        EXPECT_FALSE(suche.funde().at(i)->ausgewaehlt()) << i;
        EXPECT_EQ(suche.funde().at(i)->reparatur(), Fund::Reparatur::Gelungen) << i;
    }
    for (int i : {3, 4}) {
        EXPECT_TRUE(suche.funde().at(i)->repariert()) << i;
        EXPECT_TRUE(suche.funde().at(i)->ausgewaehlt()) << i;
        EXPECT_EQ(suche.funde().at(i)->lesbar(), true) << i;
    }
    EXPECT_FALSE(QFileInfo::exists(ordner + QStringLiteral(".f0002000-repariert.mp4.teil")));
    EXPECT_EQ(suche.funde().at(0)->rohkopie(), std::optional(ordner + QStringLiteral(".f0001000.mp4.roh")))
        << "an original chosen again is saved with the bytes behind it";
    const auto gespeichert = suche.speichere();
    ASSERT_TRUE(gespeichert) << gespeichert.beschreibung().toStdString();
    EXPECT_EQ(inhalt(gespeichert.wert()),
              (QStringList{QStringLiteral("Clip 001.mp4"), QStringLiteral("Clip 002 (repariert).mp4"),
                           QStringLiteral("Clip 003 (repariert).mp4")}));
}
