// SPDX-License-Identifier: GPL-3.0-or-later
#include "suche/Ressourcen.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdlib>
#include <gtest/gtest.h>

namespace {
// Creates an empty file. The ASSERT leaves only this helper when opening fails, so the calling
// test records the failure but runs on.
void legeAn(const QString& pfad) {
    QFile datei(pfad);
    ASSERT_TRUE(datei.open(QIODevice::WriteOnly));
}
} // namespace

// Checks the lookup from the strongest source to the weakest. The variable is set before the first
// lookups, so they also show that the given folder and the system's photorec both win over it.
TEST(Ressourcen, eigenerOrdner_dannDasSystemPhotorec_dannDieUmgebungsvariable_dannDerBloßeName) {
    QTemporaryDir tmp;
    legeAn(tmp.filePath(QStringLiteral("suche.sh")));

    ::setenv("KADRELLO_RESSOURCEN", "/woanders", 1);
    EXPECT_EQ(Ressourcen::pfad(QStringLiteral("suche.sh"), tmp.path()), tmp.filePath(QStringLiteral("suche.sh")));
    EXPECT_EQ(Ressourcen::pfad(QStringLiteral("photorec"), tmp.path()), QStringLiteral("/usr/bin/photorec"));
    EXPECT_EQ(Ressourcen::pfad(QStringLiteral("fehlt"), tmp.path()), QStringLiteral("/woanders/fehlt"));
    ::setenv("KADRELLO_RESSOURCEN", "", 1);
    EXPECT_EQ(Ressourcen::pfad(QStringLiteral("fehlt"), tmp.path()), QStringLiteral("/fehlt"));
    ::unsetenv("KADRELLO_RESSOURCEN");
    // With the variable gone, the name comes back without any folder in front.
    EXPECT_EQ(Ressourcen::pfad(QStringLiteral("fehlt"), tmp.path()), QStringLiteral("fehlt"));
    // suche.sh still exists in tmp, but no folder is passed here, so the lookup can't find it
    // there.
    EXPECT_EQ(Ressourcen::pfad(QStringLiteral("suche.sh"), QString()), QStringLiteral("suche.sh"));

    // Created only now, because the lookup above expects the system's photorec while the folder
    // has none of its own.
    legeAn(tmp.filePath(QStringLiteral("photorec")));
    EXPECT_EQ(Ressourcen::pfad(QStringLiteral("photorec"), tmp.path()), tmp.filePath(QStringLiteral("photorec")));
}

// The build tree mirrors the installed layout: the folder reached from the test's bin folder holds the driver.
TEST(Ressourcen, derOrdnerNebenBinHaeltDenTreiber) {
    EXPECT_EQ(Ressourcen::ordner(), Ressourcen::ordnerNeben(QCoreApplication::applicationDirPath()));
    const QString ordner = Ressourcen::ordner();
    EXPECT_TRUE(ordner.endsWith(QStringLiteral("/libexec/kadrello"))) << ordner.toStdString();
    EXPECT_EQ(Ressourcen::pfad(QStringLiteral("kadrello-treiber")),
              Ressourcen::ordner() + QStringLiteral("/kadrello-treiber"));
    EXPECT_TRUE(QFileInfo(Ressourcen::pfad(QStringLiteral("kadrello-treiber"))).isExecutable());
    // No photorec lies beside the driver.
    EXPECT_FALSE(QFileInfo::exists(Ressourcen::ordner() + QStringLiteral("/photorec")));
}
