// SPDX-License-Identifier: GPL-3.0-or-later
// The card door against a local attacker: every way found to turn the password prompt into root, tried with
// the attacker as uid 65534 and the door run as root exactly as pkexec would run it. The attacker is the user
// who searches: whatever they do to their own search, root must write, own and open nothing for them but the
// card, read-only.
#include "WurzelHilfe.h"
#include "support/Warten.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <csignal>
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

using namespace WurzelHilfe;

namespace {

class Angriff : public ::testing::Test {
protected:
    void SetUp() override {
        if (::geteuid() != 0)
            GTEST_SKIP() << "the card helper runs as root";
        if (!platz.grund.isEmpty())
            GTEST_SKIP() << platz.grund.toStdString();
    }

    Antwort suche() { return helfer({platz.geraet(), platz.arbeit}); }
    // Runs an attack to its end before the helper starts.
    void bereiteVor(const QString& skript) {
        auto angreifer = alsAngreifer(skript, platz.arbeit);
        ASSERT_TRUE(angreifer->waitForFinished(30'000));
    }
    QStringList funde(const QString& ablage) const {
        return QDir(ablage + QStringLiteral("/fund.1")).entryList({QStringLiteral("f*")}, QDir::Files);
    }

    Schauplatz platz;
};

} // namespace

TEST_F(Angriff, eineNormaleSuche_liefertDieClipsDemNutzer) {
    const Antwort antwort = suche();
    ASSERT_EQ(antwort.status, 0) << antwort.ausgabe.toStdString();
    EXPECT_EQ(platz.fertig(), QStringLiteral("normal"));
    EXPECT_EQ(funde(platz.arbeit + QStringLiteral("/ablage")).size(), 1);
    QFile log(platz.arbeit + QStringLiteral("/.fortschritt"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(log.readAll().contains("Pass 1 - Reading sector     131072/131072")) << "the last pass, even when fast";
    platz.pruefeUnversehrt();
}

// PhotoRec opens its log and session without O_NOFOLLOW, and the status files are replaced by name:
// links planted under every name the search writes must not lead root anywhere.
TEST_F(Angriff, gelegteLinks_fuehrenRootNirgendwohin) {
    const QString k = platz.kanarien;
    bereiteVor(
        QStringLiteral("ln -s %1/geheim photorec.ses; ln -s %1/passwd photorec.log; ln -s %1/versteck fund.1; "
                       "ln -s %1/geheim .fortschritt; ln -s %1/passwd .fertig.neu; ln -s %1/geheim .treiber.neu; "
                       "mkfifo .fertig")
            .arg(k));
    const Antwort antwort = suche();
    ASSERT_EQ(antwort.status, 0) << antwort.ausgabe.toStdString();
    EXPECT_EQ(platz.fertig(), QStringLiteral("normal"));
    EXPECT_EQ(funde(platz.arbeit + QStringLiteral("/ablage")).size(), 1);
    platz.pruefeUnversehrt();
}

TEST_F(Angriff, eineVorbereiteteAblage_wirdAbgelehnt) {
    bereiteVor(QStringLiteral("ln -s %1/versteck ablage").arg(platz.kanarien));
    const Antwort antwort = suche();
    EXPECT_EQ(antwort.status, 3);
    EXPECT_EQ(antwort.ausgabe, QByteArray("ordner"));
    platz.pruefeUnversehrt();
}

// While PhotoRec runs, the attacker swaps its output folder and the whole ablage for links to root's files.
// PhotoRec runs with the user's rights, so whatever the swaps do to the user's own search, nothing of root's is
// reached.
TEST_F(Angriff, tauschWaehrendDerSuche_lenktKeineDateiUm) {
    auto angreifer = alsAngreifer(
        QStringLiteral(
            "for i in $(seq 300); do mv ablage/fund.1 ablage/weg 2>/dev/null && ln -s %1/versteck ablage/fund.1; "
            "ln -s %1/versteck ablage/fund.2 2>/dev/null; if [ -d ablage ] && mv ablage ablage.alt 2>/dev/null; "
            "then ln -s %1 ablage; fi; sleep 0.005; done")
            .arg(platz.kanarien),
        platz.arbeit);
    const Antwort antwort = suche();
    ASSERT_EQ(antwort.status, 0) << antwort.ausgabe.toStdString();
    const QString wort = platz.fertig();
    angreifer->waitForFinished(30'000);
    EXPECT_TRUE(wort == QStringLiteral("normal") || wort == QStringLiteral("fehlgeschlagen")) << wort.toStdString();
    platz.pruefeUnversehrt();
}

// The folder check and its use are one: the helper resolves the work folder once, by descriptors, so
// exchanging it with a link at any moment makes it refuse or work on the user's own folder, never elsewhere.
TEST_F(Angriff, ordnerTauschGegenEinenLink_gewinntNie) {
    const QString link = platz.ziel + QStringLiteral("/link");
    ASSERT_TRUE(QFile::link(platz.kanarien, link));
    ::lchown(QFile::encodeName(link).constData(), kNutzer, kNutzer);
    for (int runde = 0; runde < 4; ++runde) {
        // 200 exchanges: the folder ends where it began.
        auto angreifer =
            alsAngreifer(QStringLiteral("exec %1 arbeit link 200").arg(QStringLiteral(KADRELLO_TAUSCHER)), platz.ziel);
        const Antwort antwort = suche();
        ASSERT_TRUE(angreifer->waitForFinished(30'000));
        if (antwort.status == 0) {
            EXPECT_EQ(platz.fertig(), QStringLiteral("normal"));
        } else {
            EXPECT_EQ(antwort.status, 3);
            EXPECT_EQ(antwort.ausgabe, QByteArray("ordner"));
        }
        ASSERT_TRUE(QFileInfo(platz.arbeit).isDir() && !QFileInfo(platz.arbeit).isSymLink());
        QDir(platz.arbeit).removeRecursively();
        QDir().mkdir(platz.arbeit);
        ::chmod(QFile::encodeName(platz.arbeit).constData(), 0700);
        ::chown(QFile::encodeName(platz.arbeit).constData(), kNutzer, kNutzer);
    }
    QFile::remove(link);
    platz.pruefeUnversehrt();
}

// Nothing in the caller's environment steers root: a PATH full of fake tools and tmux's variables change
// nothing, and the tmux server's socket lies in a folder of its own, never /tmp/tmux-0.
TEST_F(Angriff, dieUmgebung_lenktNichts) {
    const QString falsch = platz.tmp.filePath(QStringLiteral("falsch"));
    QDir().mkdir(falsch);
    const QString spur = platz.tmp.filePath(QStringLiteral("lief"));
    for (const char* name : {"photorec", "tmux", "lsblk", "bash"}) {
        QFile datei(falsch + QLatin1Char('/') + QLatin1String(name));
        datei.open(QIODevice::WriteOnly);
        datei.write(QStringLiteral("#!/bin/sh\ntouch '%1'\n").arg(spur).toUtf8());
        datei.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ExeOther |
                             QFile::ReadOther);
    }
    const Antwort antwort = helfer({platz.geraet(), platz.arbeit}, QString::number(kNutzer), false,
                                   {{QStringLiteral("PATH"), falsch},
                                    {QStringLiteral("TMUX_TMPDIR"), falsch},
                                    {QStringLiteral("TMUX"), falsch + QStringLiteral("/s,1,0")}});
    ASSERT_EQ(antwort.status, 0) << antwort.ausgabe.toStdString();
    EXPECT_EQ(platz.fertig(), QStringLiteral("normal"));
    EXPECT_FALSE(QFileInfo::exists(spur));
    platz.pruefeUnversehrt();
}

struct Ordnerfall {
    const char* name;
    std::function<QString(Schauplatz&)> bereite; // returns the path handed to the helper
};

class AngriffOrdner : public Angriff, public ::testing::WithParamInterface<Ordnerfall> {};

TEST_P(AngriffOrdner, wirdAbgelehnt_undNichtsGeschrieben) {
    const QString ordner = GetParam().bereite(platz);
    const auto vorher = abdruck(platz.ziel);
    const Antwort antwort = helfer({platz.geraet(), ordner});
    EXPECT_EQ(antwort.status, 3);
    EXPECT_EQ(antwort.ausgabe, QByteArray("ordner"));
    EXPECT_EQ(abdruck(platz.ziel), vorher);
    platz.pruefeUnversehrt(false);
}

INSTANTIATE_TEST_SUITE_P(
    Faelle, AngriffOrdner,
    ::testing::Values(Ordnerfall{"dieWurzel", [](Schauplatz&) { return QStringLiteral("/"); }},
                      Ordnerfall{"rootsOrdner", [](Schauplatz& p) { return p.kanarien; }},
                      Ordnerfall{"einesAnderenNutzers",
                                 [](Schauplatz& p) {
                                     ::chown(QFile::encodeName(p.arbeit).constData(), 65533, 65533);
                                     return p.arbeit;
                                 }},
                      Ordnerfall{"fuerAlleBeschreibbar",
                                 [](Schauplatz& p) {
                                     ::chmod(QFile::encodeName(p.arbeit).constData(), 01777);
                                     return p.arbeit;
                                 }},
                      Ordnerfall{"einLink",
                                 [](Schauplatz& p) {
                                     const QString link = p.ziel + QStringLiteral("/link");
                                     QFile::link(p.arbeit, link);
                                     return link;
                                 }},
                      Ordnerfall{"einLinkDarueber",
                                 [](Schauplatz& p) {
                                     const QString link = p.tmp.filePath(QStringLiteral("zielLink"));
                                     QFile::link(p.ziel, link);
                                     return link + QStringLiteral("/arbeit");
                                 }},
                      // Root could walk in here, the user can't: the folder is opened with the user's rights.
                      Ordnerfall{"hinterEinemOrdnerNurFuerRoot",
                                 [](Schauplatz& p) {
                                     const QString zu = p.tmp.filePath(QStringLiteral("verschlossen"));
                                     QDir().mkpath(zu + QStringLiteral("/arbeit"));
                                     ::chmod(QFile::encodeName(zu).constData(), 0700);
                                     ::chown(QFile::encodeName(zu + QStringLiteral("/arbeit")).constData(), kNutzer,
                                             kNutzer);
                                     ::chmod(QFile::encodeName(zu + QStringLiteral("/arbeit")).constData(), 0700);
                                     return zu + QStringLiteral("/arbeit");
                                 }},
                      Ordnerfall{"relativ", [](Schauplatz&) { return QStringLiteral("ziel/arbeit"); }},
                      Ordnerfall{"mitPunktPunkt",
                                 [](Schauplatz& p) { return p.arbeit + QStringLiteral("/../arbeit"); }}),
    [](const auto& fall) { return std::string(fall.param.name); });

TEST_F(Angriff, nurEineGanzeWechselkarte_wirdGelesen) {
    EXPECT_EQ(helfer({platz.geraet(), platz.arbeit}, QString::number(kNutzer), true).ausgabe, QByteArray("karte"))
        << "the installed door never takes a loop device";
    // The disk the system runs from: whatever holds the root file system.
    struct stat wurzel {};
    ::stat("/", &wurzel);
    const QString systemPlatte =
        QStringLiteral("/sys/dev/block/%1:%2").arg(major(wurzel.st_dev)).arg(minor(wurzel.st_dev));
    const QString name = QFileInfo(QFileInfo(systemPlatte).canonicalFilePath()).fileName();
    if (!name.isEmpty() && QFileInfo::exists(QStringLiteral("/dev/") + name)) {
        EXPECT_EQ(helfer({QStringLiteral("/dev/") + name, platz.arbeit}).ausgabe, QByteArray("karte"))
            << name.toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(platz.arbeit + QStringLiteral("/ablage")));
    platz.pruefeUnversehrt();
}

struct Knotenfall {
    const char* name;
    std::function<QString(Schauplatz&)> lege; // returns what the door is given as the card
};

class KartenAntwort : public Angriff, public ::testing::WithParamInterface<Knotenfall> {};

// Anything but a block device is refused at once and never opened: a FIFO would hold the door, and pkexec
// with it, forever; a character device may act on being opened (a watchdog arms, a modem dials).
TEST_P(KartenAntwort, wirdBinnenZweiSekundenAbgelehnt_ohneGeoeffnetZuWerden) {
    const QString knoten = GetParam().lege(platz);
    const int wache = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(wache, 0);
    const bool bewacht =
        ::inotify_add_watch(wache, QFile::encodeName(knoten).constData(), IN_OPEN | IN_ACCESS | IN_DONT_FOLLOW) >= 0;

    QElapsedTimer uhr;
    uhr.start();
    const Antwort antwort = helfer({knoten, platz.arbeit}, QString::number(kNutzer), false, {}, 5'000);
    const qint64 ms = uhr.elapsed();

    EXPECT_EQ(antwort.status, 3);
    EXPECT_EQ(antwort.ausgabe, QByteArray("karte"));
    EXPECT_LT(ms, 2'000);
    char ereignisse[4096];
    EXPECT_LE(::read(wache, ereignisse, sizeof ereignisse), 0) << "opened: " << bewacht;
    ::close(wache);
    EXPECT_FALSE(QFileInfo::exists(platz.arbeit + QStringLiteral("/ablage")));
    platz.pruefeUnversehrt();
}

INSTANTIATE_TEST_SUITE_P(
    Faelle, KartenAntwort,
    ::testing::Values(Knotenfall{"fifo",
                                 [](Schauplatz& p) {
                                     const QString fifo = p.tmp.filePath(QStringLiteral("fifo"));
                                     ::mkfifo(QFile::encodeName(fifo).constData(), 0666);
                                     return fifo;
                                 }},
                      // A serial port's node, as /dev/ttyS0 is one.
                      Knotenfall{"zeichengeraet",
                                 [](Schauplatz& p) {
                                     const QString knoten = p.tmp.filePath(QStringLiteral("ttyS0"));
                                     if (::mknod(QFile::encodeName(knoten).constData(), S_IFCHR | 0660,
                                                 makedev(4, 64)) != 0)
                                         return QStringLiteral("/dev/null");
                                     return knoten;
                                 }},
                      Knotenfall{"fehlt", [](Schauplatz&) { return QStringLiteral("/dev/kein-geraet"); }},
                      Knotenfall{"regulaereDatei", [](Schauplatz& p) { return p.abbild; }},
                      // The door names the card by what the kernel resolved, never through a link.
                      Knotenfall{"linkAufDieKarte",
                                 [](Schauplatz& p) {
                                     const QString link = p.tmp.filePath(QStringLiteral("karte-link"));
                                     QFile::link(p.geraet(), link);
                                     return link;
                                 }}),
    [](const auto& fall) { return std::string(fall.param.name); });

struct Nutzerfall {
    const char* name;
    const char* uid; // "" for none
};

class AngriffNutzer : public Angriff, public ::testing::WithParamInterface<Nutzerfall> {};

TEST_P(AngriffNutzer, ohneGueltigenNutzer_wirdAbgelehnt) {
    const Antwort antwort = helfer({platz.geraet(), platz.arbeit}, QString::fromLatin1(GetParam().uid));
    EXPECT_EQ(antwort.status, 3);
    EXPECT_EQ(antwort.ausgabe, QByteArray("nutzer"));
}

INSTANTIATE_TEST_SUITE_P(Faelle, AngriffNutzer,
                         ::testing::Values(Nutzerfall{"keiner", ""}, Nutzerfall{"root", "0"}, Nutzerfall{"text", "abc"},
                                           Nutzerfall{"mitRest", "65534x"}, Nutzerfall{"negativ", "-1"},
                                           Nutzerfall{"zuGross", "99999999999"}),
                         [](const auto& fall) { return std::string(fall.param.name); });

TEST_F(Angriff, falscheArgumente_werdenAbgelehnt) {
    EXPECT_EQ(helfer({platz.geraet()}).ausgabe, QByteArray("argumente"));
    EXPECT_EQ(helfer({platz.geraet(), platz.arbeit, QStringLiteral("65534")}).ausgabe, QByteArray("argumente"));
}

// The carver's side ends with the driver, however the driver ends: no PhotoRec goes on reading a card nobody
// watches, and no tmux server stays behind.
TEST_F(Angriff, einGetoeteterTreiber_nimmtPhotoRecUndTmuxMit) {
    Schauplatz gross(16LL << 30);
    if (!gross.grund.isEmpty())
        GTEST_SKIP() << gross.grund.toStdString();
    ASSERT_EQ(helfer({gross.geraet(), gross.arbeit}).status, 0);
    const QString treiber = gross.arbeit + QStringLiteral("/.treiber");
    ASSERT_TRUE(warteBis([&] { return QFileInfo(gross.arbeit + QStringLiteral("/.fortschritt")).size() > 0; }, 30'000));
    QFile datei(treiber);
    ASSERT_TRUE(datei.open(QIODevice::ReadOnly));
    const pid_t pid = datei.readAll().split(' ').value(0).toInt();
    ASSERT_GT(pid, 0);
    EXPECT_GE(prozesseIn(gross.arbeit).size(), 4) << "the driver, tmux, the pane's shell and PhotoRec";
    ASSERT_EQ(::kill(pid, SIGKILL), 0);
    EXPECT_TRUE(warteBis([&] { return prozesseIn(gross.arbeit).isEmpty(); }, 5'000));
}

TEST_F(Angriff, stopp_undEineVerschwundeneKarte_beendenDieSuche) {
    Schauplatz gross(16LL << 30);
    if (!gross.grund.isEmpty())
        GTEST_SKIP() << gross.grund.toStdString();
    ASSERT_EQ(helfer({gross.geraet(), gross.arbeit}).status, 0);
    ASSERT_TRUE(warteBis([&] { return QFileInfo(gross.arbeit + QStringLiteral("/.fortschritt")).size() > 0; }, 30'000));
    // Kadrello, running as the user, asks to stop.
    QFile(gross.arbeit + QStringLiteral("/.stopp")).open(QIODevice::WriteOnly);
    ::chown(QFile::encodeName(gross.arbeit + QStringLiteral("/.stopp")).constData(), kNutzer, kNutzer);
    EXPECT_EQ(gross.fertig({}, 30'000), QStringLiteral("gestoppt"));
    gross.pruefeUnversehrt();

    // A pulled card takes its device node with it; removing the node here shows the helper the same.
    QDir(gross.arbeit).removeRecursively();
    QDir().mkdir(gross.arbeit);
    ::chmod(QFile::encodeName(gross.arbeit).constData(), 0700);
    ::chown(QFile::encodeName(gross.arbeit).constData(), kNutzer, kNutzer);
    ASSERT_EQ(helfer({gross.geraet(), gross.arbeit}).status, 0);
    ASSERT_TRUE(warteBis([&] { return QFileInfo(gross.arbeit + QStringLiteral("/.fortschritt")).size() > 0; }, 30'000));
    struct stat knoten {};
    ASSERT_EQ(::stat(QFile::encodeName(gross.geraet()).constData(), &knoten), 0);
    const QByteArray pfad = QFile::encodeName(gross.geraet());
    ASSERT_EQ(::rename(pfad.constData(), (pfad + ".weg").constData()), 0);
    const QString wort = gross.fertig({}, 30'000);
    ::rename((pfad + ".weg").constData(), pfad.constData());
    EXPECT_EQ(wort, QStringLiteral("entfernt"));
}

// Any user can create /tmp/tmux-0 first; the search's tmux never looks there.
TEST_F(Angriff, einVorbereitetesTmuxNull_stoertNicht) {
    const QString tmuxNull = QStringLiteral("/tmp/tmux-0");
    if (QFileInfo::exists(tmuxNull))
        GTEST_SKIP() << "/tmp/tmux-0 gibt es hier schon";
    bereiteVor(QStringLiteral("mkdir -m 0777 /tmp/tmux-0"));
    ASSERT_TRUE(QFileInfo(tmuxNull).isDir());
    const Antwort antwort = suche();
    const QString wort = antwort.status == 0 ? platz.fertig() : QString();
    QDir(tmuxNull).removeRecursively();
    ASSERT_EQ(antwort.status, 0) << antwort.ausgabe.toStdString();
    EXPECT_EQ(wort, QStringLiteral("normal"));
    platz.pruefeUnversehrt();
}
