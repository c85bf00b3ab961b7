// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "gemeinsam/Ergebnis.h"

#include <QDateTime>
#include <QString>

#include <optional>

// The file-system half of saving: names, the target folder and the moves. Never overwrites anything.
namespace Speichern {

// "2024-05-11 09-41-27" from the recording date in local time; without one "AVCHD-Clip 002" or "Clip 003"
// with the 1-based number among the selected finds. A repaired clip's name ends in " (repariert)".
QString basisname(const std::optional<QDateTime>& datum, bool istAvchd, int nummer, bool repariert = false);

// Creates `eltern`/`basis`, or `basis (2)`, `basis (3)` … when the name is taken; returns its path.
Ergebnis<QString> legeOrdnerAn(const QString& eltern, const QString& basis);

// Moves `quelle` by rename into `ordner` as `basis.endung` (no dot without an extension), counting up
// " (2)", " (3)" … while the name is taken; returns the new path. The error names the file and the reason.
Ergebnis<QString> verschiebe(const QString& quelle, const QString& ordner, const QString& basis, const QString& endung);

// A German sentence for an errno value of a file operation.
QString grund(int fehlerNummer);

} // namespace Speichern
