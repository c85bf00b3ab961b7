// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "fund/Medienauswertung.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

struct AVFormatContext;

namespace Medienleser {

// A find with its thumbnail should cost at most 100 KB: a noisy frame gets a lower JPEG quality.
inline constexpr qsizetype hoechstensBildBytes = 80 * 1024;

// Opens `pfad` with FFmpeg and reads its duration, recording date and one thumbnail frame. Never
// throws and never blocks longer than about `frist`, whatever the file holds. Runs in the worker
// process, which bounds its memory and time in case a file defeats these bounds. For a playable clip
// `danach` gets the open file before it is closed (its reads give up at the same deadline).
Medienauswertung lies(const QString& pfad, std::chrono::milliseconds frist = std::chrono::seconds(15),
                      const std::function<void(AVFormatContext& format)>& danach = {});

// The recording date of a `creation_time` tag (ISO 8601; UTC when it names no offset).
std::optional<QDateTime> leseDatum(const QString& text);

} // namespace Medienleser
