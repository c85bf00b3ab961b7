// SPDX-License-Identifier: GPL-3.0-or-later
// The command line: which mode each argument vector chooses, and the listing mode run as
// the real program with a fake lsblk in its PATH.
#include "start/Start.h"

#include "laufwerke/Laufwerk.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using Modus = Start::Wahl::Modus;

// One row of the dispatch table. `argumente` is the whole argument vector, program name first.
// `beschreibung` also becomes the suffix of the test's name, so it may hold only letters, digits
// and underscores and must differ from row to row.
struct DispatchFall {
    const char* beschreibung;
    std::vector<std::string> argumente;
    // A row that gives {} expects a default-constructed Wahl, which stands for opening the window.
    Start::Wahl erwartet;
};

// gtest finds this through argument-dependent lookup, so it has to stay in the namespace of
// DispatchFall. Without it a failing row would be printed as raw bytes instead of its name.
void PrintTo(const DispatchFall& fall, std::ostream* os) {
    *os << fall.beschreibung;
}

class Dispatch : public ::testing::TestWithParam<DispatchFall> {};

// The two paths are compared in every mode, not just for the self-test. A row such as
// `--selbsttest a.img /ziel --laufwerke` therefore also demands that the paths given on the
// command line are absent from the result.
TEST_P(Dispatch, waehltDenModus) {
    const Start::Wahl wahl = Start::waehle(GetParam().argumente);
    // Cast to int so that a failure prints two plain numbers.
    EXPECT_EQ(static_cast<int>(wahl.modus), static_cast<int>(GetParam().erwartet.modus));
    EXPECT_EQ(wahl.abbild, GetParam().erwartet.abbild);
    EXPECT_EQ(wahl.ziel, GetParam().erwartet.ziel);
}

Start::Wahl selbsttest(const char* abbild, const char* ziel) {
    return {Modus::Selbsttest, abbild, ziel};
}

INSTANTIATE_TEST_SUITE_P(
    Start, Dispatch,
    ::testing::Values(
        DispatchFall{"ohneArgumente", {"kadrello"}, {}},
        DispatchFall{"laufwerke", {"kadrello", "--laufwerke"}, {Modus::Laufwerke, {}, {}}},
        DispatchFall{"laufwerkeGewinntGegenSelbsttest",
                     {"kadrello", "--selbsttest", "a.img", "/ziel", "--laufwerke"},
                     {Modus::Laufwerke, {}, {}}},
        DispatchFall{
            "selbsttest", {"kadrello", "-x", "--selbsttest", "/a b.img", "/ziel"}, selbsttest("/a b.img", "/ziel")},
        DispatchFall{"selbsttestNimmtOptionenAlsPfade",
                     {"kadrello", "--selbsttest", "--x", "--selbsttest"},
                     selbsttest("--x", "--selbsttest")},
        DispatchFall{"ersterSelbsttestZaehlt",
                     {"kadrello", "--selbsttest", "a", "b", "--selbsttest", "c", "d"},
                     selbsttest("a", "b")},
        DispatchFall{"selbsttestMitEinemPfadOeffnetDasFenster", {"kadrello", "--selbsttest", "a"}, {}},
        DispatchFall{"selbsttestAmEndeOeffnetDasFenster", {"kadrello", "a", "b", "--selbsttest"}, {}},
        DispatchFall{
            "nurGanzeArgumenteZaehlen", {"kadrello", "--laufwerke=1", "--Laufwerke", "-laufwerke", "laufwerke"}, {}},
        DispatchFall{"hilfe", {"kadrello", "--help"}, {Modus::Hilfe, {}, {}}},
        DispatchFall{"hilfeKurz", {"kadrello", "-x", "-h"}, {Modus::Hilfe, {}, {}}},
        DispatchFall{"version", {"kadrello", "--version"}, {Modus::Version, {}, {}}},
        DispatchFall{"ersteAuskunftZaehlt", {"kadrello", "--version", "--help"}, {Modus::Version, {}, {}}},
        DispatchFall{"hilfeGewinntGegenLaufwerke", {"kadrello", "--laufwerke", "--help"}, {Modus::Hilfe, {}, {}}},
        DispatchFall{
            "hilfeHinterVollemSelbsttest", {"kadrello", "--selbsttest", "a", "b", "-h"}, {Modus::Hilfe, {}, {}}},
        DispatchFall{"hilfeAlsSelbsttestPfadIstEinPfad",
                     {"kadrello", "--selbsttest", "--help", "--version"},
                     selbsttest("--help", "--version")},
        DispatchFall{
            "hilfeVorUnvollstaendigemSelbsttest", {"kadrello", "--selbsttest", "--help"}, {Modus::Hilfe, {}, {}}},
        DispatchFall{"nurGanzeAuskunftsoptionen", {"kadrello", "--help=1", "-help", "--Version", "-v", "-H"}, {}},
        DispatchFall{"umlauteImPfad",
                     {"kadrello", "--selbsttest", "/tmp/Karte \xc3\xa4.img", "/ziel"},
                     selbsttest("/tmp/Karte \xc3\xa4.img", "/ziel")}),
    [](const ::testing::TestParamInfo<DispatchFall>& fall) { return std::string(fall.param.beschreibung); });

