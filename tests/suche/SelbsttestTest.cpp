// SPDX-License-Identifier: GPL-3.0-or-later
#include "start/Selbsttest.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <ostream>

inline void PrintTo(const QString& text, std::ostream* aus) {
    *aus << '"' << text.toStdString() << '"';
}

namespace {

Fortschritt bei(qint64 gelesen, qint64 gesamt, qint64 durchgang = 1) {
    return {durchgang, gelesen, gesamt, 0, {}};
}

struct Folge {
    const char* name;
    std::vector<Fortschritt> proben;
    std::vector<const char*> zeilen; // the percent of each printed line, in order
};

class SelbsttestFortschritt : public ::testing::TestWithParam<Folge> {};

} // namespace

// One probe object sees all samples of a row, since whether a sample is printed depends on those
// before it. Samples that give no line are skipped, so the lists match only if the right ones were
// printed in the right order.
TEST_P(SelbsttestFortschritt, drucktNurDieVorgesehenenProben) {
    Selbsttest::Fortschrittsprobe probe;
    QStringList gedruckt;
    for (const Fortschritt& fortschritt : GetParam().proben)
        if (const auto zeile = probe.probe(fortschritt, 3))
            gedruckt << *zeile;
    QStringList erwartet;
    for (const char* prozent : GetParam().zeilen)
        erwartet << QStringLiteral("Fortschritt: Durchgang 1, %1 %, 3 Funde").arg(QString::fromUtf8(prozent));
    EXPECT_EQ(gedruckt, erwartet);
}

INSTANTIATE_TEST_SUITE_P(
    Faelle, SelbsttestFortschritt,
    ::testing::Values(
        Folge{"ersteProbeImmerAuchOhneGesamt", {bei(0, 0), bei(5, 0), bei(0, 0)}, {"0"}},
        Folge{"vierteilSchritte", {bei(10, 100), bei(30, 100), bei(40, 100), bei(55, 100)}, {"10", "40"}},
        Folge{"neuerDurchgangErstBeiVoll", {bei(75, 100), bei(0, 100), bei(90, 100), bei(100, 100)}, {"75", "100"}},
        Folge{"abgeschnittenNichtGerundet", {bei(999, 1000)}, {"99"}}, Folge{"ganzzahligGenau", {bei(29, 100)}, {"29"}},
        Folge{"vollAuchKnappNachDerLetzten", {bei(90, 100), bei(100, 100)}, {"90", "100"}},
        Folge{"nachHundertNichtsMehr", {bei(100, 100), bei(0, 100), bei(100, 100), bei(200, 100)}, {"100"}},
        Folge{"ueberVollIstHundert", {bei(300, 100)}, {"100"}}),
    [](const auto& fall) { return std::string(fall.param.name); });

TEST(Selbsttest, zustandsTextMaskiertWieImQuelltext) {
    using Z = Suche::Zustand;
    EXPECT_EQ(Selbsttest::zustandsText(Z::bereit()), QStringLiteral("bereit"));
    EXPECT_EQ(Selbsttest::zustandsText(Z::laeuft()), QStringLiteral("laeuft"));
    EXPECT_EQ(Selbsttest::zustandsText(Z::fertig()), QStringLiteral("fertig"));
    EXPECT_EQ(Selbsttest::zustandsText(Z::abgebrochen()), QStringLiteral("abgebrochen"));
    EXPECT_EQ(Selbsttest::zustandsText(Z::fehler(QStringLiteral("Die Suche ließ sich nicht starten."))),
              QStringLiteral("fehler(\"Die Suche ließ sich nicht starten.\")"));
    // The letters h and i are no hex digits, so they end \x1b and \x7f; a letter from a to f there
    // would become part of the escape.
    const QString roh = QStringLiteral("a\"b\\c\nd\re\tf") + QChar(u'\0') + QStringLiteral("g\x1bh\x7fi€");
    EXPECT_EQ(Selbsttest::zustandsText(Z::fehler(roh)),
              QStringLiteral("fehler(\"a\\\"b\\\\c\\nd\\re\\tf\\0g\\u{1b}h\\u{7f}i€\")"));
}

TEST(Selbsttest, fundZeileUndGespeichertZeile) {
    // Only a path and a size are given, so duration and readability print as "-". 1500000 bytes
    // show as 1,5 MB, counted in decimal units.
    Fund fund(QStringLiteral("/x/.kadrello-suche-1/fund.1/f0002361_pid_0.ts"), 1500000);
    EXPECT_EQ(Selbsttest::fundZeile(fund),
              QStringLiteral("Fund: f0002361_pid_0.ts\t1,5 MB\tDauer -\tlesbar -\tVorschau false"));

    // Code-point order: upper case before lower case, U+E000 before U+1F600 (UTF-16 order would swap those).
    EXPECT_EQ(Selbsttest::gespeichertZeile(QStringLiteral("/ziel/Kadrello 2024-05-17 14-03"),
                                           {QStringLiteral("b"), QStringLiteral("\U0001F600"), QStringLiteral("\uE000"),
                                            QStringLiteral("B"), QStringLiteral("a")}),
              QStringLiteral("Gespeichert in Kadrello 2024-05-17 14-03: B, a, b, \uE000, \U0001F600"));
    EXPECT_EQ(Selbsttest::gespeichertZeile(QStringLiteral("/ziel/Kadrello 2024-05-17 14-03"), {}),
              QStringLiteral("Gespeichert in Kadrello 2024-05-17 14-03: "));
}
