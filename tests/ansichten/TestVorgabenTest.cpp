// SPDX-License-Identifier: GPL-3.0-or-later
#include "ansichten/TestVorgaben.h"

#include "ansichten/Hauptansicht.h"
#include "start/Fenster.h"
#include "support/Pool.h"

#include <QApplication>
#include <QImage>
#include <QMap>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Checks the settings that let a test steer the program, first as plain values and then on real
// windows. The environment built here answers from a map instead of the process's variables, so
// each case states exactly what is set; a name that is not in the map counts as unset, which
// differs from set but empty. The window tests open windows through Fenster::neuesFenster and find
// them again among the application's top-level widgets, so each test has to clear them away for
// the next.
AnsichtUmgebung mitVariablen(bool abbilder, QMap<QByteArray, QByteArray> variablen) {
    AnsichtUmgebung umgebung;
    umgebung.testAbbilder = [abbilder] {
        return abbilder ? std::optional<QStringList>(QStringList{QStringLiteral("/t/k.img")}) : std::nullopt;
    };
    umgebung.variable = [variablen](const char* name) -> std::optional<QByteArray> {
        const auto gefunden = variablen.constFind(QByteArray(name));
        return gefunden == variablen.cend() ? std::nullopt : std::optional<QByteArray>(*gefunden);
    };
    return umgebung;
}

TEST(TestVorgaben, wirkenNurMitTestabbildernUndAutostartNurBeiGenauEins) {
    const QMap<QByteArray, QByteArray> alle{{"KADRELLO_ZIEL", "/ziel"},
                                            {"KADRELLO_AUTOSTART", "1"},
                                            {"KADRELLO_BILD", "/t/b.png"},
                                            {"KADRELLO_BILD_NACH", "0.5"}};
    // All four variables are set, yet without test images none of them takes effect.
    const TestVorgaben::Vorgaben ohne = TestVorgaben::lies(mitVariablen(false, alle));
    EXPECT_FALSE(ohne.aktiv);
    EXPECT_FALSE(ohne.autostart);
    EXPECT_FALSE(ohne.bild.has_value());

    const TestVorgaben::Vorgaben mit = TestVorgaben::lies(mitVariablen(true, alle));
    EXPECT_TRUE(mit.aktiv);
    EXPECT_EQ(mit.ziel, QStringLiteral("/ziel"));
    EXPECT_TRUE(mit.autostart);
    EXPECT_EQ(mit.bild, QStringLiteral("/t/b.png"));
    EXPECT_DOUBLE_EQ(mit.nachSekunden, 0.5);

    // Values that resemble 1 or mean yes: the comparison is exact, with no trimming and no number
    // parsing.
    for (const char* wert : {"true", " 1", "1 ", "01", ""}) {
        SCOPED_TRACE(wert);
        EXPECT_FALSE(TestVorgaben::lies(mitVariablen(true, {{"KADRELLO_AUTOSTART", wert}})).autostart);
    }
    EXPECT_FALSE(TestVorgaben::lies(mitVariablen(true, {})).autostart);
    EXPECT_EQ(TestVorgaben::lies(mitVariablen(true, {{"KADRELLO_ZIEL", ""}})).ziel, QString());
}

// The windows are held by no fixture member, so TearDown looks them up and closes them.
struct FensterModus : ::testing::Test {
    void TearDown() override {
        for (QWidget* fenster : QApplication::topLevelWidgets())
            if (qobject_cast<Hauptansicht*>(fenster))
                fenster->close();
        // Carries out pending deletions now instead of in a later event loop, so closed windows
        // don't show up in the next test's count.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Counts only visible main windows; other top-level widgets add 0.
    static int fensterZahl() {
        int zahl = 0;
        for (QWidget* fenster : QApplication::topLevelWidgets())
            zahl += qobject_cast<Hauptansicht*>(fenster) && fenster->isVisible();
        return zahl;
    }
};

TEST_F(FensterModus, strgNOeffnetEinWeiteresFensterMitEigenerSuche) {
    Hauptansicht* erstes = Fenster::neuesFenster(testPool());
    erstes->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(erstes));
    erstes->activateWindow();
    QTest::keyClick(erstes, Qt::Key_N, Qt::ControlModifier);
    ASSERT_EQ(fensterZahl(), 2);
    Hauptansicht* zweites = nullptr;
    for (QWidget* fenster : QApplication::topLevelWidgets())
        if (fenster != erstes && qobject_cast<Hauptansicht*>(fenster))
            zweites = qobject_cast<Hauptansicht*>(fenster);
    ASSERT_NE(zweites, nullptr);
    EXPECT_NE(&zweites->suche(), &erstes->suche());
    EXPECT_EQ(zweites->windowTitle(), erstes->windowTitle());
}

TEST_F(FensterModus, schnappschussSchreibtEinBildJeSichtbaremFenster) {
    QTemporaryDir ordner;
    for (int i = 0; i < 2; ++i) {
        Hauptansicht* fenster = Fenster::neuesFenster(testPool());
        fenster->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(fenster));
    }
    Fenster::neuesFenster(testPool()); // never shown: no picture
    const QString pfad = ordner.filePath(QStringLiteral("bild.png"));
    const QStringList geschrieben = TestVorgaben::schreibeBilder(pfad);
    EXPECT_EQ(geschrieben, (QStringList{pfad, ordner.filePath(QStringLiteral("bild-1.png"))}));
    const QImage bild(pfad);
    EXPECT_GE(bild.width(), 780);
    EXPECT_GE(bild.height(), 580);
}

} // namespace