TEST(Start, laufwerksListeDruecktJedesLaufwerkInDerGegebenenReihenfolge) {
    // An empty list gives a sentence, not empty output, so someone at a terminal can tell "nothing
    // found" from a failure.
    EXPECT_EQ(Start::laufwerksListe({}), QStringLiteral("Keine Karte und kein externes Laufwerk gefunden.\n"));
    // The order is deliberately unsorted, so a listing that sorted by name or size would fail.
    // Sizes are decimal with a German comma and at most two places: 63864569856 bytes become 63,86
    // GB, and 1500000 become 1,5 MB without a trailing zero. A size of zero is written "Null KB".
    const QList<Laufwerk> laufwerke = {
        {QStringLiteral("sdc"), QStringLiteral("EOS (Card Reader)"), 63'864'569'856, false},
        {QStringLiteral("/tmp/a b.img"), QStringLiteral("Testkarte a b.img"), 0, true},
        {QStringLiteral("mmcblk0"), QStringLiteral("Laufwerk ohne Namen"), 1500000, false}};
    // Three tab-separated columns per drive. Names may contain spaces, so a script reading this
    // has to split at tabs. The last field of Laufwerk leaves no mark in the output.
    EXPECT_EQ(Start::laufwerksListe(laufwerke), QStringLiteral("sdc\t63,86 GB\tEOS (Card Reader)\n"
                                                               "/tmp/a b.img\tNull KB\tTestkarte a b.img\n"
                                                               "mmcblk0\t1,5 MB\tLaufwerk ohne Namen\n"));
}

// The built program in a PATH that holds only a fake lsblk, which prints `json` and leaves a trace.
class Auflistung : public ::testing::Test {
protected:
    // Call this before starte(), and only in tests that want an lsblk at all: without it the PATH
    // folder holds none. The script names touch and cat by absolute path because the PATH it
    // inherits holds nothing else. It ignores its arguments, so the same JSON comes back whatever
    // options the program passes.
    void fakeLsblk(const QString& fixture) {
        QFile skript(m_pfad.filePath(QStringLiteral("lsblk")));
        ASSERT_TRUE(skript.open(QIODevice::WriteOnly));
        // Both paths stand in single quotes inside the script, so neither may contain one itself.
        // The text reaches the disk at the latest when `skript` goes out of scope, which is before
        // a test can start the program.
        skript.write(
            QStringLiteral("#!/bin/sh\n/usr/bin/touch '%1'\nexec /bin/cat '%2'\n").arg(spur(), fixture).toUtf8());
        // The owner's execute bit is what lets the script be started as a command.
        skript.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }

    // Exists only once the fake lsblk has run. Each test gets its own fixture object and so its
    // own folder, which means a trace from another test cannot be mistaken for this one's.
    QString spur() const { return m_pfad.filePath(QStringLiteral("lsblk-lief")); }

    struct Aufruf {
        int status = -1;
        std::string aus;
        std::string fehler;
    };

    Aufruf starte(const QStringList& argumente, const QByteArray& testabbild = {}) {
        QProcess prozess;
        QProcessEnvironment umgebung = QProcessEnvironment::systemEnvironment();
        umgebung.insert(QStringLiteral("PATH"), m_pfad.path());
        umgebung.remove(QStringLiteral("KADRELLO_TESTABBILD"));
        if (!testabbild.isNull())
            umgebung.insert(QStringLiteral("KADRELLO_TESTABBILD"), QFile::decodeName(testabbild));
        prozess.setProcessEnvironment(umgebung);
        prozess.start(QStringLiteral(KADRELLO_BINARY), argumente);
        EXPECT_TRUE(prozess.waitForFinished(30000));
        return {prozess.exitCode(), prozess.readAllStandardOutput().toStdString(),
                prozess.readAllStandardError().toStdString()};
    }

    // KADRELLO_TESTDATEN has to be a string literal, since it is joined to the next literal at
    // compile time.
    static QString fixture(const char* name) {
        return QStringLiteral(KADRELLO_TESTDATEN "/laufwerke/lsblk/") + QLatin1String(name);
    }

    QTemporaryDir m_pfad;
};

TEST_F(Auflistung, druecktDieKandidatenDerEchtenSuche) {
    fakeLsblk(fixture("system-auf-usb.json"));
    const Aufruf aufruf = starte({QStringLiteral("--selbsttest"), QStringLiteral("a.img"), QStringLiteral("/ziel"),
                                  QStringLiteral("--laufwerke")});
    EXPECT_EQ(aufruf.status, 0);
    EXPECT_EQ(aufruf.aus, "sdb\t127,87 GB\tUntitled (SD/MMC Reader)\n");
    EXPECT_EQ(aufruf.fehler, "");
}

TEST_F(Auflistung, ohneKandidatenOderOhneLsblkKommtDieEineZeile) {
    const std::string zeile = "Keine Karte und kein externes Laufwerk gefunden.\n";
    const Aufruf ohneLsblk = starte({QStringLiteral("--laufwerke")});
    EXPECT_EQ(ohneLsblk.status, 0);
    EXPECT_EQ(ohneLsblk.aus, zeile);

    QFile nurSystem(m_pfad.filePath(QStringLiteral("system.json")));
    ASSERT_TRUE(nurSystem.open(QIODevice::WriteOnly));
    nurSystem.write(R"({"blockdevices": [{"name": "vda", "size": 274877906944, "type": "disk", "rm": false,
                        "hotplug": true, "mountpoints": ["/"]}]})");
    nurSystem.close();
    fakeLsblk(nurSystem.fileName());
    const Aufruf nurStartLaufwerk = starte({QStringLiteral("--laufwerke")});
    EXPECT_EQ(nurStartLaufwerk.status, 0);
    EXPECT_EQ(nurStartLaufwerk.aus, zeile);
    EXPECT_TRUE(QFile::exists(spur()));
}

