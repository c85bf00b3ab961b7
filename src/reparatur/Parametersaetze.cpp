// SPDX-License-Identifier: GPL-3.0-or-later
#include "reparatur/Parametersaetze.h"

#include "reparatur/Bitleser.h"

#include <algorithm>

namespace reparatur {
namespace {

std::uint16_t be16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>((p[0] << 8) | p[1]);
}

// The list has no stored length: a computed value of 0 ends it early, so the values must be
// followed just to find the next field. With a first delta of -8, (8 - 8 + 256) % 256 is 0 and one
// code is the whole list.
void ueberspringeSkalierliste(Bitleser& leser, int groesse) {
    int letzte = 8;
    int naechste = 8;
    for (int j = 0; j < groesse && naechste != 0; ++j) {
        naechste = (letzte + leser.se() + 256) % 256;
        if (naechste != 0)
            letzte = naechste;
        if (leser.fehler())
            return;
    }
}

// profile_tier_level() of an HEVC VPS/SPS with `unterschichten` sub-layers; the general profile_idc.
int liesProfil(Bitleser& leser, int unterschichten) {
    leser.ueberspringe(3);
    const int allgemein = static_cast<int>(leser.bits(5));
    leser.ueberspringe(80 + 8);
    bool profil[8] = {};
    bool stufe[8] = {};
    for (int i = 0; i < unterschichten; ++i) {
        profil[i] = leser.bit();
        stufe[i] = leser.bit();
    }
    if (unterschichten > 0)
        for (int i = unterschichten; i < 8; ++i)
            leser.ueberspringe(2);
    for (int i = 0; i < unterschichten; ++i) {
        if (profil[i])
            leser.ueberspringe(88);
        if (stufe[i])
            leser.ueberspringe(8);
    }
    return allgemein;
}

// Rounds the base-2 logarithm up, giving the width of a field that can number `anzahl` items: 510
// and 512 need 9 bits, 513 needs 10, and 1 needs none.
int bitsFuer(std::uint32_t anzahl) {
    int bits = 0;
    while ((1u << bits) < anzahl && bits < 31)
        ++bits;
    return bits;
}

} // namespace

// Reads the length-field width, then hands each non-empty parameter set to lerneAvc or lerneHevc.
// One malformed set rejects the whole record. Whether a PPS's SPS exists is not checked here but
// when pruefe meets a slice, so the order of the sets does not matter.
std::optional<Parametersaetze> Parametersaetze::aus(AVCodecID codec, const std::uint8_t* extradata,
                                                    std::size_t groesse) {
    Parametersaetze saetze;
    saetze.m_codec = codec;
    if (extradata == nullptr)
        return std::nullopt;
    const std::uint8_t* ende = extradata + groesse;
    if (codec == AV_CODEC_ID_H264) {
        if (groesse < 7 || extradata[0] != 1)
            return std::nullopt;
        saetze.m_laengenBytes = (extradata[4] & 3) + 1;
        const std::uint8_t* p = extradata + 5;
        for (int liste = 0; liste < 2; ++liste) {
            if (p >= ende)
                return std::nullopt;
            // The SPS count shares its byte with three reserved bits, while the PPS count fills
            // its byte.
            const int anzahl = liste == 0 ? (*p & 0x1f) : *p;
            ++p;
            for (int i = 0; i < anzahl; ++i) {
                // The two length bytes must be present before be16 may read them; the second test
                // then compares the stored length with what is left after them.
                if (ende - p < 2 || ende - p - 2 < be16(p))
                    return std::nullopt;
                const std::size_t laenge = be16(p);
                if (laenge > 0 && !saetze.lerneAvc(p + 2, laenge))
                    return std::nullopt;
                p += 2 + laenge;
            }
        }
    } else if (codec == AV_CODEC_ID_HEVC) {
        if (groesse < 23 || extradata[0] != 1)
            return std::nullopt;
        saetze.m_laengenBytes = (extradata[21] & 3) + 1;
        const int felder = extradata[22];
        const std::uint8_t* p = extradata + 23;
        for (int feld = 0; feld < felder; ++feld) {
            if (ende - p < 3)
                return std::nullopt;
            // The byte before this count gives the array's NAL type. It is passed over because
            // lerneHevc takes the type from each unit's own header.
            const int anzahl = be16(p + 1);
            p += 3;
            for (int i = 0; i < anzahl; ++i) {
                if (ende - p < 2 || ende - p - 2 < be16(p))
                    return std::nullopt;
                const std::size_t laenge = be16(p);
                if (laenge > 0 && !saetze.lerneHevc(p + 2, laenge))
                    return std::nullopt;
                p += 2 + laenge;
            }
        }
    } else {
        return std::nullopt;
    }
    // The two-bit field can yield 3, but NAL length fields are only 1, 2 or 4 bytes wide.
    if (saetze.m_laengenBytes == 3)
        return std::nullopt;
    // Slices are matched through their PPS id, so without a single PPS no picture could ever pass.
    const bool hatPps = saetze.hevc() ? std::any_of(saetze.m_hevcPps.begin(), saetze.m_hevcPps.end(),
                                                    [](const auto& pps) { return pps.has_value(); })
                                      : std::any_of(saetze.m_avcPps.begin(), saetze.m_avcPps.end(),
                                                    [](const auto& pps) { return pps.has_value(); });
    if (!hatPps)
        return std::nullopt;
    return saetze;
}

