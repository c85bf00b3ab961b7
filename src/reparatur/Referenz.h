// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ffmpeg/Frist.h"
#include "ffmpeg/Zeiger.h"
#include "reparatur/Parametersaetze.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace reparatur {

using ffmpeg::Frist;

// What a track of the reference says about itself that the output keeps.
struct Spurangaben {
    QString sprache; // ISO 639-2, empty for undetermined
    QString handler;
    std::vector<std::uint8_t> matrix; // display matrix side data, empty without one
};

// A sound track the repair carries over as its own track.
struct Tonspur {
    ffmpeg::Parameter parameter;
    AVRational zeitbasis{1, 1};
    std::int64_t anfang = 0; // in zeitbasis: negative by the encoder's priming samples, which the
                             // reference's edit list hides
    bool pcm = false;
    int pcmBlock = 0;                         // bytes per sample frame of all channels
    int aacProben = 1024;                     // samples per AAC frame
    std::vector<std::uint32_t> blockGroessen; // bytes of the most common runs of samples, smallest first,
                                              // the largest at the back
    int meisteProben = 0;                     // samples in the longest run
    Spurangaben angaben;
};

// Samples of a track the repair steps over: timecode, metadata (GPMF), subtitles, thumbnails, sound it
// cannot take over. Their lengths are told by what the reference's samples have in common.
struct Nebenspur {
    std::vector<std::uint32_t> groessen; // the sizes its samples have, when they are few
    std::uint32_t groesste = 0;
    QByteArray praefix; // bytes every sample starts with (up to 4), empty when they share none
    bool klv = false;   // GPMF: key, type, size, repeat
    bool movText = false;
};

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
    Spurangaben videoAngaben;

    std::vector<Tonspur> toene;
    std::vector<Nebenspur> neben;

    // Tracks are numbered: 0 the video, then the sound tracks, then the others. folge[a][b] counts how
    // often a sample of track b follows one of track a in the file; the row after the last track holds
    // the first sample of the media data.
    std::vector<std::vector<int>> folge;
    // Seconds of the longest stretch of one track's samples back to back: how far apart in time pictures
    // and sound of the same bytes may lie.
    double laengsterBlock = 0;
    int spuren() const { return 1 + static_cast<int>(toene.size() + neben.size()); }
    int anfang() const { return spuren(); }
    bool folgt(int vorher, int spur) const {
        return folge[static_cast<std::size_t>(vorher)][static_cast<std::size_t>(spur)] > 0;
    }

    // Empty when `pfad` is no MP4/MOV whose video is H.264 or HEVC with an avcC/hvcC.
    static std::optional<Referenz> lies(const QString& pfad, const Frist& frist);
};

} // namespace reparatur
