// SPDX-License-Identifier: GPL-3.0-or-later
// The self-test of a user reads its finds in the workers' narrow sandbox; where bubblewrap isn't used (as
// root, which would lose the workers' death signal), one German line says so at start-up, and the log says it
// too when asked.
#include "E2eHilfe.h"
#include "support/Karte.h"
#include "support/Medien.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString hinweis = QStringLiteral("Hinweis: Kadrello kann die gefundenen Clips hier nicht in einem Sandkasten "
                                       "(bubblewrap) auswerten, sondern nur mit Grenzen für Speicher und Rechenzeit.");

struct Fall {
    const char* name;
    bool alsNutzer; // uid 65534, whose workers bubblewrap can hold
    int hinweise;   // how often the line stands on standard error
};

void PrintTo(const Fall& fall, std::ostream* aus) {
    *aus << fall.name;
}

class SandkastenE2e : public ::testing::TestWithParam<Fall> {};

} // namespace

TEST_P(SandkastenE2e, liestDieFundeUndSagtObOhneSandkasten) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "the test runs the program as another user";
    if (GetParam().alsNutzer) {
        QProcess bwrap;
        bwrap.start(QStringLiteral("setpriv"),
                    {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"), QStringLiteral("--clear-groups"),
                     QStringLiteral("bwrap"), QStringLiteral("--ro-bind"), QStringLiteral("/"), QStringLiteral("/"),
                     QStringLiteral("--unshare-all"), QStringLiteral("true")});
        if (!bwrap.waitForFinished(10'000) || bwrap.exitCode() != 0)
            GTEST_SKIP() << "bubblewrap runs here for no user";
    }
    QTemporaryDir tmp;
    ::chmod(QFile::encodeName(tmp.path()).constData(), 0755);
    const QString clip = tmp.filePath(QStringLiteral("clip.mp4"));
    const QString abbild = tmp.filePath(QStringLiteral("karte.img"));
    ASSERT_EQ(Medien::erzeuge(clip, {}), QString());
    ASSERT_EQ(Karte::baue(abbild, 64LL << 20, {{QStringLiteral("DCIM/A.MP4"), clip}}, {QStringLiteral("DCIM/A.MP4")}),
              QString());
    const QString ziel = tmp.filePath(QStringLiteral("ziel"));
    QDir().mkdir(ziel);
    ::chown(QFile::encodeName(ziel).constData(), 65534, 65534);

    QProcess prozess;
    QProcessEnvironment umgebung = QProcessEnvironment::systemEnvironment();
    umgebung.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("kadrello.sandkasten.info=true"));
    prozess.setProcessEnvironment(umgebung);
    prozess.setWorkingDirectory(tmp.path());
    QStringList befehl{QStringLiteral(KADRELLO_BINARY), QStringLiteral("--selbsttest"), abbild, ziel};
    if (GetParam().alsNutzer)
        befehl = QStringList{QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                             QStringLiteral("--clear-groups")} +
                 befehl;
    prozess.start(GetParam().alsNutzer ? QStringLiteral("setpriv") : befehl.takeFirst(), befehl);
    ASSERT_TRUE(prozess.waitForFinished(120'000));
    const QString ausgabe = QString::fromUtf8(prozess.readAllStandardOutput());
    const QString fehler = QString::fromUtf8(prozess.readAllStandardError());

    EXPECT_EQ(fehler.count(hinweis), GetParam().hinweise) << fehler.toStdString();
    EXPECT_TRUE(ausgabe.contains(QStringLiteral("lesbar true\tVorschau true"))) << ausgabe.toStdString();
}

// The line once on its own and once through the log category.
INSTANTIATE_TEST_SUITE_P(E2e, SandkastenE2e, ::testing::Values(Fall{"AlsRoot", false, 2}, Fall{"AlsNutzer", true, 0}),
                         [](const auto& fall) { return std::string(fall.param.name); });