bool Parametersaetze::lerneAvc(const std::uint8_t* nal, std::size_t laenge) {
    if (laenge < 2)
        return false;
    const int typ = nal[0] & 0x1f;
    Bitleser leser(nal + 1, laenge - 1, 4096);
    if (typ == 7) {
        AvcSps sps;
        const int profil = static_cast<int>(leser.bits(8));
        sps.art = Bildart{profil, 2, 8, 8};
        leser.ueberspringe(16);
        const std::uint32_t id = leser.ue();
        if (id > 31)
            return false;
        if (profil == 100 || profil == 110 || profil == 122 || profil == 244 || profil == 44 || profil == 83 ||
            profil == 86 || profil == 118 || profil == 128 || profil == 138 || profil == 139 || profil == 134 ||
            profil == 135) {
            const std::uint32_t chroma = leser.ue();
            if (chroma == 3)
                sps.farbebenenGetrennt = leser.bit();
            sps.art.chroma = static_cast<int>(std::min<std::uint32_t>(chroma, 3)) + 1;
            sps.art.tiefe = static_cast<int>(std::min<std::uint32_t>(leser.ue(), 8)) + 8;
            sps.art.tiefeChroma = static_cast<int>(std::min<std::uint32_t>(leser.ue(), 8)) + 8;
            leser.bit();
            if (leser.bit())
                for (int i = 0; i < (chroma != 3 ? 8 : 12); ++i)
                    if (leser.bit())
                        ueberspringeSkalierliste(leser, i < 6 ? 16 : 64);
        }
        sps.log2MaxFrameNum = static_cast<int>(leser.ue()) + 4;
        sps.pocTyp = static_cast<int>(leser.ue());
        if (sps.pocTyp == 0) {
            sps.log2MaxPocLsb = static_cast<int>(leser.ue()) + 4;
        } else if (sps.pocTyp == 1) {
            leser.bit();
            leser.se();
            leser.se();
            const std::uint32_t zyklus = leser.ue();
            if (zyklus > 255)
                return false;
            for (std::uint32_t i = 0; i < zyklus; ++i)
                leser.se();
        }
        leser.ue();
        leser.bit();
        const std::uint32_t breite = leser.ue() + 1;
        const std::uint32_t hoehe = leser.ue() + 1;
        sps.nurBilder = leser.bit();
        sps.makroblocke = breite * hoehe * (sps.nurBilder ? 1 : 2);
        if (leser.fehler() || sps.log2MaxFrameNum > 16 || sps.log2MaxPocLsb > 16 || sps.pocTyp > 2 || breite > 1024 ||
            hoehe > 1024)
            return false;
        m_avcSps[id] = sps;
        return true;
    }
    if (typ == 8) {
        const std::uint32_t id = leser.ue();
        AvcPps pps;
        pps.sps = static_cast<int>(leser.ue());
        leser.bit();
        pps.untenPoc = leser.bit();
        if (leser.fehler() || id > 255 || pps.sps > 31)
            return false;
        m_avcPps[id] = pps;
        return true;
    }
    return true; // SEI and the like in an avcC carry nothing the walker needs
}