TEST_F(Auflistung, testAbbilderErscheinenUnveraendertUndOhneLsblk) {
    fakeLsblk(fixture("system-auf-usb.json"));
    const QString erstes = m_pfad.filePath(QStringLiteral("Karte mit 'Zitat\" und\tTab.img"));
    const QString zweites = m_pfad.filePath(QStringLiteral("zweite.img"));
    for (const auto& [pfad, groesse] : {std::pair{erstes, 2'340'000'000LL}, std::pair{zweites, 999'500LL}}) {
        QFile datei(pfad);
        ASSERT_TRUE(datei.open(QIODevice::WriteOnly));
        ASSERT_TRUE(datei.resize(groesse));
    }
    const Aufruf aufruf =
        starte({QStringLiteral("--laufwerke")}, QFile::encodeName(erstes + QLatin1Char(':') + zweites));
    EXPECT_EQ(aufruf.status, 0);
    EXPECT_EQ(aufruf.aus, (erstes + QStringLiteral("\t2,34 GB\tTestkarte Karte mit 'Zitat\" und\tTab.img\n") + zweites +
                           QStringLiteral("\t1 MB\tTestkarte zweite.img\n"))
                              .toStdString());
    EXPECT_FALSE(QFile::exists(spur()));
}

} // namespace

