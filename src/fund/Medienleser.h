#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <chrono>
#include <optional>

// What one look into a media file found. Made on a worker thread, handed to the GUI thread by value.
struct Medienauswertung {
    std::optional<double> dauer;    // finite and > 0 when set
    std::optional<QDateTime> datum; // UTC
    QByteArray bild;                // JPEG of the upright thumbnail; empty when no frame decoded

    // A clip is playable exactly when a frame could be decoded.
    bool lesbar() const { return !bild.isEmpty(); }
};

namespace Medienleser {

// A find with its thumbnail should cost at most 100 KB: a noisy frame gets a lower JPEG quality.
inline constexpr qsizetype hoechstensBildBytes = 80 * 1024;

// Opens `pfad` with FFmpeg and reads its duration, recording date and one thumbnail frame. Never
// throws and never blocks longer than about `frist`, whatever the file holds. Safe on any thread.
Medienauswertung lies(const QString& pfad, std::chrono::milliseconds frist = std::chrono::seconds(15));

// The recording date of a `creation_time` tag (ISO 8601; UTC when it names no offset).
std::optional<QDateTime> leseDatum(const QString& text);

} // namespace Medienleser