bool Parametersaetze::lerneHevc(const std::uint8_t* nal, std::size_t laenge) {
    if (laenge < 3)
        return false;
    const int typ = (nal[0] >> 1) & 0x3f;
    Bitleser leser(nal + 2, laenge - 2, 4096);
    if (typ == 33) {
        HevcSps sps;
        leser.ueberspringe(4);
        const int unterschichten = static_cast<int>(leser.bits(3));
        leser.bit();
        sps.art.profil = liesProfil(leser, unterschichten);
        const std::uint32_t id = leser.ue();
        const std::uint32_t chroma = leser.ue();
        if (chroma == 3)
            sps.farbebenenGetrennt = leser.bit();
        sps.art.chroma = static_cast<int>(std::min<std::uint32_t>(chroma, 3)) + 1;
        const std::uint32_t breite = leser.ue();
        const std::uint32_t hoehe = leser.ue();
        if (leser.bit())
            for (int i = 0; i < 4; ++i)
                leser.ue();
        sps.art.tiefe = static_cast<int>(std::min<std::uint32_t>(leser.ue(), 8)) + 8;
        sps.art.tiefeChroma = static_cast<int>(std::min<std::uint32_t>(leser.ue(), 8)) + 8;
        sps.log2MaxPocLsb = static_cast<int>(leser.ue()) + 4;
        const bool jedeSchicht = leser.bit();
        for (int i = jedeSchicht ? 0 : unterschichten; i <= unterschichten; ++i) {
            leser.ue();
            leser.ue();
            leser.ue();
        }
        const std::uint32_t kleinsterBlock = leser.ue() + 3;
        const std::uint32_t baumLog2 = kleinsterBlock + leser.ue();
        if (leser.fehler() || id > 15 || sps.log2MaxPocLsb > 16 || baumLog2 > 6 || breite == 0 || hoehe == 0 ||
            breite > 16384 || hoehe > 16384)
            return false;
        const std::uint32_t baum = 1u << baumLog2;
        sps.baumblocke = ((breite + baum - 1) / baum) * ((hoehe + baum - 1) / baum);
        m_hevcSps[id] = sps;
        return true;
    }
    if (typ == 34) {
        const std::uint32_t id = leser.ue();
        HevcPps pps;
        pps.sps = static_cast<int>(leser.ue());
        pps.abhaengigeStuecke = leser.bit();
        pps.ausgabeMarke = leser.bit();
        pps.zusatzBits = static_cast<int>(leser.bits(3));
        if (leser.fehler() || id > 63 || pps.sps > 15)
            return false;
        m_hevcPps[id] = pps;
        return true;
    }
    return true;
}

bool Bildart::widerspricht(const Bildart& andere) const {
    const auto verschieden = [](int a, int b) { return a != 0 && b != 0 && a != b; };
    return verschieden(profil, andere.profil) || verschieden(chroma, andere.chroma) ||
           verschieden(tiefe, andere.tiefe) || verschieden(tiefeChroma, andere.tiefeChroma);
}

Bildart Parametersaetze::bildart() const {
    if (hevc()) {
        for (const auto& sps : m_hevcSps)
            if (sps)
                return sps->art;
    } else {
        for (const auto& sps : m_avcSps)
            if (sps)
                return sps->art;
    }
    return {};
}

std::optional<Bildart> Parametersaetze::bildartVon(const std::uint8_t* nal, std::size_t laenge) const {
    if (laenge < 3)
        return std::nullopt;
    const bool sps = hevc() ? ((nal[0] >> 1) & 0x3f) == 33 : (nal[0] & 0x1f) == 7;
    Parametersaetze gelesen;
    gelesen.m_codec = m_codec;
    if (!sps || !(hevc() ? gelesen.lerneHevc(nal, laenge) : gelesen.lerneAvc(nal, laenge)))
        return std::nullopt;
    return gelesen.bildart();
}

