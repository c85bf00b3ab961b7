// SPDX-License-Identifier: GPL-3.0-or-later
// The card branch for real: a card image behind a loop device, the card helper run as root the way the
// password dialog would run it, and everything it leaves handed to the user who searched.
#include "E2eHilfe.h"
#include "suche/Suche.h"
#include "support/Karte.h"
#include "support/Medien.h"
#include "support/Pool.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace E2e;

namespace {

// Builds an image with two clips, attaches it to a loop device and runs a real Suche on it, with
// only its surroundings replaced. Unmounting and mounting are merely recorded, and the step that
// asks for administrator rights starts the helper directly. The test then waits until the state
// leaves laeuft and checks the recorded calls, the finds, the owner of each entry in the work
// folder and the image's checksum. The replaced functions write into the test's local variables,
// so these must live as long as the search does.
constexpr uid_t kNutzer = 65534;

// A file that can't be opened gives the same empty array as an empty one, so a missing end marker
// shows up as a failed comparison with "normal".
QByteArray lies(const QString& pfad) {
    QFile datei(pfad);
    return datei.open(QIODevice::ReadOnly) ? datei.readAll() : QByteArray();
}

// What pkexec runs after the password: the helper as root, told the user through PKEXEC_UID. The test build
// of the helper also accepts loop devices.
void alsRoot(const QString& programm, const QStringList& argumente, QObject* kontext,
             std::function<void(int, const QByteArray&)> fertig) {
    auto* helfer = new QProcess(kontext);
    // Starts empty instead of copying the test's own environment, so PKEXEC_UID is the one
    // variable set for the helper.
    QProcessEnvironment umgebung;
    umgebung.insert(QStringLiteral("PKEXEC_UID"), QString::number(kNutzer));
    helfer->setProcessEnvironment(umgebung);
    // A crash has no usable exit code and is passed on as -1. deleteLater, because the process is
    // still emitting this signal and its output is read afterwards.
    QObject::connect(helfer, &QProcess::finished, helfer, [helfer, fertig](int status, QProcess::ExitStatus art) {
        helfer->deleteLater();
        fertig(art == QProcess::NormalExit ? status : -1, helfer->readAllStandardOutput());
    });
    helfer->start(programm, argumente);
}

} // namespace

TEST(KartenE2e, karteAmSchleifengeraet_wirdDurchsucht_undDerArbeitsordnerGehoertDemNutzer) {
    if (geteuid() != 0)
        GTEST_SKIP() << "a loop device needs root";
    QTemporaryDir tmp;
    // The user who searches must reach the chosen folder, as their own home would let them.
    ASSERT_EQ(chmod(QFile::encodeName(tmp.path()).constData(), 0755), 0);
    const QString clip = tmp.filePath(QStringLiteral("clip.mp4"));
    const QString mov = tmp.filePath(QStringLiteral("clip.mov"));
    Medien::Clip datiert;
    datiert.datum = QStringLiteral("2024-05-11T09:41:27Z");
    ASSERT_EQ(Medien::erzeuge(clip, datiert), QString());
    ASSERT_EQ(Medien::erzeuge(mov, {}), QString());
    const QString abbild = tmp.filePath(QStringLiteral("karte.img"));
    ASSERT_EQ(Karte::baue(abbild, 128LL << 20,
                          {{QStringLiteral("DCIM/100TEST/MVI_0001.MP4"), clip},
                           {QStringLiteral("DCIM/100TEST/MVI_0002.MOV"), mov}},
                          {QStringLiteral("DCIM/100TEST/MVI_0001.MP4"), QStringLiteral("DCIM/100TEST/MVI_0002.MOV")}),
              QString());
    const QByteArray summeVorher = pruefsumme(abbild);

    const Schleifengeraet schleife(abbild);
    if (schleife.geraet().isEmpty())
        GTEST_SKIP() << schleife.grund().toStdString();
    const QString id = schleife.geraet().mid(QStringLiteral("/dev/").size());

    QStringList aufrufe;
    QList<QStringList> befehle;
    Suche* suche = nullptr;
    SucheUmgebung umgebung = SucheUmgebung::standard(testPool());
    // Nothing is mounted from a loop device made here.
    umgebung.aushaengen = [&](const Laufwerk& l, QObject*, auto fertig) {
        aufrufe << QStringLiteral("aus ") + l.id;
        fertig({true, {}});
    };
    umgebung.einhaengen = [&](const Laufwerk& l, QObject*, auto fertig) {
        aufrufe << QStringLiteral("ein ") + l.id;
        fertig({true, {}});
    };
    umgebung.kartenHelfer = [] { return Ergebnis<QString>(QStringLiteral(KADRELLO_KARTENHELFER_TEST)); };
    umgebung.alsAdministrator = [&](const QString& programm, const QStringList& argumente, QObject* kontext,
                                    std::function<void(int, const QByteArray&)> fertig) {
        befehle << argumente;
        // The user's own Kadrello would have made the work folder; this test makes it as root.
        const QByteArray ordner = QFile::encodeName(*suche->ordner());
        EXPECT_EQ(chown(ordner.constData(), kNutzer, kNutzer), 0);
        alsRoot(programm, argumente, kontext, std::move(fertig));
    };

    Suche echteSuche(umgebung);
    suche = &echteSuche;
    echteSuche.starte({id, QStringLiteral("Karte"), QFileInfo(abbild).size(), false},
                      tmp.filePath(QStringLiteral("ziel")));
    ASSERT_EQ(echteSuche.zustand(), Suche::Zustand::laeuft());
    ASSERT_TRUE(echteSuche.ordner());
    const QString ordner = *echteSuche.ordner();
    ASSERT_TRUE(warteBis([&] { return echteSuche.zustand() != Suche::Zustand::laeuft(); }, 60'000))
        << "driver ended with: " << lies(ordner + QStringLiteral("/.fertig")).toStdString();

    EXPECT_EQ(echteSuche.zustand(), Suche::Zustand::fertig());
    EXPECT_EQ(lies(ordner + QStringLiteral("/.fertig")).trimmed(), QByteArray("normal"));
    EXPECT_EQ(aufrufe, (QStringList{QStringLiteral("aus ") + id, QStringLiteral("ein ") + id}));
    ASSERT_EQ(befehle.size(), 1);
    EXPECT_EQ(befehle[0].value(0), schleife.geraet());
    EXPECT_EQ(echteSuche.fortschritt().gelesen, echteSuche.fortschritt().gesamt);

    QStringList funde;
    for (const auto& fund : echteSuche.funde())
        funde << QFileInfo(fund->url()).fileName();
    ASSERT_EQ(funde.size(), 2) << funde.join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(funde[0].endsWith(QStringLiteral(".mp4"))) << funde[0].toStdString();
    EXPECT_TRUE(funde[1].endsWith(QStringLiteral("_ftyp.mov"))) << funde[1].toStdString();

    const passwd* nutzer = getpwuid(kNutzer);
    const gid_t gruppe = nutzer ? nutzer->pw_gid : kNutzer;
    int gezaehlt = 0;
    QDirIterator alles(ordner, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                       QDirIterator::Subdirectories);
    while (alles.hasNext()) {
        const QFileInfo eintrag(alles.next());
        ++gezaehlt;
        EXPECT_EQ(eintrag.ownerId(), kNutzer) << eintrag.filePath().toStdString();
        EXPECT_EQ(eintrag.groupId(), gruppe) << eintrag.filePath().toStdString();
    }
    EXPECT_GE(gezaehlt, 5) << "the carved files, the report, the logs and the end marker";
    EXPECT_EQ(pruefsumme(abbild), summeVorher) << "the card must only be read";
}
