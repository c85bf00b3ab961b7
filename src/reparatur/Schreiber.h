// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ffmpeg/Frist.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace reparatur {

using ffmpeg::Frist;
class Quelle;
struct Probe;
struct Referenz;
struct Zeit;

struct Geschrieben {
    bool gut = false;
    int bilder = 0;
    int tonrahmen = 0; // AAC frames, or PCM sample frames / the reference's AAC frame size for comparison
    double sekunden = 0;
};

// Writes the samples with libavformat's mov/mp4 muxer (`format`: "mov" or "mp4") into `fd`, an empty
// regular file open for writing and seeking, copying the packets as they are. Streams, codec set-up, time
// bases, languages, handlers and the display matrix come from the reference, one track for each of its
// sound tracks; the date is the broken clip's own `datum` (seconds since 1970), never the reference's.
Geschrieben schreibe(Quelle& quelle, const std::vector<Probe>& proben, const std::vector<Zeit>& zeiten,
                     const Referenz& referenz, const char* format, int fd, const Frist& frist,
                     std::optional<std::int64_t> datum = std::nullopt);

} // namespace reparatur
