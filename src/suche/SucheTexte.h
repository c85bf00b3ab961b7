// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// Sentences that more than one part of the search says, so they read the same wherever a search fails.
namespace SucheTexte {

// The sentence every failed start begins with, and why, as far as Kadrello can tell.
inline QString nichtGestartet(const QString& grund) {
    const QString satz = QStringLiteral("Die Suche ließ sich nicht starten.");
    return grund.isEmpty() ? satz : satz + QLatin1Char(' ') + grund;
}

} // namespace SucheTexte