bool Parametersaetze::zaehltPoc() const {
    if (hevc())
        return true;
    return std::any_of(m_avcSps.begin(), m_avcSps.end(), [](const auto& sps) { return sps && sps->pocTyp == 0; });
}

// The known SPS with the lowest id decides; 4 is the fallback when none is known. The pruefe
// methods instead use the SPS that the slice itself names.
int Parametersaetze::log2MaxPocLsb() const {
    if (hevc()) {
        for (const auto& sps : m_hevcSps)
            if (sps)
                return sps->log2MaxPocLsb;
    } else {
        for (const auto& sps : m_avcSps)
            if (sps)
                return sps->log2MaxPocLsb;
    }
    return 4;
}

std::optional<Nal> Parametersaetze::pruefe(const std::uint8_t* daten, std::size_t verfuegbar) const {
    // The top bit of a NAL header must be zero in both codecs, which cheaply rules out half of all
    // random first bytes.
    if (verfuegbar < 1 || (daten[0] & 0x80) != 0)
        return std::nullopt;
    return hevc() ? pruefeHevc(daten, verfuegbar) : pruefeAvc(daten, verfuegbar);
}

std::optional<Nal> Parametersaetze::pruefeAvc(const std::uint8_t* daten, std::size_t verfuegbar) const {
    Nal nal;
    nal.typ = daten[0] & 0x1f;
    const int wichtigkeit = (daten[0] >> 5) & 3;
    nal.referenz = wichtigkeit != 0;
    switch (nal.typ) {
    case 6:
    case 9:
        // These never carry nal_ref_idc; random bytes often do.
        if (wichtigkeit != 0)
            return std::nullopt;
        nal.beginntEinheit = true;
        return nal;
    case 7:
    case 8:
        if (wichtigkeit == 0)
            return std::nullopt;
        nal.beginntEinheit = true;
        return nal;
    // End of sequence, end of stream and filler data are valid but follow a picture's slices, so
    // they do not begin a unit.
    case 10:
    case 11:
    case 12:
        if (wichtigkeit != 0)
            return std::nullopt;
        return nal;
    case 1:
    case 5:
        break;
    default:
        return std::nullopt;
    }
    if (nal.typ == 5 && wichtigkeit == 0)
        return std::nullopt;
    nal.vcl = true;
    nal.idr = nal.typ == 5;
    nal.schluessel = nal.idr;
    Bitleser leser(daten + 1, verfuegbar - 1, 64);
    const std::uint32_t erstesMb = leser.ue();
    const std::uint32_t art = leser.ue();
    const std::uint32_t ppsId = leser.ue();
    // The order of these tests matters: the id is bounded before it indexes the table, and the PPS
    // must exist before its SPS is looked up. lerneAvc has already limited that SPS id to 31.
    if (leser.fehler() || art > 9 || ppsId > 255 || !m_avcPps[ppsId] || !m_avcSps[m_avcPps[ppsId]->sps])
        return std::nullopt;
    if (nal.idr && art % 5 != 2)
        return std::nullopt;
    const AvcPps& pps = *m_avcPps[ppsId];
    const AvcSps& sps = *m_avcSps[pps.sps];
    if (erstesMb >= sps.makroblocke)
        return std::nullopt;
    nal.erstesStueck = erstesMb == 0;
    // Later slices are done here, so their `pocLsb` stays 0 and must not be used for ordering.
    if (!nal.erstesStueck)
        return nal;
    if (sps.farbebenenGetrennt)
        leser.ueberspringe(2);
    // From here on, fields are skipped only to reach the POC LSB. Each one's presence or width
    // depends on the SPS, so a mismatch would yield a wrong count rather than an error.
    leser.ueberspringe(static_cast<std::size_t>(sps.log2MaxFrameNum));
    bool feld = false;
    if (!sps.nurBilder) {
        feld = leser.bit();
        if (feld)
            leser.bit();
    }
    if (nal.idr)
        leser.ue();
    if (sps.pocTyp == 0)
        nal.pocLsb = static_cast<int>(leser.bits(sps.log2MaxPocLsb));
    if (leser.fehler())
        return std::nullopt;
    return nal;
}

