// SPDX-License-Identifier: GPL-3.0-or-later
// What the card door leaves the user's driver: the card to read and nothing else of root's. The door is run as
// root exactly as pkexec would run it; the user is uid 65534.
#include "WurzelHilfe.h"
#include "suche/Suche.h"
#include "support/Karte.h"
#include "support/Medien.h"
#include "support/Pool.h"
#include "support/Warten.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

using namespace WurzelHilfe;
using namespace std::chrono_literals;

namespace {

QString lies(const QString& pfad) {
    QFile datei(pfad);
    return datei.open(QIODevice::ReadOnly) ? QString::fromUtf8(datei.readAll()) : QString();
}

qint64 treiberVon(const QString& arbeit) {
    return lies(arbeit + QStringLiteral("/.treiber")).section(QLatin1Char(' '), 0, 0).toLongLong();
}

QString statuszeile(qint64 pid, const QString& name) {
    for (const QString& zeile : lies(QStringLiteral("/proc/%1/status").arg(pid)).split(QLatin1Char('\n')))
        if (zeile.startsWith(name + QLatin1Char(':')))
            return zeile.mid(name.size() + 1).simplified();
    return {};
}

// A search on a card large enough that PhotoRec is still reading it while the test looks.
class Tuer : public ::testing::Test {
protected:
    void SetUp() override {
        if (::geteuid() != 0)
            GTEST_SKIP() << "the card door runs as root";
    }

    // Starts a search and waits until PhotoRec reports.
    bool sucheLaeuft(Schauplatz& platz) {
        const Antwort antwort = helfer({platz.geraet(), platz.arbeit});
        EXPECT_EQ(antwort.status, 0) << antwort.ausgabe.toStdString();
        return antwort.status == 0 &&
               warteBis([&] { return QFileInfo(platz.arbeit + QStringLiteral("/.fortschritt")).size() > 0; }, 30'000);
    }

    // The user removes the whole work folder, as they would with `rm -rf`.
    static void nutzerRaeumtAuf(const QString& arbeit) {
        EXPECT_EQ(alsNutzer(QStringLiteral("rm -rf -- \"$1\" && echo weg"), {arbeit}), QStringLiteral("weg"));
        EXPECT_FALSE(QFileInfo::exists(arbeit));
    }
};

} // namespace

TEST_F(Tuer, derTreiber_kannDieKarteNurLesen_undHaeltNichtsVonRoot) {
    Schauplatz platz(16LL << 30);
    if (!platz.grund.isEmpty())
        GTEST_SKIP() << platz.grund.toStdString();
    ASSERT_TRUE(sucheLaeuft(platz));
    const qint64 treiber = treiberVon(platz.arbeit);
    ASSERT_GT(treiber, 0);
    struct stat karte {};
    ASSERT_EQ(::stat(QFile::encodeName(platz.geraet()).constData(), &karte), 0);

    // Everything the search runs is the user's, without a capability or a way to gain one.
    const QList<qint64> prozesse = prozesseIn(platz.arbeit);
    EXPECT_GE(prozesse.size(), 4) << "the driver, tmux, the pane's shell and PhotoRec";
    const QString nutzer = QStringLiteral("%1 %1 %1 %1").arg(kNutzer);
    for (const qint64 pid : prozesse) {
        SCOPED_TRACE(lies(QStringLiteral("/proc/%1/comm").arg(pid)).trimmed().toStdString());
        EXPECT_EQ(statuszeile(pid, QStringLiteral("Uid")), nutzer);
        EXPECT_EQ(statuszeile(pid, QStringLiteral("Gid")), nutzer);
        EXPECT_EQ(statuszeile(pid, QStringLiteral("Groups")), QString::number(kNutzer));
        for (const char* faehigkeiten : {"CapInh", "CapPrm", "CapEff", "CapAmb"})
            EXPECT_EQ(statuszeile(pid, QLatin1String(faehigkeiten)), QStringLiteral("0000000000000000"));
        EXPECT_EQ(statuszeile(pid, QStringLiteral("NoNewPrivs")), QStringLiteral("1"));
    }

    // Of root's, the driver holds the card, read-only, and nothing else.
    int kartenDeskriptoren = 0;
    const QString fds = QStringLiteral("/proc/%1/fd").arg(treiber);
    for (const QString& fd : QDir(fds).entryList(QDir::System | QDir::NoDotAndDotDot)) {
        char verweis[4096] = {};
        ::readlink(QFile::encodeName(fds + QLatin1Char('/') + fd).constData(), verweis, sizeof verweis - 1);
        const QString ziel = QFile::decodeName(verweis);
        struct stat info {};
        if (::stat(QFile::encodeName(fds + QLatin1Char('/') + fd).constData(), &info) != 0 || info.st_uid != 0 ||
            S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode) || ziel == QLatin1String("/dev/null") ||
            ziel.startsWith(QStringLiteral("anon_inode:")))
            continue;
        EXPECT_TRUE(S_ISBLK(info.st_mode) && info.st_rdev == karte.st_rdev) << ziel.toStdString();
        const QString flags = lies(QStringLiteral("/proc/%1/fdinfo/%2").arg(treiber).arg(fd))
                                  .section(QStringLiteral("flags:"), 1)
                                  .section(QLatin1Char('\n'), 0, 0)
                                  .trimmed();
        EXPECT_EQ(flags.toInt(nullptr, 8) & O_ACCMODE, O_RDONLY) << ziel.toStdString();
        ++kartenDeskriptoren;
    }
    EXPECT_EQ(kartenDeskriptoren, 1);

