// SPDX-License-Identifier: GPL-3.0-or-later
#include "ansichten/ZielPruefung.h"

#include <gtest/gtest.h>

namespace {

// Runs one table of cases through the two functions under test: which single warning a destination
// gets for the chosen drive, and whether the search may start. Each row builds its own environment
// from fixed answers, so no real disk or mount is asked. The texts here are compared word for word
// with the returned warning.
const QString aufKarte = QStringLiteral("Dieser Ordner liegt auf der Karte selbst. Gerettete Clips würden dort "
                                        "andere überschreiben.");
const QString wenigPlatz = QStringLiteral("Hier ist weniger frei, als die Karte groß ist. Ist der Platz voll, "
                                          "endet die Suche dort.");

AnsichtUmgebung platte(bool liegtAufKarte, qint64 frei) {
    AnsichtUmgebung umgebung;
    // Both lambdas capture by value because they are called after this function has returned. An
    // image is never reported as holding the folder, so the `abbild` row gets false here although
    // it passes true.
    umgebung.liegt = [liegtAufKarte](const QString&, const Laufwerk& laufwerk) {
        return liegtAufKarte && !laufwerk.istAbbild;
    };
    umgebung.freierPlatz = [frei](const QString&) { return frei; };
    return umgebung;
}

TEST(ZielPruefung, eineWarnungInDerRichtigenReihenfolge) {
    const Laufwerk karte{QStringLiteral("sdb"), QStringLiteral("SD"), 1000, false};
    const Laufwerk abbild{QStringLiteral("/t/k.img"), QStringLiteral("Testkarte"), 1000, true};
    const QString ordner = QStringLiteral("/ziel");
    // Both drives are 1000 bytes in size, which puts the limit between 999 (warned) and 1000 (no
    // warning). Too little space warns but still lets the search start; a folder on the card
    // blocks it.
    const struct {
        const char* name;
        std::optional<QString> ziel;
        std::optional<Laufwerk> gewaehlt;
        bool liegt;
        qint64 frei;
        std::optional<QString> hinweis;
        bool startbereit;
    } faelle[] = {
        {"ohne Ordner", std::nullopt, karte, true, 0, std::nullopt, false},
        {"ohne Laufwerk, wenig Platz", ordner, std::nullopt, false, 0, std::nullopt, false},
        {"Ordner auf der Karte schlaegt wenig Platz", ordner, karte, true, 0, aufKarte, false},
        {"weniger frei als die Karte", ordner, karte, false, 999, wenigPlatz, true},
        {"genau so viel frei", ordner, karte, false, 1000, std::nullopt, true},
        {"Abbild liegt nie auf sich selbst", ordner, abbild, true, 5000, std::nullopt, true},
        {"unlesbarer Platz zaehlt als 0", ordner, karte, false, 0, wenigPlatz, true},
    };
    for (const auto& fall : faelle) {
        SCOPED_TRACE(fall.name);
        const AnsichtUmgebung umgebung = platte(fall.liegt, fall.frei);
        EXPECT_EQ(ZielPruefung::hinweis(fall.ziel, fall.gewaehlt, umgebung), fall.hinweis);
        EXPECT_EQ(ZielPruefung::startbereit(fall.ziel, fall.gewaehlt, umgebung), fall.startbereit);
    }
}

} // namespace
