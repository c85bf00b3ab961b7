// SPDX-License-Identifier: GPL-3.0-or-later
#include "ansichten/ZielPruefung.h"

#include <gtest/gtest.h>

namespace {

const QString aufKarte = QStringLiteral("Dieser Ordner liegt auf der Karte selbst. Gerettete Clips würden dort "
                                        "andere überschreiben.");
const QString wenigPlatz = QStringLiteral("Hier ist weniger frei, als die Karte groß ist. Ist der Platz voll, "
                                          "endet die Suche dort.");
const QString fat32 = QStringLiteral("Der Speicherort nimmt keine Dateien über 4 GB an (FAT32). Wähle einen Ordner "
                                     "auf einem Laufwerk mit exFAT, NTFS oder ext4.");

AnsichtUmgebung platte(bool liegtAufKarte, qint64 frei, bool fat) {
    AnsichtUmgebung umgebung;
    umgebung.liegt = [liegtAufKarte](const QString&, const Laufwerk& laufwerk) {
        return liegtAufKarte && !laufwerk.istAbbild;
    };
    umgebung.freierPlatz = [frei](const QString&) { return frei; };
    umgebung.istFat = [fat](const QString&) { return fat; };
    return umgebung;
}

TEST(ZielPruefung, eineWarnungInDerRichtigenReihenfolge) {
    const Laufwerk karte{QStringLiteral("sdb"), QStringLiteral("SD"), 1000, false};
    const Laufwerk abbild{QStringLiteral("/t/k.img"), QStringLiteral("Testkarte"), 1000, true};
    const QString ordner = QStringLiteral("/ziel");
    const struct {
        const char* name;
        std::optional<QString> ziel;
        std::optional<Laufwerk> gewaehlt;
        bool liegt;
        qint64 frei;
        bool fat;
        std::optional<QString> hinweis;
        bool startbereit;
    } faelle[] = {
        {"ohne Ordner", std::nullopt, karte, true, 0, false, std::nullopt, false},
        {"ohne Laufwerk, wenig Platz", ordner, std::nullopt, false, 0, false, std::nullopt, false},
        {"Ordner auf der Karte schlaegt wenig Platz", ordner, karte, true, 0, false, aufKarte, false},
        {"weniger frei als die Karte", ordner, karte, false, 999, false, wenigPlatz, true},
        {"genau so viel frei", ordner, karte, false, 1000, false, std::nullopt, true},
        {"Abbild liegt nie auf sich selbst", ordner, abbild, true, 5000, false, std::nullopt, true},
        {"unlesbarer Platz zaehlt als 0", ordner, karte, false, 0, false, wenigPlatz, true},
        {"FAT32 vor wenig Platz", ordner, karte, false, 0, true, fat32, true},
        {"FAT32 auch fuer ein Abbild", ordner, abbild, false, 5000, true, fat32, true},
        {"Ordner auf der Karte schlaegt FAT32", ordner, karte, true, 5000, true, aufKarte, false},
    };
    for (const auto& fall : faelle) {
        SCOPED_TRACE(fall.name);
        const AnsichtUmgebung umgebung = platte(fall.liegt, fall.frei, fall.fat);
        EXPECT_EQ(ZielPruefung::hinweis(fall.ziel, fall.gewaehlt, umgebung), fall.hinweis);
        EXPECT_EQ(ZielPruefung::startbereit(fall.ziel, fall.gewaehlt, umgebung), fall.startbereit);
    }
}

} // namespace