std::optional<Nal> Parametersaetze::pruefeHevc(const std::uint8_t* daten, std::size_t verfuegbar) const {
    if (verfuegbar < 2)
        return std::nullopt;
    Nal nal;
    nal.typ = (daten[0] >> 1) & 0x3f;
    // The six-bit layer id spans both header bytes. For 0x26 0x01 the type is 19, the layer 0 and
    // the temporal id 1 - 1 = 0.
    const int schicht = ((daten[0] & 1) << 5) | (daten[1] >> 3);
    const int zeitschichtPlus1 = daten[1] & 7;
    if (schicht != 0 || zeitschichtPlus1 == 0)
        return std::nullopt;
    nal.zeitschicht = zeitschichtPlus1 - 1;
    if (nal.typ >= 32 && nal.typ <= 40) {
        // Parameter sets, access unit delimiters and prefix SEI come before the slices. End
        // markers, filler and suffix SEI (36 to 38 and 40) do not open a unit.
        nal.beginntEinheit = nal.typ <= 35 || nal.typ == 39;
        return nal;
    }
    if (!(nal.typ <= 9 || (nal.typ >= 16 && nal.typ <= 21)))
        return std::nullopt;
    nal.vcl = true;
    const bool irap = nal.typ >= 16;
    nal.schluessel = irap;
    // Types 16 to 18 (BLA) restart the count like IDR pictures, yet still carry an LSB, which is
    // read below. Type 21 (CRA) is a key picture that does not restart it.
    nal.idr = nal.typ == 19 || nal.typ == 20 || (nal.typ >= 16 && nal.typ <= 18);
    // Up to type 14, even numbers mark sub-layer non-reference pictures: type 0 is one, type 1 is
    // not.
    nal.referenz = !(nal.typ <= 14 && nal.typ % 2 == 0);
    nal.pocLeiter = !nal.referenz || (nal.typ >= 6 && nal.typ <= 9);
    Bitleser leser(daten + 2, verfuegbar - 2, 64);
    nal.erstesStueck = leser.bit();
    if (irap)
        leser.bit();
    const std::uint32_t ppsId = leser.ue();
    if (leser.fehler() || ppsId > 63 || !m_hevcPps[ppsId] || !m_hevcSps[m_hevcPps[ppsId]->sps])
        return std::nullopt;
    const HevcPps& pps = *m_hevcPps[ppsId];
    const HevcSps& sps = *m_hevcSps[pps.sps];
    if (!nal.erstesStueck) {
        bool abhaengig = false;
        // This flag sits before the address, so it has to be consumed even though its value plays
        // no part in the verdict.
        if (pps.abhaengigeStuecke)
            abhaengig = leser.bit();
        const std::uint32_t adresse = leser.bits(bitsFuer(sps.baumblocke));
        // Address 0 belongs to the first slice alone. With 510 blocks the field is 9 bits wide and
        // 1 to 509 pass, while 510 to 511 are rejected.
        if (leser.fehler() || adresse == 0 || adresse >= sps.baumblocke)
            return std::nullopt;
        (void)abhaengig;
        return nal;
    }
    leser.ueberspringe(static_cast<std::size_t>(pps.zusatzBits));
    const std::uint32_t art = leser.ue();
    if (pps.ausgabeMarke)
        leser.bit();
    if (sps.farbebenenGetrennt)
        leser.ueberspringe(2);
    if (art > 2 || (irap && art != 2))
        return std::nullopt;
    // IDR slices (19 and 20) carry no LSB, so reading one would take bits of the next fields;
    // `pocLsb` stays 0 for them.
    if (nal.typ != 19 && nal.typ != 20)
        nal.pocLsb = static_cast<int>(leser.bits(sps.log2MaxPocLsb));
    if (leser.fehler())
        return std::nullopt;
    return nal;
}

} // namespace reparatur
