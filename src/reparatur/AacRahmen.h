// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ffmpeg/Zeiger.h"

#include <cstddef>
#include <cstdint>
#include <optional>

namespace reparatur {

// Finds where a raw AAC frame ends. Raw AAC (as an MP4 stores it) carries no length; the decoder
// knows it: it fails on every prefix of a frame and succeeds on the frame and anything longer.
class AacRahmen {
public:
    explicit AacRahmen(const AVCodecParameters& parameter);
    bool bereit() const { return m_decoder != nullptr; }

    // The length of the frame at `daten`, of which `verfuegbar` bytes are there; empty when no frame
    // of the reference's layout starts there.
    std::optional<std::size_t> laenge(const std::uint8_t* daten, std::size_t verfuegbar);

    // The largest frame AAC allows for the reference's channels (6144 bits per channel).
    std::size_t hoechstens() const { return m_hoechstens; }

private:
    bool dekodiert(const std::uint8_t* daten, std::size_t laenge);

    ffmpeg::Codec m_decoder;
    ffmpeg::Paket m_paket;
    ffmpeg::Bild m_bild;
    int m_kanaele = 0;
    int m_proben = 0;
    std::size_t m_hoechstens = 0;
    std::size_t m_letzte = 0; // the length of the last frame found
};

} // namespace reparatur
