// SPDX-License-Identifier: GPL-3.0-or-later
// The driver with the real PhotoRec on card images: finds, progress, stopping, a full destination.

#include "TreiberHilfe.h"
#include "support/Karte.h"
#include "support/Medien.h"

#include <QFileInfo>
#include <QTemporaryDir>

#include <csignal>
#include <cstring>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

using namespace TreiberHilfe;
using namespace std::chrono_literals;

namespace {

// A small card with four kinds of deleted clips, and a large sparse card that keeps PhotoRec busy.
class TreiberSuche : public ::testing::Test {
protected:
    // The folder is static, so the card images in it survive from test to test; releasing it here
    // deletes them from disk.
    static void TearDownTestSuite() { s_ordner.reset(); }

    // Built on first use, once per test process (CTest runs every test in a process of its own).
    static const QString& kleineKarte() {
        static const QString pfad = [] {
            const QDir ordner(sammelordner());
            Karte::Dateien dateien;
            QStringList zuLoeschen;
            for (const QString& endung :
                 {QStringLiteral("mp4"), QStringLiteral("mov"), QStringLiteral("avi"), QStringLiteral("mkv")}) {
                const QString clip = ordner.filePath(QStringLiteral("clip.") + endung);
                EXPECT_EQ(Medien::erzeuge(clip, {}), QString());
                dateien.append({QStringLiteral("DCIM/100TEST/CLIP.") + endung.toUpper(), clip});
                zuLoeschen.append(dateien.last().first);
            }
            const QString abbild = ordner.filePath(QStringLiteral("klein.img"));
            EXPECT_EQ(Karte::baue(abbild, 256LL << 20, dateien, zuLoeschen), QString());
            return abbild;
        }();
        return pfad;
    }
    static const QString& grosseKarte() {
        static const QString pfad = [] {
            const QString abbild = QDir(sammelordner()).filePath(QStringLiteral("gross.img"));
            EXPECT_EQ(Karte::baueGross(abbild, sammelordner()), QString());
            return abbild;
        }();
        return pfad;
    }

    void SetUp() override {
        m_arbeit = m_tmp.filePath(QStringLiteral("arbeit"));
        QDir().mkdir(m_arbeit);
    }

    QString datei(const QString& name) const { return m_arbeit + QLatin1Char('/') + name; }

    // Created by whichever card is built first and then shared by both.
    static QString sammelordner() {
        if (!s_ordner)
            s_ordner = std::make_unique<QTemporaryDir>();
        return s_ordner->path();
    }
    static inline std::unique_ptr<QTemporaryDir> s_ordner;
    QTemporaryDir m_tmp;
    QString m_arbeit;
};

const QRegularExpression
    kDurchgang(QStringLiteral("^Pass (\\d+) - Reading sector\\s+(\\d+)/(\\d+), (\\d+) files? found$"));
const QRegularExpression kRestzeit(QStringLiteral("Estimated time to completion (\\d+)h(\\d+)m(\\d+)$"));

// The two forms may stand on different lines, so each flag stays set once a line has matched.
bool haeltBeideStatusFormen(const QString& fortschritt) {
    bool durchgang = false, restzeit = false;
    for (const QString& zeile : fortschritt.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        durchgang = durchgang || kDurchgang.match(zeile).hasMatch();
        restzeit = restzeit || kRestzeit.match(zeile).hasMatch();
    }
    return durchgang && restzeit;
}

// The process name in the stat line is in parentheses and may itself hold spaces or ")". Cutting
// two characters past the last ")" starts the list at field 3, so index 19 is field 22, the start
// time. For a process that is gone the result is empty.
QString starttimeVon(const QString& pid) {
    const QString stat = lies(QStringLiteral("/proc/%1/stat").arg(pid));
    return stat.mid(stat.lastIndexOf(QLatin1Char(')')) + 2).split(QLatin1Char(' ')).value(19);
}

} // namespace

