// SPDX-License-Identifier: GPL-3.0-or-later
#include "ansichten/ZielPruefung.h"

namespace ZielPruefung {

std::optional<QString> hinweis(const std::optional<QString>& ziel, const std::optional<Laufwerk>& gewaehlt,
                               const AnsichtUmgebung& umgebung) {
    if (!ziel || !gewaehlt)
        return std::nullopt;
    if (umgebung.liegt(*ziel, *gewaehlt))
        return QStringLiteral("Dieser Ordner liegt auf der Karte selbst. Gerettete Clips würden dort andere "
                              "überschreiben.");
    // Camera clips grow past 4 GB; such a clip would be cut there and the search end.
    if (umgebung.istFat && umgebung.istFat(*ziel))
        return QStringLiteral("Der Speicherort nimmt keine Dateien über 4 GB an (FAT32). Wähle einen Ordner auf "
                              "einem Laufwerk mit exFAT, NTFS oder ext4.");
    if (umgebung.freierPlatz(*ziel) < gewaehlt->groesse)
        return QStringLiteral("Hier ist weniger frei, als die Karte groß ist. Ist der Platz voll, endet die Suche "
                              "dort.");
    return std::nullopt;
}

bool startbereit(const std::optional<QString>& ziel, const std::optional<Laufwerk>& gewaehlt,
                 const AnsichtUmgebung& umgebung) {
    return gewaehlt && ziel && !umgebung.liegt(*ziel, *gewaehlt);
}

} // namespace ZielPruefung
