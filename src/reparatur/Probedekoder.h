// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ffmpeg/Frist.h"
#include "ffmpeg/Zeiger.h"

#include <cstddef>
#include <vector>

namespace reparatur {

using ffmpeg::Frist;
class Quelle;
struct Probe;

// Decodes walked pictures with the reference's codec set-up, strictly: any error the decoder sees
// counts. This is what rejects a wrong reference and foreign data the walk took for pictures.
class Probedekoder {
public:
    explicit Probedekoder(const AVCodecParameters& video);
    bool bereit() const { return m_decoder != nullptr; }

    // The first picture of `proben` from which on decoding fails: key frames alone, one at least every
    // `bilderAbstand` pictures and the last, the first pictures of the first group, and every picture
    // of the last group (where the surviving part ends; not `mitEnde`: the samples stop anywhere).
    // proben.size() when all pass.
    std::size_t ersterFehler(Quelle& quelle, const std::vector<Probe>& proben, const Frist& frist,
                             std::size_t bilderAbstand = 1, bool mitEnde = true);

private:
    // Decodes the pictures `indizes` of `proben` in a row from a clean state. Returns the position in
    // `indizes` of the first that fails or never comes out, indizes.size() when all decode. Pictures
    // before position `ab` only lead up to the rest: their failures don't count.
    std::size_t dekodiere(Quelle& quelle, const std::vector<Probe>& proben, const std::vector<std::size_t>& indizes,
                          bool nurSchluessel, std::size_t ab = 0);
    // Takes the decoded pictures, marks them seen and lowers `fehler` to the first that is broken.
    void empfange(std::vector<bool>& gesehen, std::size_t& fehler, std::size_t ab);

    ffmpeg::Codec m_decoder;
    ffmpeg::Paket m_paket;
    ffmpeg::Bild m_bild;
    bool m_doppelt = false;
    int m_breite = 0;
    int m_hoehe = 0;
};

} // namespace reparatur
