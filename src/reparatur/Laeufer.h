// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ffmpeg/Frist.h"
#include "reparatur/Parametersaetze.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace reparatur {

class AacRahmen;
using ffmpeg::Frist;
class Quelle;
struct Referenz;

// One sample found in an `mdat`: a picture (access unit) or a run of sound.
struct Probe {
    std::uint64_t stelle = 0;
    std::uint32_t groesse = 0;
    bool video = true;
    std::uint8_t ton = 0;        // sound: which of the reference's sound tracks
    std::uint16_t abschnitt = 0; // counts the stretches of foreign bytes the walk skipped before it
    bool schluessel = false;
    // Video: what ordering needs (see Zeitstempel); sound: its number of sample frames.
    bool idr = false;
    bool referenz = true;
    bool pocLeiter = false;
    std::uint8_t zeitschicht = 0;
    std::uint8_t stuecke = 0; // slices, up to 255
    std::int32_t wert = 0;    // video: POC LSB; sound: sample frames
};

enum class Laufende {
    Daten,    // something that fits no track of the reference: the surviving part ended
    Aufnahme, // the header of another file: the next recording begins
    Dateiende,
    Frist,
    Grenze, // more samples than any real clip has
};

struct Begehung {
    std::vector<Probe> proben; // in file order
    Laufende ende = Laufende::Daten;
    std::uint64_t bis = 0;             // where the walk stopped
    std::optional<std::int64_t> datum; // the camera's own date (UTC, seconds since 1970) in its metadata
};

// Walks the bytes [anfang, ende) of `quelle` without an index: at each position a picture (NAL units of
// the reference's set-up), else a sample of one of the reference's other tracks in the order its muxer
// interleaved them; samples of tracks the repair does not keep are stepped over. Where nothing fits, the
// walk looks ahead (at most `sprungFenster` bytes) for the next key frame and goes on from there; it ends
// where nothing fits in that window or where another file's header starts. `hoechstensProben`
// bounds memory against hostile input (about 120 MB with the time stamps); a 4 GB clip has a few
// hundred thousand samples.
Begehung laufe(Quelle& quelle, std::uint64_t anfang, std::uint64_t ende, const Referenz& referenz, const Frist& frist,
               std::size_t hoechstensProben = 1'500'000, std::uint64_t sprungFenster = 64ull << 20);

} // namespace reparatur
