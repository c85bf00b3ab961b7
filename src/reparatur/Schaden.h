// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <chrono>
#include <optional>

struct AVFormatContext;

namespace reparatur {

// How much of a clip really plays, beyond whether one frame decodes.
struct Spielbarkeit {
    bool gemessen = false;               // the file opened and has a video stream
    std::optional<double> beschaedigtAb; // seconds from the start; empty: no damage seen
    bool unvollstaendig = false;         // the deadline came first: measured up to `gemessenBis`
    double gemessenBis = 0;              // seconds

    bool ganz() const { return gemessen && !beschaedigtAb && !unvollstaendig; }
};

// Checks that each video packet holds the NAL units its index promises (foreign data, zeros and a
// cut-off file don't), reading only their heads where an MP4/MOV index lists them all; of the key frames
// it decodes one in ten seconds, and when one fails, those skipped before it: the clip is damaged from
// the first packet or key frame that fails. Never throws; stops at `frist`. Safe on any thread.
Spielbarkeit wieVielSpielt(const QString& pfad, std::chrono::milliseconds frist = std::chrono::seconds(15));

// The same on `format`, the file `pfad` already opened with the camera containers (and its own deadline),
// wherever its reading stands: opening a file costs as much as measuring it.
Spielbarkeit wieVielSpielt(AVFormatContext& format, const QString& pfad, std::chrono::milliseconds frist);

} // namespace reparatur
