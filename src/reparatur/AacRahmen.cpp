// SPDX-License-Identifier: GPL-3.0-or-later
#include "reparatur/AacRahmen.h"

#include "ffmpeg/Dekoder.h"

#include <cstring>

namespace reparatur {

AacRahmen::AacRahmen(const AVCodecParameters& parameter) {
    m_paket.reset(av_packet_alloc());
    m_bild.reset(av_frame_alloc());
    ffmpeg::Codec decoder = ffmpeg::oeffneDekoder(parameter);
    if (!decoder || !m_paket || !m_bild)
        return;
    m_kanaele = parameter.ch_layout.nb_channels;
    m_proben = parameter.frame_size > 0 ? parameter.frame_size : 1024;
    m_hoechstens = static_cast<std::size_t>(768 * std::max(1, m_kanaele) + 16);
    m_decoder = std::move(decoder);
}

bool AacRahmen::dekodiert(const std::uint8_t* daten, std::size_t laenge) {
    avcodec_flush_buffers(m_decoder.get());
    av_packet_unref(m_paket.get());
    // av_new_packet zeroes the padding: the decoder must see zeros, not the next frame, past the end.
    if (av_new_packet(m_paket.get(), static_cast<int>(laenge)) < 0)
        return false;
    std::memcpy(m_paket->data, daten, laenge);
    if (avcodec_send_packet(m_decoder.get(), m_paket.get()) < 0)
        return false;
    const int antwort = avcodec_receive_frame(m_decoder.get(), m_bild.get());
    const bool gut = antwort == 0 && m_bild->nb_samples == m_proben && m_bild->ch_layout.nb_channels == m_kanaele &&
                     m_bild->decode_error_flags == 0;
    av_frame_unref(m_bild.get());
    return gut;
}

std::optional<std::size_t> AacRahmen::laenge(const std::uint8_t* daten, std::size_t verfuegbar) {
    if (!m_decoder || verfuegbar < 2)
        return std::nullopt;
    // The first syntax element tells the channels a frame was made for: a channel pair only in stereo.
    // The decoder takes either, and would play stereo sound as mono.
    // (Fill, data and configuration elements may come first: an encoder's priming frame opens with fill.)
    constexpr int einzeln = 0;
    constexpr int paar = 1;
    constexpr int kopplung = 2;
    constexpr int tiefton = 3;
    constexpr int ende = 7;
    const int element = daten[0] >> 5;
    const bool falsch = m_kanaele == 2
                            ? element == einzeln || element == kopplung || element == tiefton
                            : m_kanaele == 1 && (element == paar || element == kopplung || element == tiefton);
    if (falsch || element == ende)
        return std::nullopt;
    const std::size_t grenze = std::min(verfuegbar, m_hoechstens);
    if (!dekodiert(daten, grenze))
        return std::nullopt;
    std::size_t oben = grenze;
    std::size_t unten = 1;
    // Frames of one stream differ little in length: the search starts at the last one's and widens.
    if (m_letzte > 1 && m_letzte < grenze) {
        std::size_t schritt = 1;
        if (dekodiert(daten, m_letzte)) {
            oben = m_letzte;
            while (oben - unten > 1) {
                const std::size_t probe = oben > schritt ? oben - schritt : 1;
                if (probe <= unten || !dekodiert(daten, probe)) {
                    unten = std::max(unten, probe);
                    break;
                }
                oben = probe;
                schritt *= 2;
            }
        } else {
            unten = m_letzte;
            while (true) {
                const std::size_t probe = std::min(grenze, unten + schritt);
                if (probe == grenze || dekodiert(daten, probe)) {
                    oben = probe;
                    break;
                }
                unten = probe;
                schritt *= 2;
            }
        }
    }
    // Invariant: a frame of `oben` bytes decodes, one of `unten` bytes does not.
    while (oben - unten > 1) {
        const std::size_t mitte = unten + (oben - unten) / 2;
        if (dekodiert(daten, mitte))
            oben = mitte;
        else
            unten = mitte;
    }
    m_letzte = oben;
    return oben;
}

} // namespace reparatur
