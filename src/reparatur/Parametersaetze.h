// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

extern "C" {
#include <libavcodec/codec_id.h>
}

namespace reparatur {

// What the header of one length-prefixed NAL unit says, as far as the walker needs it.
struct Nal {
    int typ = 0;
    bool vcl = false;            // carries slice data
    bool erstesStueck = false;   // VCL: the first slice of a picture
    bool beginntEinheit = false; // non-VCL that only appears before a picture's first slice (AUD, SPS, SEI ...)
    bool schluessel = false;     // a picture a decoder can start at (H.264 IDR, HEVC IRAP)
    bool idr = false;            // picture order counting starts over here
    bool referenz = true;        // H.264: nal_ref_idc != 0; HEVC: not a sub-layer non-reference picture
    int zeitschicht = 0;         // HEVC TemporalId
    int pocLsb = 0;              // first slice only
    bool pocLeiter = false;      // HEVC: RASL/RADL/SLNR, not an anchor for the next picture's POC
};

// What an SPS says about the pictures that the slices do not: the same slice data means other pictures
// when these differ, and decodes without an error all the same. 0 where a source does not tell.
struct Bildart {
    int profil = 0;
    int chroma = 0; // chroma_format_idc + 1
    int tiefe = 0;  // bits per luma sample
    int tiefeChroma = 0;

    // Some property both know differs.
    bool widerspricht(const Bildart& andere) const;
};

// The codec set-up of a reference clip (SPS/PPS from avcC or hvcC), used to judge NAL units of a
// broken clip: only NAL units whose slices name a parameter set the reference knows pass.
class Parametersaetze {
public:
    // Empty when `extradata` is not a well-formed avcC/hvcC for `codec` (H.264 or HEVC only).
    static std::optional<Parametersaetze> aus(AVCodecID codec, const std::uint8_t* extradata, std::size_t groesse);

    AVCodecID codec() const { return m_codec; }
    int laengenBytes() const { return m_laengenBytes; }
    bool hevc() const { return m_codec == AV_CODEC_ID_HEVC; }
    // The decoder's order follows picture order counts (else decode order is display order).
    bool zaehltPoc() const;
    int log2MaxPocLsb() const;

    // The pictures of the first SPS.
    Bildart bildart() const;
    // The pictures an SPS NAL unit (header included) of this codec describes; empty when it is none.
    std::optional<Bildart> bildartVon(const std::uint8_t* nal, std::size_t laenge) const;

    // Judges a NAL unit whose first `verfuegbar` bytes (header included) are at `daten`. Empty when it
    // cannot be one of this set-up's units.
    std::optional<Nal> pruefe(const std::uint8_t* daten, std::size_t verfuegbar) const;

private:
    struct AvcSps {
        Bildart art;
        bool farbebenenGetrennt = false;
        int log2MaxFrameNum = 4;
        int pocTyp = 0;
        int log2MaxPocLsb = 4;
        bool nurBilder = true;
        std::uint32_t makroblocke = 0;
    };
    struct AvcPps {
        int sps = 0;
        bool untenPoc = false;
    };
    struct HevcSps {
        Bildart art;
        bool farbebenenGetrennt = false;
        int log2MaxPocLsb = 4;
        std::uint32_t baumblocke = 0;
    };
    struct HevcPps {
        int sps = 0;
        bool abhaengigeStuecke = false;
        bool ausgabeMarke = false;
        int zusatzBits = 0;
    };

    bool lerneAvc(const std::uint8_t* nal, std::size_t laenge);
    bool lerneHevc(const std::uint8_t* nal, std::size_t laenge);
    std::optional<Nal> pruefeAvc(const std::uint8_t* daten, std::size_t verfuegbar) const;
    std::optional<Nal> pruefeHevc(const std::uint8_t* daten, std::size_t verfuegbar) const;

    AVCodecID m_codec = AV_CODEC_ID_NONE;
    int m_laengenBytes = 4;
    std::array<std::optional<AvcSps>, 32> m_avcSps;
    std::array<std::optional<AvcPps>, 256> m_avcPps;
    std::array<std::optional<HevcSps>, 16> m_hevcSps;
    std::array<std::optional<HevcPps>, 64> m_hevcPps;
};

} // namespace reparatur
