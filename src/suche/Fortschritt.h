// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <optional>

// The carver's latest progress, as read from its status lines.
struct Fortschritt {
    qint64 durchgang = 0;
    qint64 gelesen = 0;  // sector reached in this pass
    qint64 gesamt = 0;   // sectors of the device; below 1 while not yet reported
    qint64 gefunden = 0; // files the carver reports, not the finds Kadrello lists
    std::optional<qint64> restSekunden;

    bool operator==(const Fortschritt&) const = default;

    // The share read in whole percent, cut and not rounded: 29 of 100 sectors is 29, 1999 of 2000 is 99.
    qint64 prozent() const;

    // The last status line in `text` (and an estimate standing after it), or nothing without a status line.
    static std::optional<Fortschritt> aus(const QString& text);

    // The last `bytes` bytes of the file as text (a character cut at the start becomes U+FFFD);
    // nothing when the file can't be read or is empty.
    static std::optional<QString> ende(const QString& pfad, qint64 bytes);
};
