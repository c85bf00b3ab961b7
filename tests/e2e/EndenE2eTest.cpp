// SPDX-License-Identifier: GPL-3.0-or-later
// The real program ended from outside or by a full destination: what it tells and what it leaves.
#include "E2eHilfe.h"
#include "reparatur/Beschaedigen.h"
#include "suche/Suche.h"
#include "support/Fehlerplatte.h"
#include "support/Karte.h"
#include "support/Medien.h"
#include "support/Pool.h"
#include "support/Prozesse.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace E2e;

namespace {

// Starts the built program as a child process, ends it at a chosen moment by a signal or lets its
// destination fill up, then checks its output, exit state and leftover files. The moment is found
// by polling: the helpers look into the hidden work folders below the destination, or text is
// collected from the pipe, until a condition holds. The tests sharing a fixture use a big sparse
// card, so the search is still going when the signal arrives; the others build small cards of
// their own. One test goes on in its own process with `Suche` after a hard kill, and the last
// passes paths that aren't UTF-8.
QByteArray lies(const QString& pfad) {
    QFile datei(pfad);
    return datei.open(QIODevice::ReadOnly) ? datei.readAll() : QByteArray();
}

// Returns names, not paths. `QDir::Hidden` is needed because the names begin with a dot. A
// destination that doesn't exist yet gives an empty list, so this can be polled from the moment
// the program starts.
QStringList arbeitsordner(const QString& ziel) {
    return QDir(ziel).entryList({QStringLiteral(".kadrello-suche-*")}, QDir::Dirs | QDir::Hidden);
}

// Sleeps between checks and runs no event loop, so a condition that depends on Qt events must
// process them itself. The condition is tested before the deadline, so it is looked at once even
// with `ms` 0 and once more after the last sleep.
bool warte(const std::function<bool()>& bedingung, int ms) {
    QDeadlineTimer frist(ms);
    while (!bedingung()) {
        if (frist.hasExpired())
            return false;
        QThread::msleep(50);
    }
    return true;
}

// Whether the carver has written a clip into a work folder in `ziel` yet.
bool hatFund(const QString& ziel) {
    for (const QString& name : arbeitsordner(ziel)) {
        QStringList dateien = QDir(QDir(ziel).filePath(name) + QStringLiteral("/ablage/fund.1")).entryList(QDir::Files);
        // The report lies beside the clips and would otherwise count as a find.
        dateien.removeAll(QStringLiteral("report.xml"));
        if (!dateien.isEmpty())
            return true;
    }
    return false;
}

// A large sparse card with three clips near its start: minutes of reading, finds within seconds.
class EndenE2e : public ::testing::Test {
protected:
    // After a failed ASSERT in here, googletest skips the test body, so no program is started on a
    // card that wasn't built.
    void SetUp() override {
        m_abbild = m_tmp.filePath(QStringLiteral("gross.img"));
        ASSERT_EQ(Karte::baueGross(m_abbild, m_tmp.path()), QString());
        m_ziel = m_tmp.filePath(QStringLiteral("ziel"));
        ASSERT_TRUE(QDir().mkpath(m_ziel));
    }

