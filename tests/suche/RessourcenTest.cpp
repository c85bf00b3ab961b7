#include "suche/Ressourcen.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>

TEST(Ressourcen, ersterTrefferImRessourcenordner_dannDieUmgebungsvariable_dannDerBloßeName) {
    QTemporaryDir tmp;
    QFile datei(tmp.filePath(QStringLiteral("suche.sh")));
    ASSERT_TRUE(datei.open(QIODevice::WriteOnly));
    datei.close();

    ::setenv("KADRELLO_RESSOURCEN", "/woanders", 1);
    EXPECT_EQ(Ressourcen::pfad(QStringLiteral("suche.sh"), tmp.path()), tmp.filePath(QStringLiteral("suche.sh")));
    EXPECT_EQ(Ressourcen::pfad(QStringLiteral("photorec"), tmp.path()), QStringLiteral("/woanders/photorec"));
    ::setenv("KADRELLO_RESSOURCEN", "", 1);
    EXPECT_EQ(Ressourcen::pfad(QStringLiteral("photorec"), tmp.path()), QStringLiteral("/photorec"));
    ::unsetenv("KADRELLO_RESSOURCEN");
    EXPECT_EQ(Ressourcen::pfad(QStringLiteral("photorec"), tmp.path()), QStringLiteral("photorec"));
}

TEST(Ressourcen, derOrdnerLiegtNebenBin) {
    EXPECT_EQ(Ressourcen::ordner(), QCoreApplication::applicationDirPath().section(QLatin1Char('/'), 0, -2) +
                                        QStringLiteral("/share/kadrello"));
}
