#include "SucheHilfe.h"

#include "suche/ShellZitat.h"

#include <QProcess>

using namespace SucheHilfe;

namespace {

Laufwerk karte() { return {QStringLiteral("sdz"), QStringLiteral("Karte"), 1 << 20, false}; }

// Runs the command as the real administrator launch would, without a password dialog.
void fuehreMitBashAus(const QString& befehl, std::function<void(int)> fertig) {
    QProcess bash;
    bash.start(QStringLiteral("/bin/bash"), {QStringLiteral("-c"), befehl});
    bash.waitForFinished();
    fertig(bash.exitCode());
}

QStringList argumente(const QString& ordner) {
    QStringList liste;
    for (const QByteArray& teil : lies(ordner + QStringLiteral("/.argumente")).split('\0'))
        liste << QString::fromUtf8(teil);
    liste.removeLast();
    return liste;
}

} // namespace

TEST(SucheKarte, kommtDurchDieShellMitAllenZeichen_undHaengtAmEndeWiederEin) {
    Platz platz;
    // Both the driver's and the chosen folder's path carry everything a shell might take apart.
    const QString seltsam = QStringLiteral("a'b\"c\\d$HOME`id` e\nf*");
    const QString treiber = platz.tmp.filePath(seltsam + QStringLiteral("/suche.sh"));
    schreibe(treiber, stellvertreter);
    platz.treiber = treiber;
    platz.ziel = platz.tmp.filePath(QStringLiteral("ziel ") + seltsam);
    std::optional<std::function<void(int)>> offen;
    platz.admin = [&](const QString& befehl, std::function<void(int)> fertig) {
        EXPECT_TRUE(befehl.startsWith(QStringLiteral("setsid -f /bin/bash ")));
        fuehreMitBashAus(befehl, std::move(fertig));
    };
    Suche suche(platz.umgebung());
    suche.starte(karte(), platz.ziel);
    ASSERT_EQ(suche.zustand(), Suche::Zustand::laeuft());
    EXPECT_EQ(platz.aufrufe, (QStringList{QStringLiteral("aus sdz"), QStringLiteral("admin")}));

    const QString ordner = platz.arbeitsordner();
    ASSERT_TRUE(warteBis([&] { return QFile::exists(ordner + QStringLiteral("/.treiber")); }));
    EXPECT_EQ(argumente(ordner), (QStringList{platz.traeger, QStringLiteral("/dev/sdz"), ordner, QStringLiteral("4242")}));

    ASSERT_TRUE(Platz::beende(suche, "normal"));
    EXPECT_EQ(suche.zustand(), Suche::Zustand::fertig());
    EXPECT_EQ(platz.aufrufe.last(), QStringLiteral("ein sdz"));
    EXPECT_EQ(platz.aufrufe.count(QStringLiteral("ein sdz")), 1);
}

TEST(SucheKarte, laeuftSchonWaehrendDerPasswortabfrage_undAntwortetErstDanach) {
    Platz platz;
    std::function<void(int)> antwort;
    platz.admin = [&](const QString&, std::function<void(int)> fertig) { antwort = std::move(fertig); };
    Suche suche(platz.umgebung());
    suche.starte(karte(), platz.ziel);
    EXPECT_EQ(suche.zustand(), Suche::Zustand::laeuft());
    ASSERT_TRUE(antwort);
    warteBis([] { return false; }, 100);
    EXPECT_EQ(suche.zustand(), Suche::Zustand::laeuft()) << "no grace runs out before the password was given";
    EXPECT_TRUE(QDir(platz.arbeitsordner()).exists());
    antwort(126);
    EXPECT_EQ(suche.zustand(), Suche::Zustand::bereit());
}

struct Antwort {
    const char* name;
    int status;
    Suche::Zustand erwartet;
};

class SucheKartePasswort : public ::testing::TestWithParam<Antwort> {};

TEST_P(SucheKartePasswort, eineAbgelehnteOderGescheiterteAnmeldung_haengtWiederEin_undRaeumtAuf) {
    Platz platz;
    platz.admin = [&](const QString&, std::function<void(int)> fertig) { fertig(GetParam().status); };
    Suche suche(platz.umgebung());
    suche.starte(karte(), platz.ziel);
    EXPECT_EQ(suche.zustand(), GetParam().erwartet);
    EXPECT_EQ(platz.aufrufe, (QStringList{QStringLiteral("aus sdz"), QStringLiteral("admin"), QStringLiteral("ein sdz")}));
    EXPECT_FALSE(QDir(platz.arbeitsordner()).exists());
}

INSTANTIATE_TEST_SUITE_P(
    Faelle, SucheKartePasswort,
    ::testing::Values(Antwort{"abgelehnt", 126, Suche::Zustand::bereit()},
                      Antwort{"gescheitert", 1, Suche::Zustand::fehler(QStringLiteral("Die Suche ließ sich nicht starten."))},
                      Antwort{"keinAgent", 127, Suche::Zustand::fehler(QStringLiteral("Die Suche ließ sich nicht starten."))},
                      Antwort{"abgestuerzt", -1, Suche::Zustand::fehler(QStringLiteral("Die Suche ließ sich nicht starten."))}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SucheKarte, eineBenutzteKarte_wirdNichtGelesen) {
    Platz platz;
    platz.aushaengenGeht = false;
    Suche suche(platz.umgebung());
    suche.starte(karte(), platz.ziel);
    EXPECT_EQ(suche.zustand(), Suche::Zustand::fehler(QStringLiteral(
                                   "Die Karte wird gerade von einem anderen Programm benutzt. Schließ es und starte die Suche noch einmal.")));
    EXPECT_EQ(platz.aufrufe, QStringList{QStringLiteral("aus sdz")});
    EXPECT_TRUE(suche.ordner());
}

TEST(SucheKarte, eineSpaeteAntwortNachDemZuruecksetzen_wirdVerworfen) {
    Platz platz;
    std::function<void(int)> antwort;
    platz.admin = [&](const QString&, std::function<void(int)> fertig) { antwort = std::move(fertig); };
    Suche suche(platz.umgebung());
    suche.starte(karte(), platz.ziel);
    suche.zuruecksetzen();
    antwort(0);
    EXPECT_EQ(suche.zustand(), Suche::Zustand::bereit());
    EXPECT_FALSE(suche.ordner());
}

// Quoting alone, without Kadrello around it: what bash receives must be what was quoted.
TEST(ShellZitat, bashErhaeltJedenWertUnveraendert) {
    const QStringList werte{QStringLiteral("einfach"), QStringLiteral("mit blank"), QStringLiteral("it's"),
                            QStringLiteral("''"), QStringLiteral("\"doppelt\""), QStringLiteral("back\\slash\\"),
                            QStringLiteral("$HOME ${x} $(id)"), QStringLiteral("`id`"), QStringLiteral("zeilen\numbruch\n"),
                            QStringLiteral("-n"), QStringLiteral("*?[a]"), QStringLiteral("ümläut ß"), QString()};
    QStringList zitiert;
    for (const QString& wert : werte)
        zitiert << ShellZitat::zitiere(wert);
    QProcess bash;
    bash.start(QStringLiteral("/bin/bash"), {QStringLiteral("-c"), QStringLiteral("printf '%s\\0' ") + zitiert.join(QLatin1Char(' '))});
    ASSERT_TRUE(bash.waitForFinished());
    QStringList angekommen;
    for (const QByteArray& teil : bash.readAllStandardOutput().split('\0'))
        angekommen << QString::fromUtf8(teil);
    angekommen.removeLast();
    EXPECT_EQ(angekommen, werte);
}