    // Asks a driver that is still running to stop, so a failed check leaves nothing carving on.
    void TearDown() override {
        // A saved run has left no work folder, and the loop does nothing. Otherwise `.stopp` is
        // the request and `.fertig` the answer; where `.fertig` is there already, the wait returns
        // at once. This has to happen before `m_tmp` is destroyed and removes the folder under a
        // running driver.
        for (const QString& name : arbeitsordner(m_ziel)) {
            const QString ordner = QDir(m_ziel).filePath(name);
            QFile(ordner + QStringLiteral("/.stopp")).open(QIODevice::WriteOnly);
            warte([&] { return QFile::exists(ordner + QStringLiteral("/.fertig")); }, 30'000);
        }
    }

    QTemporaryDir m_tmp;
    QString m_abbild;
    QString m_ziel;
};

struct Signal {
    const char* name;
    int nummer;
};
// Lets googletest show a case by its name instead of its raw bytes. It is found through the type
// of its argument, so it must stay in the namespace of `Signal`.
void PrintTo(const Signal& fall, std::ostream* aus) {
    *aus << fall.name;
}
class SelbsttestSignal : public EndenE2e, public ::testing::WithParamInterface<Signal> {};

} // namespace

// Each line reaches a pipe as it is printed; a signal stops the search as a person would, and the finds so far
// are listed and saved, not left in a hidden folder.
TEST_P(SelbsttestSignal, stopptDieSuche_undSpeichertDieFundeBisDahin) {
    QProcess prozess;
    prozess.setStandardInputFile(QProcess::nullDevice());
    prozess.start(QStringLiteral(KADRELLO_BINARY), {QStringLiteral("--selbsttest"), m_abbild, m_ziel});
    ASSERT_TRUE(prozess.waitForStarted());
    QByteArray ausgabe;
    const bool gezeigt = warte(
        [&] {
            // With no event loop running, output arrives only through such wait calls. The text is
            // accumulated because the final checks search the whole of it, not just the latest
            // piece.
            prozess.waitForReadyRead(100);
            ausgabe += prozess.readAllStandardOutput();
            // Both are needed before the signal: the progress line shows that output isn't held
            // back until the end, and a clip on disk is what the later check for a `Fund: ` line
            // relies on.
            return ausgabe.contains("Fortschritt: ") && hatFund(m_ziel);
        },
        60'000);
    // EXPECT, not ASSERT: the test must go on to signal the program and wait for it, or it would
    // be left running.
    EXPECT_TRUE(gezeigt) << "no progress line came through the pipe while the search ran";

    ::kill(static_cast<pid_t>(prozess.processId()), GetParam().nummer);
    // The time covers stopping, listing and saving. The result is kept and asserted only after a
    // hanging process has been killed and the rest of the pipe read.
    const bool beendet = prozess.waitForFinished(60'000);
    if (!beendet)
        prozess.kill(), prozess.waitForFinished();
    ausgabe += prozess.readAllStandardOutput();

    ASSERT_TRUE(beendet);
    // A process that dies of the signal itself is reported as a crash. A normal exit with code 0
    // shows that the signal was handled.
    EXPECT_EQ(prozess.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(prozess.exitCode(), 0);
    const QStringList zeilen = QString::fromUtf8(ausgabe).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    EXPECT_TRUE(zeilen.contains(QStringLiteral("Zustand: abgebrochen"))) << ausgabe.toStdString();
    EXPECT_GE(zeilen.filter(QRegularExpression(QStringLiteral("^Fund: "))).size(), 1) << ausgabe.toStdString();
    ASSERT_FALSE(zeilen.isEmpty());
    EXPECT_TRUE(zeilen.last().startsWith(QStringLiteral("Gespeichert in Kadrello "))) << ausgabe.toStdString();
    // Saving must also have cleared the work folder away; the names of any that remain are shown.
    EXPECT_TRUE(arbeitsordner(m_ziel).isEmpty()) << arbeitsordner(m_ziel).join(QLatin1Char(' ')).toStdString();
}

INSTANTIATE_TEST_SUITE_P(E2e, SelbsttestSignal,
                         ::testing::Values(Signal{"Sigterm", SIGTERM}, Signal{"Sigint", SIGINT},
                                           Signal{"Sighup", SIGHUP}),
                         [](const auto& fall) { return std::string(fall.param.name); });

namespace {
// A suite of its own, because parameters are bound to a suite: the window gets SIGTERM and SIGHUP,
// the self-test SIGINT as well.
class FensterSignal : public EndenE2e, public ::testing::WithParamInterface<Signal> {};
} // namespace

// The window process ends on a signal the way quitting does: it stops its search and waits for the driver's
// end before it exits, so nothing carves on unwatched.
TEST_P(FensterSignal, wartetAufDasEndeDesTreibers) {
    QProcess kadrello;
    // Starts from the inherited environment, so that paths and library settings still apply. The
    // offscreen platform needs no display, and the added variables take the place of clicks: no
    // argument is passed and nobody presses start.
    QProcessEnvironment umgebung = QProcessEnvironment::systemEnvironment();
    umgebung.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    umgebung.insert(QStringLiteral("KADRELLO_TESTABBILD"), m_abbild);
    umgebung.insert(QStringLiteral("KADRELLO_ZIEL"), m_ziel);
    umgebung.insert(QStringLiteral("KADRELLO_AUTOSTART"), QStringLiteral("1"));
    kadrello.setProcessEnvironment(umgebung);
    kadrello.setStandardInputFile(QProcess::nullDevice());
    kadrello.start(QStringLiteral(KADRELLO_BINARY), {});
    ASSERT_TRUE(kadrello.waitForStarted());
    QString ordner;
    ASSERT_TRUE(warte(
        [&] {
            // `ordner` is set by the last round and used after the wait. A folder alone isn't
            // enough, since it may exist before the driver reads; the progress text shows the
            // driver at work.
            const QStringList namen = arbeitsordner(m_ziel);
            ordner = namen.isEmpty() ? QString() : QDir(m_ziel).filePath(namen.first());
            return !ordner.isEmpty() && lies(ordner + QStringLiteral("/.fortschritt")).contains("Reading sector");
        },
        60'000));

    ::kill(static_cast<pid_t>(kadrello.processId()), GetParam().nummer);
    const bool beendet = kadrello.waitForFinished(45'000);
    // Read as soon as the process has ended, before anything else. A later look could find a
    // `.fertig` that the driver wrote on its own after its parent had gone, and the check would
    // pass wrongly.
    const QByteArray fertig = lies(ordner + QStringLiteral("/.fertig"));
    if (!beendet)
        kadrello.kill(), kadrello.waitForFinished();

    EXPECT_TRUE(beendet);
    EXPECT_EQ(kadrello.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(fertig, QByteArray("gestoppt\n")) << "the process must not end before its driver";
    EXPECT_EQ(kadrello.readAllStandardError().count("ohne das Ende"), 0);
}

INSTANTIATE_TEST_SUITE_P(E2e, FensterSignal, ::testing::Values(Signal{"Sigterm", SIGTERM}, Signal{"Sighup", SIGHUP}),
                         [](const auto& fall) { return std::string(fall.param.name); });

// Once the search is over, a signal ends the run at once, during the checks and repairs: the finds as they
// stand, nothing saved, the work folder left whole for the window to take over.
TEST(SelbsttestNachDemEnde, signalEndetSofort_undLaesstDieFundeLiegen) {
    QTemporaryDir tmp;
    const auto datei = [&](const char* name) { return tmp.filePath(QString::fromLatin1(name)); };
    // One set of encoder settings serves both clips, the intact one and the one that is cut below.
    Beschaedigen::Aufbau kamera{"h264",
                                QString::fromLatin1("-c:v libx264 -preset ultrafast -g 30").split(QLatin1Char(' ')),
                                {QStringLiteral("-c:a"), QStringLiteral("aac")},
                                "mp4"};
    kamera.groesse = QStringLiteral("1280x720");
    ASSERT_EQ(Beschaedigen::erzeuge(datei("lang.mp4"), kamera, 12, 10), QString());
    ASSERT_EQ(Beschaedigen::erzeuge(datei("heil.mp4"), kamera, 2, 90), QString());
    QFile lang(datei("lang.mp4"));
    // Keeps the first six tenths: 1,000,000 bytes become 600,000. The multiplication has to come
    // first, because `6 / 10` in whole numbers is 0 and would empty the file.
    ASSERT_TRUE(lang.resize(lang.size() * 6 / 10)) << "its index is lost";
    const QString abbild = datei("karte.img");
    const Karte::Dateien dateien{{QStringLiteral("DCIM/100TEST/MVI_0001.MP4"), datei("heil.mp4")},
                                 {QStringLiteral("DCIM/100TEST/MVI_0002.MP4"), datei("lang.mp4")}};
    // The card has 128 MiB (128 shifted left by 20 bits). The last argument names both files
    // again, as the ones to delete.
    ASSERT_EQ(Karte::baue(abbild, 128LL << 20, dateien, {dateien[0].first, dateien[1].first}), QString());
    const QString ziel = datei("ziel");

    QProcess prozess;
    prozess.setStandardInputFile(QProcess::nullDevice());
    prozess.start(QStringLiteral(KADRELLO_BINARY), {QStringLiteral("--selbsttest"), abbild, ziel});
    ASSERT_TRUE(prozess.waitForStarted());
    QByteArray ausgabe;
    ASSERT_TRUE(warte(
        [&] {
            // A short wait, so that the signal follows closely on the state line and falls into
            // the checks and repairs rather than after them.
            prozess.waitForReadyRead(20);
            ausgabe += prozess.readAllStandardOutput();
            return ausgabe.contains("Zustand: ");
        },
        120'000))
        << ausgabe.toStdString();
    ::kill(static_cast<pid_t>(prozess.processId()), SIGTERM);
    // The clock starts right after the signal and is read before any kill. A run that needs 8
    // seconds thus counts as ended but still fails the 5-second limit below.
    QElapsedTimer uhr;
    uhr.start();
    const bool beendet = prozess.waitForFinished(30'000);
    const qint64 dauer = uhr.elapsed();
    if (!beendet)
        prozess.kill(), prozess.waitForFinished();
    ausgabe += prozess.readAllStandardOutput();

    ASSERT_TRUE(beendet);
    EXPECT_LT(dauer, 5'000) << "it ends at once, not after the repair";
    const QStringList zeilen = QString::fromUtf8(ausgabe).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // The search itself was over before the signal came, so the state is `fertig`, unlike the
    // signal tests above, where it is `abgebrochen`.
    EXPECT_TRUE(zeilen.contains(QStringLiteral("Zustand: fertig"))) << ausgabe.toStdString();
    EXPECT_EQ(zeilen.filter(QRegularExpression(QStringLiteral("^Fund: "))).size(), 2) << ausgabe.toStdString();
    const QStringList ordner = arbeitsordner(ziel);
    // ASSERT, because `ordner.first()` below needs an entry.
    ASSERT_EQ(ordner.size(), 1);
    EXPECT_EQ(
        zeilen.value(zeilen.size() - 1),
        QStringLiteral("Speichern fehlgeschlagen: Der Lauf wurde vor dem Speichern beendet. Die Clips liegen noch "
                       "in „%1“ und lassen sich im Fenster übernehmen.")
            .arg(QDir(ziel).filePath(ordner.first())));
    // `eintraege` lists hidden names too, so equality means that the work folder is the sole entry
    // in the destination.
    EXPECT_EQ(eintraege(ziel), ordner) << "no dated folder";
    // Counts the two carved clips. A finished repair would make it three; a half-written one has a
    // hidden name and isn't listed without `QDir::Hidden`.
    QStringList funde =
        QDir(QDir(ziel).filePath(ordner.first()) + QStringLiteral("/ablage/fund.1")).entryList(QDir::Files);
    funde.removeAll(QStringLiteral("report.xml"));
    EXPECT_EQ(funde.size(), 2) << funde.join(QLatin1Char(' ')).toStdString();
}

// Killed outright while a repair is being written: the half-written repair never passes for one. Taking the
// folder over repairs that clip again, and saving brings back both clips, the broken one as its repair.
TEST(SelbsttestNachDemEnde, sigkillWaehrendDerReparatur_dieUebernahmeRepariertNeu) {
    QTemporaryDir tmp;
    const auto datei = [&](const char* name) { return tmp.filePath(QString::fromLatin1(name)); };
    Beschaedigen::Aufbau kamera{"h264",
                                QString::fromLatin1("-c:v libx264 -preset ultrafast -g 30").split(QLatin1Char(' ')),
                                {QStringLiteral("-c:a"), QStringLiteral("aac")},
                                "mp4"};
    kamera.groesse = QStringLiteral("1280x720");
    ASSERT_EQ(Beschaedigen::erzeuge(datei("lang.mp4"), kamera, 12, 10), QString());
    ASSERT_EQ(Beschaedigen::erzeuge(datei("heil.mp4"), kamera, 2, 90), QString());
    QFile lang(datei("lang.mp4"));
    ASSERT_TRUE(lang.resize(lang.size() * 6 / 10));
    const QString abbild = datei("karte.img");
    const Karte::Dateien dateien{{QStringLiteral("DCIM/100TEST/MVI_0001.MP4"), datei("heil.mp4")},
                                 {QStringLiteral("DCIM/100TEST/MVI_0002.MP4"), datei("lang.mp4")}};
    ASSERT_EQ(Karte::baue(abbild, 128LL << 20, dateien, {dateien[0].first, dateien[1].first}), QString());
    const QString ziel = datei("ziel");

    QProcess prozess;
    prozess.setStandardInputFile(QProcess::nullDevice());
    prozess.setStandardOutputFile(QProcess::nullDevice());
    prozess.start(QStringLiteral(KADRELLO_BINARY), {QStringLiteral("--selbsttest"), abbild, ziel});
    ASSERT_TRUE(prozess.waitForStarted());
    QString teil;
    const bool repariert = warte(
        [&] {
            for (const QString& name : arbeitsordner(ziel)) {
                const QDir fund1(QDir(ziel).filePath(name) + QStringLiteral("/ablage/fund.1"));
                const QStringList teile = fund1.entryList({QStringLiteral(".*.teil")}, QDir::Files | QDir::Hidden);
                if (!teile.isEmpty())
                    teil = fund1.filePath(teile.first());
            }
            return !teil.isEmpty();
        },
        120'000);
    ::kill(static_cast<pid_t>(prozess.processId()), SIGKILL);
    prozess.waitForFinished();
    ASSERT_TRUE(repariert) << "no repair was seen under way";
    const QString fundOrdner = QFileInfo(teil).path();
    EXPECT_TRUE(QDir(fundOrdner).entryList({QStringLiteral("*-repariert.*")}, QDir::Files).isEmpty())
        << "no repair under its final name yet";

    const QString ordner = QDir(ziel).filePath(arbeitsordner(ziel).value(0));
    Suche suche(SucheUmgebung::standard(testPool()));
    suche.uebernimm(ordner);
    ASSERT_TRUE(warte(
        [&] {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
            return suche.nacharbeit().art == Suche::Nacharbeit::Art::Keine;
        },
        120'000));
    ASSERT_EQ(suche.funde().size(), 3);
    const Fund& neu = *suche.funde().at(2);
    EXPECT_TRUE(neu.repariert());
    EXPECT_EQ(neu.lesbar(), true);
    EXPECT_FALSE(QFileInfo::exists(teil));
    const auto gespeichert = suche.speichere();
    ASSERT_TRUE(gespeichert) << gespeichert.beschreibung().toStdString();
    EXPECT_EQ(QDir(gespeichert.wert()).entryList(QDir::Files),
              (QStringList{QStringLiteral("Clip 001.mp4"), QStringLiteral("Clip 002 (repariert).mp4")}));
}

// A destination that fills up is not a finished search: the self-test says it was cut short.
TEST(VollesZielE2e, selbsttestEndetAbgebrochen) {
    QTemporaryDir tmp;
    Karte::Dateien dateien;
    QStringList zuLoeschen;
    for (const QString& name : {QStringLiteral("a.mp4"), QStringLiteral("b.mov"), QStringLiteral("c.mp4")}) {
        const QString clip = tmp.filePath(name);
        ASSERT_EQ(Medien::erzeuge(clip, {}), QString());
        dateien.append({QStringLiteral("DCIM/100TEST/") + name.toUpper(), clip});
        zuLoeschen.append(dateien.last().first);
    }
    const QString abbild = tmp.filePath(QStringLiteral("karte.img"));
    ASSERT_EQ(Karte::baue(abbild, 256LL << 20, dateien, zuLoeschen), QString());
    qint64 clipBytes = 0;
    for (const auto& datei : dateien)
        clipBytes += QFileInfo(datei.second).size();

    const QString ziel = tmp.filePath(QStringLiteral("klein"));
    QDir().mkdir(ziel);
    // Room for about one clip, well short of all of them.
    const QByteArray optionen = "size=" + QByteArray::number(clipBytes / 2 / 1024 + 64) + "k";
    if (::mount("tmpfs", QFile::encodeName(ziel).constData(), "tmpfs", 0, optionen.constData()) != 0)
        GTEST_SKIP() << "Ein tmpfs lässt sich hier nicht einhängen: " << std::strerror(errno);
    const Selbsttestausgabe lauf = selbsttest(abbild, ziel, tmp.path(), 120'000);
    ::umount2(QFile::encodeName(ziel).constData(), MNT_DETACH);

    ASSERT_TRUE(lauf.beendet);
    EXPECT_EQ(lauf.status, 0);
    const qsizetype zustand = lauf.zeilen.indexOf(QStringLiteral("Zustand: abgebrochen"));
    ASSERT_GE(zustand, 0) << lauf.zeilen.join(QLatin1Char('\n')).toStdString() << lauf.fehler.toStdString();
    EXPECT_FALSE(lauf.zeilen.contains(QStringLiteral("Zustand: fertig")));
    // The window's reason, right after the state.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^Grund: Der Speicherort ist voll\\. Die Karte wurde nur bis \\d+ % "
                                                  "durchsucht\\.$"))
                    .match(lauf.zeilen.value(zustand + 1))
                    .hasMatch())
        << lauf.zeilen.value(zustand + 1).toStdString();
}

// Names the shell can give but Qt can't carry: the image is found under its own bytes, the clips land in
// the destination of those bytes, and nothing appears beside them under a changed name.
TEST(PfadE2e, nichtUtf8PfadeWerdenAlsBytesGenommen) {
    QTemporaryDir tmp;
    const QString clip = tmp.filePath(QStringLiteral("a.mp4"));
    ASSERT_EQ(Medien::erzeuge(clip, {}), QString());
    const QString abbild = tmp.filePath(QStringLiteral("karte.img"));
    ASSERT_EQ(Karte::baue(abbild, 64LL << 20, {{QStringLiteral("DCIM/100TEST/A.MP4"), clip}},
                          {QStringLiteral("DCIM/100TEST/A.MP4")}),
              QString());
    // The source clip has to go, because the folder's contents are compared with an exact list at
    // the end.
    QFile::remove(clip);
    const QByteArray ort = QFile::encodeName(tmp.path());
    // The byte 0xff never occurs in UTF-8, so a QString can't carry this name. That is why the C
    // function renames the file, with both paths given as bytes.
    ASSERT_EQ(::rename(QFile::encodeName(abbild).constData(), (ort + "/karte-\xff.img").constData()), 0);
    const QString temp = tmp.filePath(QStringLiteral("temp"));
    ASSERT_TRUE(QDir().mkdir(temp));

    // QProcess would encode the arguments as UTF-8; the shell passes printf's bytes unchanged.
    QProcess prozess;
    prozess.setWorkingDirectory(tmp.path());
    QProcessEnvironment umgebung = QProcessEnvironment::systemEnvironment();
    // Puts the program's temporary files into a folder that belongs to the test, where the last
    // check can see whether any are left.
    umgebung.insert(QStringLiteral("TMPDIR"), temp);
    prozess.setProcessEnvironment(umgebung);
    // The binary follows the script and so becomes `$0`. In printf, octal 377 is the byte 0xff and
    // 376 is 0xfe. `exec` replaces the shell, so the exit code is the program's own.
    prozess.start(
        QStringLiteral("/bin/sh"),
        {QStringLiteral("-c"),
         QStringLiteral("exec \"$0\" --selbsttest \"$(printf 'karte-\\377.img')\" \"$(printf 'ziel-\\376')\""),
         QStringLiteral(KADRELLO_BINARY)});
    ASSERT_TRUE(prozess.waitForFinished(120'000));
    const QString ausgabe = QString::fromUtf8(prozess.readAllStandardOutput());
    EXPECT_EQ(prozess.exitCode(), 0) << prozess.readAllStandardError().toStdString();
    EXPECT_TRUE(ausgabe.contains(QStringLiteral("Zustand: fertig"))) << ausgabe.toStdString();
    EXPECT_TRUE(ausgabe.contains(QStringLiteral("lesbar true"))) << ausgabe.toStdString();
    EXPECT_TRUE(ausgabe.contains(QStringLiteral("Gespeichert in "))) << ausgabe.toStdString();

    std::vector<std::string> namen;
    // Listed with `std::filesystem`, which hands names over as the raw bytes; through QString the
    // odd ones would be altered.
    for (const auto& eintrag : std::filesystem::directory_iterator(ort.constData()))
        namen.push_back(eintrag.path().filename().string());
    // Directory order isn't defined, so the names are sorted before the comparison. A destination
    // created under a changed name would be a fourth entry.
    std::sort(namen.begin(), namen.end());
    EXPECT_EQ(namen, (std::vector<std::string>{"karte-\xff.img", "temp", "ziel-\xfe"}));
    std::size_t gespeichert = 0;
    // Goes through subfolders and counts regular files only, so the folder that holds the clip
    // doesn't matter. Exactly 1 also rules out leftovers of the search beside it.
    for (const auto& eintrag : std::filesystem::recursive_directory_iterator((ort + "/ziel-\xfe").constData()))
        gespeichert += eintrag.is_regular_file() ? 1 : 0;
    EXPECT_EQ(gespeichert, 1u) << "the clip is saved under the destination's own bytes";
    EXPECT_TRUE(QDir(temp).isEmpty()) << "the links to the paths are removed at the end";
}

namespace {

// How a self-test run as an unprivileged user ends on a failing card or on a destination that takes no large
// files, and what it prints and saves then.
struct Ende {
    const char* name;
    bool kaputt;        // the card answers EIO for two places between its clips
    qint64 dateiGrenze; // the run's file-size limit (RLIMIT_FSIZE), as FAT32's 4 GiB; 0: none
    QStringList zeilen; // printed right after "Zustand: …", in this order
    QStringList funde;  // the saved clips
};
void PrintTo(const Ende& fall, std::ostream* aus) {
    *aus << fall.name;
}
class SelbsttestEnde : public ::testing::TestWithParam<Ende> {};

} // namespace

TEST_P(SelbsttestEnde, sagtWieDieSucheEndete_undLaesstDieKarteUnberuehrt) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "the test runs the program as another user";
    constexpr qint64 mib = 1 << 20;
    QTemporaryDir tmp;
    ::chmod(QFile::encodeName(tmp.path()).constData(), 0755);
    Medien::Clip gross;
    gross.sekunden = 4;
    gross.zusatz = QStringLiteral("-b:v 4M -maxrate 4M -bufsize 1M");
    const QString klein = tmp.filePath(QStringLiteral("klein.mp4"));
    const QString lang = tmp.filePath(QStringLiteral("gross.mp4"));
    ASSERT_EQ(Medien::erzeuge(klein, {}), QString());
    ASSERT_EQ(Medien::erzeuge(lang, gross), QString());
    ASSERT_GT(QFileInfo(lang).size(), 512 * 1024);
    const QString abbild = tmp.filePath(QStringLiteral("karte.img"));
    ASSERT_EQ(Karte::baueRoh(abbild, 64 * mib, {{2 * mib, klein}, {40 * mib, lang}}), QString());
    const QByteArray vorher = pruefsumme(abbild);
    std::optional<Fehlerplatte> platte;
    if (GetParam().kaputt) {
        platte.emplace(abbild, Fehlerplatte::Bereiche{{20 * mib, 20 * mib + 65536}, {32 * mib, 32 * mib + 8192}});
        ASSERT_TRUE(platte->grund().isEmpty()) << platte->grund().toStdString();
    }
    const QString ziel = tmp.filePath(QStringLiteral("ziel"));
    QDir().mkdir(ziel);
    ::chown(QFile::encodeName(ziel).constData(), 65534, 65534);
    QStringList vorsatz{QStringLiteral("/usr/bin/setpriv"), QStringLiteral("--reuid=65534"),
                        QStringLiteral("--regid=65534"), QStringLiteral("--clear-groups")};
    if (GetParam().dateiGrenze > 0)
        vorsatz << QStringLiteral("/usr/bin/prlimit") << QStringLiteral("--fsize=%1").arg(GetParam().dateiGrenze)
                << QStringLiteral("--");

    const Selbsttestausgabe lauf = selbsttest(platte ? platte->datei() : abbild, ziel, tmp.path(), 180'000, vorsatz);

    ASSERT_TRUE(lauf.beendet);
    const QString alles = lauf.zeilen.join(QLatin1Char('\n')) + QLatin1Char('\n') + lauf.fehler;
    const qsizetype zustand = lauf.zeilen.indexOf(QRegularExpression(QStringLiteral("Zustand: .*")));
    ASSERT_GE(zustand, 0) << alles.toStdString();
    EXPECT_EQ(lauf.zeilen.mid(zustand, GetParam().zeilen.size()), GetParam().zeilen) << alles.toStdString();
    ASSERT_FALSE(lauf.zeilen.isEmpty());
    const QString gespeichert = lauf.zeilen.last();
    EXPECT_TRUE(gespeichert.startsWith(QStringLiteral("Gespeichert in Kadrello "))) << alles.toStdString();
    const QStringList ordner = QDir(ziel).entryList({QStringLiteral("Kadrello *")}, QDir::Dirs);
    ASSERT_EQ(ordner.size(), 1);
    EXPECT_EQ(QDir(QDir(ziel).filePath(ordner.first())).entryList(QDir::Files), GetParam().funde);
    platte.reset();
    EXPECT_EQ(pruefsumme(abbild), vorher) << "the card is only read";
    EXPECT_TRUE(prozesseMit(ziel).isEmpty()) << prozesseMit(ziel).join(QLatin1Char(' ')).toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    E2e, SelbsttestEnde,
    ::testing::Values(
        Ende{"Lesefehler",
             true,
             0,
             {QStringLiteral("Zustand: fertig"), QStringLiteral("Lesefehler: 2")},
             {QStringLiteral("Clip 001.mp4"), QStringLiteral("Clip 002.mp4")}},
        // The small clip is whole; the large one, cut at the limit, is not offered at all.
        Ende{"ZuGross",
             false,
             512 * 1024,
             {QStringLiteral("Zustand: abgebrochen"),
              QStringLiteral("Grund: Der Speicherort nimmt keine Dateien über 4 GB an (FAT32). Wähle einen Ordner "
                             "auf einem Laufwerk mit exFAT, NTFS oder ext4.")},
             {QStringLiteral("Clip 001.mp4")}}),
    [](const auto& fall) { return std::string(fall.param.name); });
