// SPDX-License-Identifier: GPL-3.0-or-later
// The driver's answers where no search can run: refused work folders and carvers or sources that fail.

#include "TreiberHilfe.h"
#include "support/Medien.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace TreiberHilfe;

namespace {

QStringList inhalt(const QString& ordner) {
    return QDir(ordner).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

struct Abgewiesen {
    const char* name;
    // Prepares the temporary folder and returns the driver's arguments.
    std::function<QStringList(const QString& tmp)> bereite;
};

void PrintTo(const Abgewiesen& fall, std::ostream* aus) {
    *aus << fall.name;
}

class TreiberWeistAb : public ::testing::TestWithParam<Abgewiesen> {};

} // namespace

// The driver must not be led anywhere else by a link, and a refused start leaves no trace at all.
TEST_P(TreiberWeistAb, schreibtNichts_undEndetMitFehler) {
    QTemporaryDir tmp;
    QDir(tmp.path()).mkdir(QStringLiteral("ziel"));
    const QStringList argumente = GetParam().bereite(tmp.path());
    const QStringList vorher = inhalt(tmp.path());

    EXPECT_GT(laufe(argumente), 0);

    EXPECT_EQ(inhalt(tmp.path()), vorher);
    EXPECT_TRUE(inhalt(tmp.path() + QStringLiteral("/ziel")).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Treiber, TreiberWeistAb,
    ::testing::Values(
        Abgewiesen{"ArbeitsordnerIstLink",
                   [](const QString& tmp) {
                       QFile::link(tmp + QStringLiteral("/ziel"), tmp + QStringLiteral("/link"));
                       return QStringList{QStringLiteral("/bin/true"), QStringLiteral("/dev/null"),
                                          tmp + QStringLiteral("/link")};
                   }},
        Abgewiesen{"ArbeitsordnerIstLinkMitSchraegstrich",
                   [](const QString& tmp) {
                       QFile::link(tmp + QStringLiteral("/ziel"), tmp + QStringLiteral("/link"));
                       return QStringList{QStringLiteral("/bin/true"), QStringLiteral("/dev/null"),
                                          tmp + QStringLiteral("/link/"), QStringLiteral("0")};
                   }},
        Abgewiesen{"ArbeitsordnerIstDatei",
                   [](const QString& tmp) {
                       QFile datei(tmp + QStringLiteral("/datei"));
                       datei.open(QIODevice::WriteOnly);
                       return QStringList{QStringLiteral("/bin/true"), QStringLiteral("/dev/null"), datei.fileName()};
                   }},
        Abgewiesen{"ArbeitsordnerFehlt",
                   [](const QString& tmp) {
                       return QStringList{QStringLiteral("/bin/true"), QStringLiteral("/dev/null"),
                                          tmp + QStringLiteral("/fehlt")};
                   }},
        // The old root card form with a user id: neither an image's arguments nor the card door's.
        Abgewiesen{"KartenFormMitNutzer",
                   [](const QString& tmp) {
                       return QStringList{QStringLiteral("/bin/true"), QStringLiteral("/dev/null"),
                                          tmp + QStringLiteral("/ziel"), QStringLiteral("1000")};
                   }},
        // The card form run by hand, without the work folder and the card the door hands over.
        Abgewiesen{"KartenFormOhneDeskriptoren",
                   [](const QString&) {
                       return QStringList{QStringLiteral("--karte"), QStringLiteral("/bin/true"),
                                          QStringLiteral("/dev/null"), QStringLiteral("/dev/null")};
                   }},
        Abgewiesen{"ZuWenigArgumente",
                   [](const QString& tmp) {
                       return QStringList{QStringLiteral("/bin/true"), tmp + QStringLiteral("/ziel")};
                   }}),
    [](const auto& fall) { return std::string(fall.param.name); });

namespace {

struct Fehlschlag {
    const char* name;
    std::function<QString(const QString& tmp)> carver;
    std::function<QString(const QString& tmp)> quelle;
};

void PrintTo(const Fehlschlag& fall, std::ostream* aus) {
    *aus << fall.name;
}

class TreiberScheitert : public ::testing::TestWithParam<Fehlschlag> {};

QString photorec() {
    return QStringLiteral("/usr/bin/photorec");
}
QString einAbbild(const QString& tmp) {
    QFile datei(tmp + QStringLiteral("/karte.img"));
    datei.open(QIODevice::WriteOnly);
    datei.resize(1 << 20);
    return datei.fileName();
}

} // namespace

// Whatever keeps the carver from working, the driver still ends with a complete .fertig that says so,
// and leaves no tmux server behind.
TEST_P(TreiberScheitert, meldetFehlgeschlagen) {
    QTemporaryDir tmp;
    const QString ordner = tmp.filePath(QStringLiteral("arbeit"));
    QDir().mkdir(ordner);

    auto prozess = starte({GetParam().carver(tmp.path()), GetParam().quelle(tmp.path()), ordner});
    ASSERT_TRUE(prozess->waitForFinished(20'000));

    EXPECT_EQ(lies(ordner + QStringLiteral("/.fertig")), QStringLiteral("fehlgeschlagen\n"));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d+ \\d+\\n$"))
                    .match(lies(ordner + QStringLiteral("/.treiber")))
                    .hasMatch());
    EXPECT_FALSE(QFile::exists(ordner + QStringLiteral("/.fertig.neu")));
    EXPECT_TRUE(prozesseMit(ordner).isEmpty()) << prozesseMit(ordner).join(QLatin1Char(' ')).toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Treiber, TreiberScheitert,
    ::testing::Values(
        Fehlschlag{"CarverFehlt", [](const QString& tmp) { return tmp + QStringLiteral("/photorec"); }, einAbbild},
        Fehlschlag{"CarverNichtImPfad", [](const QString&) { return QStringLiteral("kein-photorec-hier"); }, einAbbild},
        Fehlschlag{"CarverScheitert", [](const QString&) { return QStringLiteral("/bin/false"); }, einAbbild},
        Fehlschlag{"AbbildFehlt", [](const QString&) { return photorec(); },
                   [](const QString& tmp) { return tmp + QStringLiteral("/fehlt.img"); }},
        Fehlschlag{"AbbildIstOrdner", [](const QString&) { return photorec(); },
                   [](const QString& tmp) { return tmp; }},
        Fehlschlag{"AbbildHinterDatei", [](const QString&) { return photorec(); },
                   [](const QString& tmp) { return einAbbild(tmp) + QStringLiteral("/karte.img"); }},
        // Nobody ever writes into it: a driver that waited on it would never end.
        Fehlschlag{"AbbildIstFifo", [](const QString&) { return photorec(); },
                   [](const QString& tmp) {
                       const QString fifo = tmp + QStringLiteral("/karte.img");
                       ::mkfifo(QFile::encodeName(fifo).constData(), 0600);
                       return fifo;
                   }}),
    [](const auto& fall) { return std::string(fall.param.name); });

// A user may lack read rights on an image that root could read; the check must see it as the user does.
TEST(Treiber, unlesbaresAbbild_alsNutzer_meldetFehlgeschlagen) {
    QTemporaryDir tmp;
    QFile::setPermissions(tmp.path(),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther);
    const QString abbild = einAbbild(tmp.path());
    QFile::setPermissions(abbild, QFile::WriteOwner);
    const QString ordner = tmp.filePath(QStringLiteral("arbeit"));
    QDir().mkdir(ordner);
    if (Medien::fuehreAus(QStringLiteral("chown"), {QStringLiteral("65534"), ordner}) != QString())
        GTEST_SKIP() << "chown an 65534 geht hier nicht";

    QProcess prozess;
    prozess.start(QStringLiteral("setpriv"),
                  {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"), QStringLiteral("--clear-groups"),
                   QStringLiteral("--"), treiber(), photorec(), abbild, ordner});
    ASSERT_TRUE(prozess.waitForFinished(20'000));

    EXPECT_EQ(lies(ordner + QStringLiteral("/.fertig")), QStringLiteral("fehlgeschlagen\n"));
    EXPECT_FALSE(QDir(ordner + QStringLiteral("/ablage/fund.1")).exists());
}

// Kadrello may ask to stop while the password prompt is still open: the driver then never starts PhotoRec.
TEST(Treiber, stoppVorDemStart_startetPhotoRecNicht) {
    QTemporaryDir tmp;
    const QString ordner = tmp.filePath(QStringLiteral("arbeit"));
    QDir().mkdir(ordner);
    QFile(ordner + QStringLiteral("/.stopp")).open(QIODevice::WriteOnly);

    EXPECT_EQ(laufe({photorec(), einAbbild(tmp.path()), ordner}), 0);

    EXPECT_EQ(lies(ordner + QStringLiteral("/.fertig")), QStringLiteral("gestoppt\n"));
    EXPECT_FALSE(QFileInfo::exists(ordner + QStringLiteral("/ablage/photorec.log")));
}
