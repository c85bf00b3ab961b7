// SPDX-License-Identifier: GPL-3.0-or-later
#include "SucheHilfe.h"

#include <QFileInfo>
#include <QProcess>

using namespace SucheHilfe;

namespace {

Laufwerk karte() {
    return {QStringLiteral("sdz"), QStringLiteral("Karte"), 1 << 20, false};
}

// Unmounting and mounting answer from the event loop: waits until `aufruf` has happened.
bool warteAuf(const Platz& platz, const char* aufruf) {
    return warteBis([&] { return platz.aufrufe.contains(QString::fromLatin1(aufruf)); });
}

} // namespace

// No shell lies between Kadrello and the helper: a folder name with everything a shell would take apart
// arrives as it is, resolved the way the kernel resolves it.
TEST(SucheKarte, startetDenHelferMitEinemArgumentVektor_undHaengtAmEndeWiederEin) {
    Platz platz;
    const QString seltsam = QStringLiteral("a'b\"c\\d$HOME`id` e\nf*;");
    platz.ziel = platz.tmp.filePath(QStringLiteral("ziel ") + seltsam);
    QString programm;
    QStringList erhalten;
    platz.admin = [&](const QString& p, const QStringList& a, std::function<void(int, const QByteArray&)> fertig) {
        programm = p;
        erhalten = a;
        // The helper would go on in the background as the card's driver; the stand-in does the same.
        QProcess::startDetached(QStringLiteral("/bin/bash"), {platz.treiber, QStringLiteral("-"), a.at(0), a.at(1)});
        fertig(0, {});
    };
    Suche suche(platz.umgebung());
    suche.starte(karte(), platz.ziel);
    ASSERT_TRUE(warteAuf(platz, "admin"));
    ASSERT_EQ(suche.zustand(), Suche::Zustand::laeuft());
    EXPECT_EQ(platz.aufrufe, (QStringList{QStringLiteral("aus sdz"), QStringLiteral("admin")}));
    EXPECT_EQ(programm, QStringLiteral("/usr/libexec/kadrello/kadrello-karte"));
    EXPECT_EQ(erhalten,
              (QStringList{QStringLiteral("/dev/sdz"), QFileInfo(platz.arbeitsordner()).canonicalFilePath()}));

    ASSERT_TRUE(warteBis([&] { return QFile::exists(platz.arbeitsordner() + QStringLiteral("/.treiber")); }));
    ASSERT_TRUE(Platz::beende(suche, "normal"));
    EXPECT_EQ(suche.zustand(), Suche::Zustand::fertig());
    ASSERT_TRUE(warteAuf(platz, "ein sdz"));
    EXPECT_EQ(platz.aufrufe.last(), QStringLiteral("ein sdz"));
    EXPECT_EQ(platz.aufrufe.count(QStringLiteral("ein sdz")), 1);
}

TEST(SucheKarte, laeuftSchonWaehrendDerPasswortabfrage_undAntwortetErstDanach) {
    Platz platz;
    std::function<void(int, const QByteArray&)> antwort;
    platz.admin = [&](const QString&, const QStringList&, std::function<void(int, const QByteArray&)> fertig) {
        antwort = std::move(fertig);
    };
    Suche suche(platz.umgebung());
    suche.starte(karte(), platz.ziel);
    EXPECT_EQ(suche.zustand(), Suche::Zustand::laeuft()) << "already while the card is being unmounted";
    ASSERT_TRUE(warteBis([&] { return bool(antwort); }));
    warteBis([] { return false; }, 100);
    EXPECT_EQ(suche.zustand(), Suche::Zustand::laeuft()) << "no grace runs out before the password was given";
    EXPECT_TRUE(QDir(platz.arbeitsordner()).exists());
    antwort(126, {});
    EXPECT_EQ(suche.zustand(), Suche::Zustand::bereit());
}

// One reply to the administrator call and the state it must lead to. `name` becomes the suffix of
// the test's name, so it may hold only letters, digits and underscores.
struct Antwort {
    const char* name;
    int status;
    QByteArray ausgabe;
    Suche::Zustand erwartet;
};

class SucheKartePasswort : public ::testing::TestWithParam<Antwort> {};

// pkexec's own outcomes and the helper's refusals, each with its sentence; the card is mounted again and
// the work folder goes.
TEST_P(SucheKartePasswort, eineAbgelehnteOderGescheiterteAnmeldung_haengtWiederEin_undRaeumtAuf) {
    Platz platz;
    platz.admin = [&](const QString&, const QStringList&, std::function<void(int, const QByteArray&)> fertig) {
        fertig(GetParam().status, GetParam().ausgabe);
    };
    Suche suche(platz.umgebung());
    suche.starte(karte(), platz.ziel);
    ASSERT_TRUE(warteAuf(platz, "ein sdz"));
    EXPECT_EQ(suche.zustand(), GetParam().erwartet);
    EXPECT_EQ(platz.aufrufe,
              (QStringList{QStringLiteral("aus sdz"), QStringLiteral("admin"), QStringLiteral("ein sdz")}));
    EXPECT_TRUE(QDir(platz.ziel).isEmpty());
}

Suche::Zustand fehler(const char* text) {
    return Suche::Zustand::fehler(QString::fromUtf8(text));
}

