// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

// A work folder an earlier search left behind: its driver has ended and no search holds it.
struct Reste {
    QString ordner;
    qsizetype clips = 0;
    QDateTime zeit; // when that search began, in local time

    // The newest such folder in `ziel` with at least one find, if any.
    static std::optional<Reste> finde(const QString& ziel);
    // "Hier liegen 3 Clips aus einer früheren Suche vom 17.05.2024, 14:03."
    QString text() const;
};
