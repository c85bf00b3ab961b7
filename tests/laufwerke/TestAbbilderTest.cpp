// SPDX-License-Identifier: GPL-3.0-or-later
// KADRELLO_TESTABBILD: image files standing in for cards, with lsblk never asked.
#include "Drucken.h"
#include "laufwerke/Laufwerke.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Each test sets the variable through liste(), which runs the real listing with a fake lsblk, and
// then looks at the drives and at the logged program names. The fake offers one removable disk,
// sdz, so a result containing it proves that lsblk was used. The files serving as images live in a
// temporary folder that is removed together with the fixture.
class TestAbbilder : public ::testing::Test {
protected:
    // The environment belongs to the whole process, so a leftover value would change the listings
    // of later tests.
    void TearDown() override { qunsetenv("KADRELLO_TESTABBILD"); }

    QList<Laufwerk> liste(const QByteArray& wert) {
        qputenv("KADRELLO_TESTABBILD", wert);
        return Laufwerke::liste(
            [this](const QString& programm, const QStringList&) {
                m_aufrufe << programm;
                return ProzessAusgang{true, 0,
                                      QStringLiteral("{\"blockdevices\": [{\"name\": \"sdz\", \"size\": 9, "
                                                     "\"rm\": true}]}")};
            },
            {});
    }

    QString abbild(const QString& name, qint64 groesse) {
        const QString pfad = m_ordner.filePath(name);
        QFile datei(pfad);
        EXPECT_TRUE(datei.open(QIODevice::WriteOnly));
        // Sets the length without writing content, which is enough because the tests look at name
        // and size.
        EXPECT_TRUE(datei.resize(groesse));
        return pfad;
    }

    QTemporaryDir m_ordner;
    QStringList m_aufrufe;
};

TEST_F(TestAbbilder, leereVariableHeisstEchteLaufwerke) {
    const QList<Laufwerk> laufwerke = liste("");
    EXPECT_FALSE(Laufwerke::testAbbilder().has_value());
    EXPECT_EQ(m_aufrufe, QStringList{QStringLiteral("lsblk")});
    ASSERT_EQ(laufwerke.size(), 1);
    EXPECT_EQ(laufwerke.first().id, QStringLiteral("sdz"));
}

TEST_F(TestAbbilder, nurDoppelpunkteGebenEineLeereListeOhneLsblk) {
    EXPECT_TRUE(liste(":::").isEmpty());
    // An empty list is not the same as no value: ":::" does set the variable, so lsblk stays out
    // of it, while an empty variable counts as not set.
    EXPECT_EQ(Laufwerke::testAbbilder(), std::optional<QStringList>(QStringList{}));
    EXPECT_TRUE(m_aufrufe.isEmpty());
}

TEST_F(TestAbbilder, nimmtLesbareDateienInIhrerReihenfolge) {
    const QString zweites = abbild(QStringLiteral("zwei 'Karte\".img"), 5'000'000);
    const QString erstes = abbild(QStringLiteral("eins.img"), 4096);
    // Missing, a folder and a device are no images; empty pieces are dropped, nothing is trimmed.
    const QString wert =
        QStringLiteral("/gibt/es/nicht.img::%1:%2:/dev/null:%3: %4").arg(zweites, m_ordner.path(), erstes, erstes);
    const QList<Laufwerk> laufwerke = liste(QFile::encodeName(wert));
    EXPECT_EQ(laufwerke, (QList<Laufwerk>{{zweites, QStringLiteral("Testkarte zwei 'Karte\".img"), 5'000'000, true},
                                          {erstes, QStringLiteral("Testkarte eins.img"), 4096, true}}));
    EXPECT_TRUE(m_aufrufe.isEmpty());
    // testAbbilder() splits without checking the files: seven pieces, one of them empty, leave
    // six. The last begins with a blank, which makes it another path than erstes, so the listing
    // drops it.
    EXPECT_EQ(Laufwerke::testAbbilder()->size(), 6);
}

} // namespace
