// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ffmpeg/Frist.h"
#include "ffmpeg/Zeiger.h"
#include "reparatur/Parametersaetze.h"

#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

namespace reparatur {

using ffmpeg::Frist;

// What a healthy clip of the same camera tells about a broken one: codec set-up, time bases, frame
// duration and how its muxer laid out the data.
struct Referenz {
    QString pfad;
    QString marke; // the ftyp major brand, e.g. "isom" or "qt  "
    ffmpeg::Parameter video;
    AVRational videoZeitbasis{1, 1};
    std::int64_t bildDauer = 0; // in videoZeitbasis
    Parametersaetze saetze;
    std::uint32_t groesstesBild = 0;

    ffmpeg::Parameter ton; // null when the reference has no sound the repair can take over
    AVRational tonZeitbasis{1, 1};
    std::int64_t tonAnfang = 0; // in tonZeitbasis: negative by the encoder's priming samples, which the
                                // reference's edit list hides
    bool pcm = false;
    int pcmBlock = 0;                            // bytes per sample frame of all channels
    int aacProben = 1024;                        // samples per AAC frame
    std::vector<std::uint32_t> tonblockGroessen; // bytes of the most common runs of sound samples,
                                                 // smallest first, the largest at the back
    int meisteTonrahmen = 0;                     // sound samples in the longest run

    // Empty when `pfad` is no MP4/MOV whose video is H.264 or HEVC with an avcC/hvcC.
    static std::optional<Referenz> lies(const QString& pfad, const Frist& frist);
};

} // namespace reparatur