    // The user reaches the search's card node through the driver, and may read it, as the driver does; writing
    // through it, or through the system's node, or changing its rights, is refused.
    const QString knoten = QStringLiteral("/proc/%1/root/run/kadrello/karte").arg(treiber);
    EXPECT_EQ(alsNutzer(QStringLiteral("{ : 3<\"$1\"; } 2>/dev/null && echo lesen; "
                                       "{ : 3<>\"$1\"; } 2>/dev/null && echo schreiben; "
                                       "chmod 0666 \"$1\" 2>/dev/null && echo chmod; "
                                       "{ : 3<>\"$2\"; } 2>/dev/null && echo geraet; echo ende"),
                        {knoten, platz.geraet()}),
              QStringLiteral("lesen\nende"));
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/run/kadrello/karte"))) << "only in the search's namespace";

    QFile(platz.arbeit + QStringLiteral("/.stopp")).open(QIODevice::WriteOnly);
    EXPECT_EQ(platz.fertig({}, 30'000), QStringLiteral("gestoppt"));
    EXPECT_TRUE(warteBis([&] { return prozesseIn(platz.arbeit).isEmpty(); }, 5'000));
    platz.pruefeUnversehrt(false);
}

namespace {

enum class Opfer { Tuer, Treiber, PhotoRec };

struct Todesfall {
    const char* name;
    Opfer opfer;
};

void PrintTo(const Todesfall& fall, std::ostream* aus) {
    *aus << fall.name;
}

class TodImLauf : public Tuer, public ::testing::WithParamInterface<Todesfall> {
protected:
    // SIGKILL to the door at moments of its short life: before, during and after the checks and the hand-over.
    void toeteDieTuer(Schauplatz& platz) {
        for (const int ms : {0, 2, 5, 10, 20, 40, 80}) {
            SCOPED_TRACE(ms);
            QProcess tuer;
            QProcessEnvironment umgebung;
            umgebung.insert(QStringLiteral("PKEXEC_UID"), QString::number(kNutzer));
            tuer.setProcessEnvironment(umgebung);
            tuer.start(QStringLiteral(KADRELLO_KARTENHELFER_TEST), {platz.geraet(), platz.arbeit});
            ASSERT_TRUE(tuer.waitForStarted());
            QThread::msleep(static_cast<unsigned long>(ms));
            ::kill(static_cast<pid_t>(tuer.processId()), SIGKILL);
            tuer.waitForFinished();
            // Came the driver to life all the same, it is stopped as the window would stop it.
            if (warteBis([&] { return QFileInfo::exists(platz.arbeit + QStringLiteral("/.treiber")); }, 1'000)) {
                alsNutzer(QStringLiteral("touch -- \"$1/.stopp\""), {platz.arbeit});
                EXPECT_FALSE(platz.fertig({}, 30'000).isEmpty());
            }
            EXPECT_TRUE(warteBis([&] { return prozesseIn(platz.arbeit).isEmpty(); }, 5'000));
            nutzerRaeumtAuf(platz.arbeit);
            alsNutzer(QStringLiteral("mkdir -m 0700 -- \"$1\""), {platz.arbeit});
        }
    }
};

} // namespace

// However the search is cut off, whatever it left in the destination the user can remove, and nothing of it
// runs on.
TEST_P(TodImLauf, hinterlaesstNichtsWasDerNutzerNichtEntfernenKann) {
    Schauplatz platz(16LL << 30);
    if (!platz.grund.isEmpty())
        GTEST_SKIP() << platz.grund.toStdString();
    if (GetParam().opfer == Opfer::Tuer) {
        toeteDieTuer(platz);
    } else {
        ASSERT_TRUE(sucheLaeuft(platz));
        qint64 opfer = treiberVon(platz.arbeit);
        if (GetParam().opfer == Opfer::PhotoRec)
            for (const qint64 pid : prozesseIn(platz.arbeit))
                if (lies(QStringLiteral("/proc/%1/comm").arg(pid)).trimmed() == QLatin1String("photorec"))
                    opfer = pid;
        ASSERT_GT(opfer, 0);
        ASSERT_EQ(::kill(static_cast<pid_t>(opfer), SIGKILL), 0);
        if (GetParam().opfer == Opfer::PhotoRec) {
            EXPECT_EQ(platz.fertig({}, 30'000), QStringLiteral("fehlgeschlagen"));
        }
        EXPECT_TRUE(warteBis([&] { return prozesseIn(platz.arbeit).isEmpty(); }, 5'000));
        nutzerRaeumtAuf(platz.arbeit);
    }
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/run/kadrello/karte")));
    platz.pruefeUnversehrt();
}

INSTANTIATE_TEST_SUITE_P(Faelle, TodImLauf,
                         ::testing::Values(Todesfall{"Tuer", Opfer::Tuer}, Todesfall{"Treiber", Opfer::Treiber},
                                           Todesfall{"PhotoRec", Opfer::PhotoRec}),
                         [](const auto& fall) { return std::string(fall.param.name); });

// A work folder on a file system in user space (here NTFS through ntfs-3g, which says every file is the user's)
// with links to root's files planted by the user: the driver, running as the user, reaches none of them.
TEST_F(Tuer, einFuseArbeitsordner_gibtDemTreiberNichtsMehrAlsDemNutzer) {
    Schauplatz platz;
    if (!platz.grund.isEmpty())
        GTEST_SKIP() << platz.grund.toStdString();
    const QString bild = platz.tmp.filePath(QStringLiteral("ntfs.img"));
    const QString fuse = platz.tmp.filePath(QStringLiteral("fuse"));
    QDir().mkdir(fuse);
    QFile(bild).open(QIODevice::WriteOnly);
    QFile::resize(bild, 64LL << 20);
    if (const QString fehler = Medien::fuehreAus(
            QStringLiteral("mkntfs"), {QStringLiteral("-F"), QStringLiteral("-Q"), QStringLiteral("-q"), bild});
        !fehler.isEmpty())
        GTEST_SKIP() << "mkntfs: " << fehler.toStdString();
    if (const QString fehler = Medien::fuehreAus(
            QStringLiteral("ntfs-3g"),
            {QStringLiteral("-o"), QStringLiteral("uid=%1,gid=%1,umask=077,allow_other").arg(kNutzer), bild, fuse});
        !fehler.isEmpty())
        GTEST_SKIP() << "ntfs-3g: " << fehler.toStdString();
    const QString arbeit = fuse + QStringLiteral("/arbeit");
    const QString k = platz.kanarien;
    const QString gelegt =
        alsNutzer(QStringLiteral(
                      "mkdir -m 0700 \"$1\" && cd \"$1\" && ln -s \"$2/geheim\" .fortschritt && ln -s \"$2/passwd\" "
                      ".fertig.neu && ln -s \"$2/passwd\" .treiber.neu && ln -s \"$2/versteck\" fund.1 && echo gelegt"),
                  {arbeit, k});

    const Antwort antwort = helfer({platz.geraet(), arbeit});
    const QString wort = antwort.status == 0 ? platz.fertig(arbeit) : QString();
    const QStringList funde =
        QDir(arbeit + QStringLiteral("/ablage/fund.1")).entryList({QStringLiteral("f*")}, QDir::Files);
    ::umount2(QFile::encodeName(fuse).constData(), MNT_DETACH);

    ASSERT_EQ(gelegt, QStringLiteral("gelegt"));
    ASSERT_EQ(antwort.status, 0) << antwort.ausgabe.toStdString();
    EXPECT_EQ(wort, QStringLiteral("normal"));
    EXPECT_EQ(funde.size(), 1);
    platz.pruefeUnversehrt();
}

// The destination's reserved blocks are root's. The user filled it up to the last few blocks of their own; the
// search, running as the user, ends "voll" without touching the reserve, and all it wrote is the user's.
TEST_F(Tuer, einVollesExt4Ziel_endetVoll_undLaesstRootsReserve) {
    Schauplatz platz(64LL << 20, [](const QString& ordner, const QString& abbild) {
        Karte::Dateien dateien;
        Medien::Clip clip;
        clip.sekunden = 4, clip.breite = 1280, clip.hoehe = 720, clip.zusatz = QStringLiteral("-b:v 4M");
        for (const QString& name : {QStringLiteral("A.MP4"), QStringLiteral("B.MP4")}) {
            const QString lokal = ordner + QLatin1Char('/') + name;
            if (const QString fehler = Medien::erzeuge(lokal, clip); !fehler.isEmpty())
                return fehler;
            dateien.append({QStringLiteral("DCIM/100TEST/") + name, lokal});
        }
        return Karte::baue(abbild, 64LL << 20, dateien, {dateien[0].first, dateien[1].first});
    });
    if (!platz.grund.isEmpty())
        GTEST_SKIP() << platz.grund.toStdString();
    const QString bild = platz.tmp.filePath(QStringLiteral("ext4.img"));
    const QString platte = platz.tmp.filePath(QStringLiteral("platte"));
    QDir().mkdir(platte);
    QFile(bild).open(QIODevice::WriteOnly);
    QFile::resize(bild, 100LL << 20);
    if (const QString fehler =
            Medien::fuehreAus(QStringLiteral("mkfs.ext4"), {QStringLiteral("-q"), QStringLiteral("-m"),
                                                            QStringLiteral("5"), QStringLiteral("-F"), bild});
        !fehler.isEmpty())
        GTEST_SKIP() << "mkfs.ext4: " << fehler.toStdString();
    if (const QString fehler =
            Medien::fuehreAus(QStringLiteral("mount"), {QStringLiteral("-o"), QStringLiteral("loop"), bild, platte});
        !fehler.isEmpty())
        GTEST_SKIP() << "mount: " << fehler.toStdString();
    const QString ziel = platte + QStringLiteral("/ziel");
    QDir().mkdir(ziel);
    ::chown(QFile::encodeName(ziel).constData(), kNutzer, kNutzer);
    struct statvfs vorher {};
    ASSERT_EQ(::statvfs(QFile::encodeName(platte).constData(), &vorher), 0);
    const fsblkcnt_t reserve = vorher.f_bfree - vorher.f_bavail;
    ASSERT_GT(reserve, 0U);
    // The user leaves 200 KiB of their own: room for the driver's notes and PhotoRec's log, not for a clip.
    const qint64 fuellen = static_cast<qint64>(vorher.f_bavail * vorher.f_frsize) - (200 << 10);
    ASSERT_EQ(
        alsNutzer(QStringLiteral("fallocate -l \"$2\" \"$1/fueller\" && echo voll"), {ziel, QString::number(fuellen)}),
        QStringLiteral("voll"));

    SucheUmgebung umgebung = SucheUmgebung::standard(testPool());
    umgebung.aushaengen = [](const Laufwerk&, QObject*, auto fertig) { fertig({true, {}}); };
    umgebung.einhaengen = [](const Laufwerk&, QObject*, auto fertig) { fertig({true, {}}); };
    umgebung.kartenHelfer = [] { return Ergebnis<QString>(QStringLiteral(KADRELLO_KARTENHELFER_TEST)); };
    Suche* suche = nullptr;
    umgebung.alsAdministrator = [&](const QString&, const QStringList& argumente, QObject*,
                                    std::function<void(int, const QByteArray&)> fertig) {
        // The user's own Kadrello would have made the work folder; this test makes it as root.
        ::chown(QFile::encodeName(*suche->ordner()).constData(), kNutzer, kNutzer);
        const Antwort antwort = helfer(argumente);
        fertig(antwort.status, antwort.ausgabe);
    };
    Suche echteSuche(umgebung);
    suche = &echteSuche;
    echteSuche.starte({platz.geraet().mid(5), QStringLiteral("Karte"), 64LL << 20, false}, ziel);
    const bool geendet = warteBis([&] { return echteSuche.zustand().art != Suche::Zustand::Art::Laeuft; }, 60'000);
    const Suche::Zustand zustand = echteSuche.zustand();
    struct statvfs nachher {};
    ::statvfs(QFile::encodeName(platte).constData(), &nachher);
    const QMap<QString, QString> dateien = abdruck(ziel);
    echteSuche.zuruecksetzen();
    Medien::fuehreAus(QStringLiteral("umount"), {platte});

    ASSERT_TRUE(geendet);
    EXPECT_EQ(zustand.art, Suche::Zustand::Art::Abgebrochen);
    EXPECT_TRUE(zustand.text.startsWith(QStringLiteral("Der Speicherort ist voll."))) << zustand.text.toStdString();
    EXPECT_GE(nachher.f_bfree, reserve) << "root's reserve is untouched";
    EXPECT_GT(dateien.size(), 3);
    for (const auto& [pfad, wert] : dateien.asKeyValueRange())
        EXPECT_TRUE(wert.startsWith(QStringLiteral("%1:").arg(kNutzer)))
            << pfad.toStdString() << " " << wert.toStdString();
    platz.pruefeUnversehrt();
}

// A failing card copied first, the whole way from the window's search through the door: ddrescue, as the user,
// reads the loop device the door opened, its map in the user's folder beside the image marks exactly the two
// bad places, and the search in the image finds both clips around them. The card is only read, the image is
// the user's and goes when the user deletes it.
TEST_F(Tuer, eineFehlerhafteKarte_wirdZuerstGesichert_undImAbbildDurchsucht) {
    constexpr qint64 mib = 1 << 20;
    const Fehlerplatte::Bereiche kaputt{{20 * mib, 20 * mib + 65536}, {32 * mib, 32 * mib + 8192}};
    Schauplatz platz(
        64 * mib,
        [](const QString& ordner, const QString& abbild) {
            const QString a = ordner + QStringLiteral("/a.mp4");
            const QString b = ordner + QStringLiteral("/b.mp4");
            for (const QString& clip : {a, b})
                if (const QString fehler = Medien::erzeuge(clip, {}); !fehler.isEmpty())
                    return fehler;
            return Karte::baueRoh(abbild, 64 * mib, {{10 * mib, a}, {40 * mib, b}});
        },
        kaputt);
    if (!platz.grund.isEmpty())
        GTEST_SKIP() << platz.grund.toStdString();

    SucheUmgebung umgebung = SucheUmgebung::standard(testPool());
    umgebung.aushaengen = [](const Laufwerk&, QObject*, auto fertig) { fertig({true, {}}); };
    umgebung.einhaengen = [](const Laufwerk&, QObject*, auto fertig) { fertig({true, {}}); };
    umgebung.kartenHelfer = [] { return Ergebnis<QString>(QStringLiteral(KADRELLO_KARTENHELFER_TEST)); };
    Suche* suche = nullptr;
    QStringList tuerArgumente;
    umgebung.alsAdministrator = [&](const QString&, const QStringList& argumente, QObject*,
                                    std::function<void(int, const QByteArray&)> fertig) {
        ::chown(QFile::encodeName(*suche->ordner()).constData(), kNutzer, kNutzer);
        tuerArgumente = argumente;
        const Antwort antwort = helfer(argumente);
        fertig(antwort.status, antwort.ausgabe);
    };
    Suche echteSuche(umgebung);
    suche = &echteSuche;
    bool kopiertSichtbar = false;
    QObject::connect(&echteSuche, &Suche::sicherungGeaendert, [&] { kopiertSichtbar = true; });
    echteSuche.starte({platz.geraet().mid(5), QStringLiteral("Karte"), 64 * mib, false}, platz.ziel, true);
    ASSERT_TRUE(warteBis([&] { return echteSuche.zustand().art != Suche::Zustand::Art::Laeuft; }, 120'000));

    EXPECT_EQ(tuerArgumente.value(2), QStringLiteral("--sichern"));
    EXPECT_EQ(echteSuche.zustand(), Suche::Zustand::fertig()) << echteSuche.zustand().text.toStdString();
    EXPECT_TRUE(kopiertSichtbar);
    ASSERT_TRUE(echteSuche.lesefehler().has_value());
    EXPECT_EQ(*echteSuche.lesefehler(), (Treiber::Lesefehler{2, 65536 + 8192}));
    const QString name = QFileInfo(platz.geraet()).fileName();
    EXPECT_EQ(echteSuche.abbild(), platz.ziel + QStringLiteral("/Kadrello-Abbild ") + name + QStringLiteral(".img"));
    const QStringList karte = lies(*echteSuche.abbild() + QStringLiteral(".map"))
                                  .split(QLatin1Char('\n'), Qt::SkipEmptyParts)
                                  .filter(QRegularExpression(QStringLiteral("^0x")));
    EXPECT_EQ(karte.filter(QRegularExpression(QStringLiteral("-$"))),
              (QStringList{QStringLiteral("0x01400000  0x00010000  -"), QStringLiteral("0x02000000  0x00002000  -")}));
    EXPECT_EQ(echteSuche.funde().size(), 2);
    EXPECT_TRUE(prozesseIn(platz.ziel).isEmpty());
    platz.pruefeUnversehrt();

    EXPECT_TRUE(echteSuche.loescheAbbild());
    EXPECT_FALSE(QFileInfo::exists(platz.ziel + QStringLiteral("/Kadrello-Abbild ") + name + QStringLiteral(".img")));
    EXPECT_FALSE(echteSuche.abbild().has_value());
    echteSuche.zuruecksetzen();
}
