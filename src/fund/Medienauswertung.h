// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QDateTime>

#include <optional>

// What one look into a media file found. Made in a worker process, handed to the GUI thread by value.
struct Medienauswertung {
    std::optional<double> dauer;    // finite and > 0 when set
    std::optional<QDateTime> datum; // UTC
    QByteArray bild;                // JPEG of the upright thumbnail; empty when no frame decoded
    // Seconds from the start where a playable clip stops decoding; none for a whole clip, for one
    // that is not playable and for one the deadline left unmeasured.
    std::optional<double> beschaedigtAb;
    // An MP4/MOV cut off before any media data (see Stummel): nothing to play and nothing to repair
    // without the card's bytes behind it. Never set for a playable clip.
    bool ohneDaten = false;

    // A clip is playable exactly when a frame could be decoded.
    bool lesbar() const { return !bild.isEmpty(); }
};