namespace {

// A status of -1 marks a run that crashed. A real exit code on Unix lies between 0 and 255, so the
// two cannot be confused.
struct Ausgabe {
    int status = -1;
    std::string aus;
    std::string fehler;
};

// The real program on a console: no X11 or Wayland display and no Qt platform chosen.
Ausgabe ohneOberflaeche(const QStringList& argumente, const QProcessEnvironment& zusatz = {}) {
    QProcessEnvironment umgebung = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        umgebung.remove(QLatin1String(name));
    // Inserted after the removals, so a test can deliberately bring back one of the removed
    // variables.
    umgebung.insert(zusatz);
    QProcess prozess;
    prozess.setProcessEnvironment(umgebung);
    prozess.start(QStringLiteral(KADRELLO_BINARY), argumente);
    EXPECT_TRUE(prozess.waitForFinished(30000));
    // QProcess's exit code means nothing after a crash, hence the look at exitStatus() first.
    return {prozess.exitStatus() == QProcess::NormalExit ? prozess.exitCode() : -1,
            prozess.readAllStandardOutput().toStdString(), prozess.readAllStandardError().toStdString()};
}

TEST(Konsole, hilfeUndVersionBrauchenKeineOberflaeche) {
    const Ausgabe hilfe = ohneOberflaeche({QStringLiteral("--help")});
    EXPECT_EQ(hilfe.status, 0);
    EXPECT_EQ(hilfe.aus, Start::hilfe().toStdString());
    EXPECT_EQ(hilfe.fehler, "");
    // Catches a help text that loses a mode; the comparison above would not, because both of its
    // sides come from the same function.
    for (const char* modus : {"--laufwerke", "--selbsttest ABBILD ZIEL", "--help", "--version"})
        EXPECT_NE(hilfe.aus.find(modus), std::string::npos) << modus;
    EXPECT_EQ(ohneOberflaeche({QStringLiteral("-h")}).aus, hilfe.aus);

    const Ausgabe version = ohneOberflaeche({QStringLiteral("--version")});
    EXPECT_EQ(version.status, 0);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^Kadrello \\d+\\.\\d+\\.\\d+\\n$"))
                    .match(QString::fromStdString(version.aus))
                    .hasMatch())
        << version.aus;
    EXPECT_EQ(version.fehler, "");
}

TEST(Konsole, dasFensterOhneOberflaecheEndetMitEinemSatz) {
    const std::string satz = "Kadrello braucht eine grafische Oberfläche. Ohne Fenster: kadrello --laufwerke oder "
                             "kadrello --selbsttest <abbild> <ziel>.\n";
    // Each of these ends up at the window: no arguments, a self-test with one path too few, and a
    // `-platform` without its value, which does not count as having chosen one.
    const QList<QStringList> faelle = {
        {}, {QStringLiteral("--selbsttest"), QStringLiteral("a")}, {QStringLiteral("-platform")}};
    for (const QStringList& argumente : faelle) {
        const Ausgabe lauf = ohneOberflaeche(argumente);
        EXPECT_EQ(lauf.status, 1) << argumente.join(QLatin1Char(' ')).toStdString();
        // The sentence goes to the error stream and standard output stays empty, so a pipe reading
        // the program gets nothing it could take for a result.
        EXPECT_EQ(lauf.fehler, satz);
        EXPECT_EQ(lauf.aus, "");
    }
}

// Qt's own -platform argument counts as a reachable display: the window opens and its snapshot ends the run.
TEST(Konsole, einExplizitGewaehlteQtPlattformOeffnetDasFenster) {
    QTemporaryDir tmp;
    QFile abbild(tmp.filePath(QStringLiteral("karte.img")));
    ASSERT_TRUE(abbild.open(QIODevice::WriteOnly));
    abbild.close();
    QProcessEnvironment zusatz;
    zusatz.insert(QStringLiteral("KADRELLO_TESTABBILD"), abbild.fileName());
    zusatz.insert(QStringLiteral("KADRELLO_BILD"), tmp.filePath(QStringLiteral("fenster.png")));
    zusatz.insert(QStringLiteral("KADRELLO_BILD_NACH"), QStringLiteral("0"));
    const Ausgabe lauf = ohneOberflaeche({QStringLiteral("-platform"), QStringLiteral("offscreen")}, zusatz);
    EXPECT_EQ(lauf.status, 0) << lauf.fehler;
    // Status 0 alone would not show that a window appeared; the picture does.
    EXPECT_TRUE(QFile::exists(tmp.filePath(QStringLiteral("fenster.png"))));
}

} // namespace