INSTANTIATE_TEST_SUITE_P(
    Faelle, SucheKartePasswort,
    ::testing::Values(
        Antwort{"abgelehnt", 126, {}, Suche::Zustand::bereit()},
        Antwort{"keinAgent", 127, {}, fehler("Die Anmeldung als Administrator ist nicht gelungen.")},
        Antwort{"gescheitert",
                1,
                {},
                fehler("Die Suche ließ sich nicht starten. Das Programm, das die Karte öffnet, brach unerwartet ab.")},
        Antwort{"abgestuerzt",
                -1,
                {},
                fehler("Die Suche ließ sich nicht starten. Das Programm, das die Karte öffnet, brach unerwartet ab.")},
        Antwort{"keineKarte", 3, "karte\n", fehler("Dieses Laufwerk kann Kadrello nicht durchsuchen.")},
        Antwort{"eingehaengt", 3, "eingehaengt\n",
                fehler("Die Karte wird gerade von einem anderen Programm benutzt. Schließ es und starte die Suche noch "
                       "einmal.")},
        Antwort{
            "unsichererOrdner", 3, "ordner\n",
            fehler("In diesem Ordner kann Kadrello die Karte nicht sicher durchsuchen. Wähl einen anderen Ordner.")},
        Antwort{"ohnePhotoRec", 3, "programm\n",
                fehler("Kadrello ist nicht vollständig installiert: PhotoRec, tmux oder GNU ddrescue fehlt.")},
        Antwort{"ohneNutzer", 3, "nutzer\n",
                fehler("Die Suche ließ sich nicht starten. Die Anmeldung nannte keinen Benutzer, für den Kadrello die "
                       "Karte öffnen darf.")},
        Antwort{"ohneFreigabe", 3, "freigabe\n",
                fehler("Die Suche ließ sich nicht starten. Die Karte ließ sich nicht für diese Suche lesbar machen.")},
        Antwort{"andereVersion", 3, "argumente\n",
                fehler("Kadrello ist nicht vollständig installiert: das Programm, das die Karte öffnet, passt nicht zu "
                       "dieser Version.")},
        Antwort{"unbekanntesWort", 3, "quatsch\n",
                fehler("Die Suche ließ sich nicht starten. Das Programm, das die Karte öffnet, gab eine unbekannte "
                       "Antwort.")}),
    [](const auto& fall) { return std::string(fall.param.name); });

TEST(SucheKarte, ohneInstalliertenHelfer_wirdDieKarteNichtEinmalAusgehaengt) {
    Platz platz;
    platz.helfer = Ergebnis<QString>::fehler(QStringLiteral("Kadrello ist nicht vollständig installiert: x fehlt."));
    Suche suche(platz.umgebung());
    suche.starte(karte(), platz.ziel);
    EXPECT_EQ(suche.zustand(),
              Suche::Zustand::fehler(QStringLiteral("Kadrello ist nicht vollständig installiert: x fehlt.")));
    EXPECT_TRUE(platz.aufrufe.isEmpty());
}

TEST(SucheKarte, eineBenutzteKarte_wirdNichtGelesen) {
    Platz platz;
    platz.aushaengenGeht = false;
    Suche suche(platz.umgebung());
    suche.starte(karte(), platz.ziel);
    ASSERT_TRUE(warteBis([&] { return suche.zustand() != Suche::Zustand::laeuft(); }));
    EXPECT_EQ(
        suche.zustand(),
        Suche::Zustand::fehler(QStringLiteral(
            "Die Karte wird gerade von einem anderen Programm benutzt. Schließ es und starte die Suche noch einmal.")));
    EXPECT_EQ(platz.aufrufe, QStringList{QStringLiteral("aus sdz")});
    EXPECT_TRUE(suche.ordner());
}

TEST(SucheKarte, eineSpaeteAntwortNachDemZuruecksetzen_wirdVerworfen) {
    Platz platz;
    std::function<void(int, const QByteArray&)> antwort;
    platz.admin = [&](const QString&, const QStringList&, std::function<void(int, const QByteArray&)> fertig) {
        antwort = std::move(fertig);
    };
    Suche suche(platz.umgebung());
    suche.starte(karte(), platz.ziel);
    ASSERT_TRUE(warteBis([&] { return bool(antwort); }));
    suche.zuruecksetzen();
    antwort(0, {});
    EXPECT_EQ(suche.zustand(), Suche::Zustand::bereit());
    EXPECT_FALSE(suche.ordner());
}

// Left while the card was still being unmounted: no password is asked, and the card comes back.
TEST(SucheKarte, einZuruecksetzenWaehrendDesAushaengens_haengtWiederEinOhneAnmeldung) {
    Platz platz;
    platz.admin = [&](const QString&, const QStringList&, std::function<void(int, const QByteArray&)>) {};
    Suche suche(platz.umgebung());
    suche.starte(karte(), platz.ziel);
    suche.zuruecksetzen();
    ASSERT_TRUE(warteAuf(platz, "ein sdz"));
    EXPECT_EQ(platz.aufrufe, (QStringList{QStringLiteral("aus sdz"), QStringLiteral("ein sdz")}));
    EXPECT_EQ(suche.zustand(), Suche::Zustand::bereit());
}