TEST_F(TreiberSuche, bildModus_bringtGeloeschteClipsZurueck) {
    ASSERT_EQ(laufe({QStringLiteral("/usr/bin/photorec"), kleineKarte(), m_arbeit}), 0);

    EXPECT_EQ(lies(datei(QStringLiteral(".fertig"))), QStringLiteral("normal\n"));
    const QStringList gefunden = funde(m_arbeit);
    // Each pattern must match exactly one find: f0012345.avi fits, while six digits or an extra
    // suffix would not. The mov clip is expected with "_ftyp" in its name.
    for (const char* muster : {"^f\\d{7,}\\.mp4$", "^f\\d{7,}_ftyp\\.mov$", "^f\\d{7,}\\.avi$", "^f\\d{7,}\\.mkv$"})
        EXPECT_EQ(gefunden.filter(QRegularExpression(QString::fromLatin1(muster))).size(), 1)
            << muster << " in " << gefunden.join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(reportGeschlossen(m_arbeit));
    EXPECT_TRUE(QFileInfo::exists(datei(QStringLiteral("ablage/photorec.log"))));
    // .treiber holds "pid starttime"; the pid alone is part of the tmux socket's name, which must
    // be gone after the run.
    const QString pid = lies(datei(QStringLiteral(".treiber"))).section(QLatin1Char(' '), 0, 0);
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/tmp/tmux-%1/kadrello-%2").arg(geteuid()).arg(pid)));
    EXPECT_TRUE(prozesseMit(m_arbeit).isEmpty());
}

namespace {
struct Stopp {
    const char* name;
    bool perSignal; // SIGTERM to the driver instead of Kadrello's marker
    const char* wort;
};
void PrintTo(const Stopp& fall, std::ostream* aus) {
    *aus << fall.name;
}
class TreiberStopp : public TreiberSuche, public ::testing::WithParamInterface<Stopp> {};
} // namespace

// A stop ends PhotoRec cleanly within seconds however it is asked for; only Kadrello's own marker counts
// as "gestoppt", a driver killed from outside did not finish its search.
TEST_P(TreiberStopp, beendetPhotoRecSauber) {
    // Started without waiting for its end, since the test has to step in while the search runs.
    auto prozess = starte({QStringLiteral("/usr/bin/photorec"), grosseKarte(), m_arbeit});

    // Stopping before this point could hit a driver that hasn't started PhotoRec yet, which is a
    // different case.
    ASSERT_TRUE(warteAuf([&] { return haeltBeideStatusFormen(lies(datei(QStringLiteral(".fortschritt")))); }, 30s))
        << lies(datei(QStringLiteral(".fortschritt"))).toStdString();
    const QStringList treiber = lies(datei(QStringLiteral(".treiber"))).trimmed().split(QLatin1Char(' '));
    ASSERT_EQ(treiber.size(), 2);
    EXPECT_EQ(treiber[0].toLongLong(), prozess->processId());
    // A pid can be reused, so the start time beside it identifies the process; it has to be
    // compared while the driver still lives.
    EXPECT_EQ(treiber[1], starttimeVon(treiber[0]));
    EXPECT_FALSE(QFileInfo::exists(datei(QStringLiteral(".fertig"))));

    if (GetParam().perSignal)
        ::kill(static_cast<pid_t>(prozess->processId()), SIGTERM);
    else
        QFile(datei(QStringLiteral(".stopp"))).open(QIODevice::WriteOnly);

    EXPECT_TRUE(warteAuf([&] { return QFileInfo::exists(datei(QStringLiteral(".fertig"))); }, 15s));
    EXPECT_TRUE(prozess->waitForFinished(5'000));
    EXPECT_EQ(lies(datei(QStringLiteral(".fertig"))), QString::fromLatin1(GetParam().wort) + QLatin1Char('\n'));
    EXPECT_TRUE(reportGeschlossen(m_arbeit));
    EXPECT_TRUE(prozesseMit(m_arbeit).isEmpty()) << prozesseMit(m_arbeit).join(QLatin1Char(' ')).toStdString();
}

INSTANTIATE_TEST_SUITE_P(Treiber, TreiberStopp,
                         ::testing::Values(Stopp{"Markierung", false, "gestoppt"},
                                           Stopp{"SigtermAnTreiber", true, "fehlgeschlagen"}),
                         [](const auto& fall) { return std::string(fall.param.name); });

namespace {
class TreiberPfade : public TreiberSuche, public ::testing::WithParamInterface<const char*> {};
} // namespace

// Image and work folder reach PhotoRec unchanged whatever they hold, also as relative paths starting with a
// dash, and a name ending in ";" (which tmux would otherwise read as the end of its command).
TEST_P(TreiberPfade, erreichenPhotoRecUnveraendert) {
    const QString name = QString::fromUtf8(GetParam());
    const QString abbild = m_tmp.filePath(name);
    const QString arbeit = m_tmp.filePath(name + QStringLiteral(" arbeit"));
    // A hard link gives the image its odd name without copying 256 MiB; both names must lie on the
    // same file system.
    ASSERT_EQ(::link(QFile::encodeName(kleineKarte()).constData(), QFile::encodeName(abbild).constData()), 0);
    ASSERT_TRUE(QDir().mkdir(arbeit));

    ASSERT_EQ(laufe({QStringLiteral("/usr/bin/photorec"), name, name + QStringLiteral(" arbeit")}, m_tmp.path()), 0);

    EXPECT_EQ(lies(arbeit + QStringLiteral("/.fertig")), QStringLiteral("normal\n"));
    EXPECT_EQ(funde(arbeit).size(), 4) << funde(arbeit).join(QLatin1Char(' ')).toStdString();
    // The driver was given a relative name, yet the log must show the absolute path, with its
    // special characters intact.
    EXPECT_TRUE(lies(arbeit + QStringLiteral("/ablage/photorec.log")).contains(abbild));
    // The three entries are the folder from SetUp, the image and its work folder. A fourth would
    // mean that part of a name was taken as a command or as another path.
    EXPECT_EQ(QDir(m_tmp.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).size(), 3);
}

std::string pfadName(const ::testing::TestParamInfo<const char*>& fall) {
    static const char* const namen[] = {"Sonderzeichen", "EndetAufBackslashSemikolon", "EndetAufSemikolon"};
    return namen[fall.index];
}

INSTANTIATE_TEST_SUITE_P(Treiber, TreiberPfade,
                         ::testing::Values("-a b'c\"d\\e$f`g`h$(i)\nj#{pane_pid}k*", "-x\\;", "-karte;"), pfadName);

// PhotoRec waits forever in a dialog when the destination is full; the driver must notice and end it.
TEST_F(TreiberSuche, volleZiel_beendetDieSuche) {
    const QString klein = m_tmp.filePath(QStringLiteral("klein"));
    QDir().mkdir(klein);
    if (::mount("tmpfs", QFile::encodeName(klein).constData(), "tmpfs", 0, "size=512k") != 0)
        GTEST_SKIP() << "Ein tmpfs lässt sich hier nicht einhängen: " << std::strerror(errno);
    const QString arbeit = klein + QStringLiteral("/arbeit");
    QDir().mkdir(arbeit);

    // Exit status 0 is expected even for a full destination: the outcome is in .fertig. A driver
    // stuck in the dialog would be killed after 40 seconds and give -1.
    const int status = laufe({QStringLiteral("/usr/bin/photorec"), kleineKarte(), arbeit}, {}, 40s);
    // Read before unmounting, because the file vanishes with the tmpfs; the checks come last so
    // that a failure can't leave it mounted.
    const QString fertig = lies(arbeit + QStringLiteral("/.fertig"));
    ::umount2(QFile::encodeName(klein).constData(), MNT_DETACH);

    EXPECT_EQ(status, 0);
    EXPECT_EQ(fertig, QStringLiteral("voll\n"));
}
