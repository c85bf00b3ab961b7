// SPDX-License-Identifier: GPL-3.0-or-later
#include "reparatur/Mdat.h"

#include "reparatur/Quelle.h"

#include <cstring>

namespace reparatur {
namespace {

std::uint64_t be(const std::uint8_t* p, int bytes) {
    std::uint64_t wert = 0;
    for (int i = 0; i < bytes; ++i)
        wert = (wert << 8) | p[i];
    return wert;
}

bool istKennung(const std::uint8_t* p) {
    for (int i = 0; i < 4; ++i)
        if (p[i] < 0x20 || p[i] > 0x7e)
            return false;
    return true;
}

} // namespace

std::optional<MdatLage> findeMdat(Quelle& quelle) {
    MdatLage lage;
    std::uint64_t stelle = 0;
    for (int box = 0; box < 64; ++box) {
        const std::uint8_t* kopf = quelle.blick(stelle, 16);
        const bool kurz = kopf == nullptr;
        if (kurz)
            kopf = quelle.blick(stelle, 8);
        if (kopf == nullptr || !istKennung(kopf + 4))
            return std::nullopt;
        std::uint64_t groesse = be(kopf, 4);
        std::uint64_t kopfLaenge = 8;
        if (groesse == 1) {
            if (kurz)
                return std::nullopt;
            groesse = be(kopf + 8, 8);
            kopfLaenge = 16;
        }
        const bool ftyp = std::memcmp(kopf + 4, "ftyp", 4) == 0;
        if (box == 0 && !ftyp)
            return std::nullopt; // a camera file always opens with its file type
        if (ftyp && groesse >= 12) {
            if (const std::uint8_t* marke = quelle.blick(stelle + 8, 4))
                lage.marke = QString::fromLatin1(reinterpret_cast<const char*>(marke), 4);
        }
        const std::uint64_t rest = quelle.groesse() - stelle;
        if (std::memcmp(kopf + 4, "mdat", 4) == 0) {
            lage.anfang = stelle + kopfLaenge;
            lage.offen = groesse == 0 || groesse > rest;
            lage.ende = lage.offen ? quelle.groesse() : stelle + groesse;
            if (lage.anfang > lage.ende)
                return std::nullopt;
            const std::uint8_t* danach = lage.offen ? nullptr : quelle.blick(lage.ende, 8);
            lage.mitIndex = danach != nullptr && std::memcmp(danach + 4, "moov", 4) == 0;
            return lage;
        }
        if (groesse < kopfLaenge || groesse >= rest)
            return std::nullopt;
        stelle += groesse;
    }
    return std::nullopt;
}

std::optional<std::int64_t> findeDatum(Quelle& quelle) {
    // Seconds from 1904, the QuickTime epoch, to 1970.
    constexpr std::uint64_t epoche = 2082844800;
    std::uint64_t stelle = 0;
    std::uint64_t ende = quelle.groesse();
    for (int box = 0; box < 128 && stelle + 8 <= ende; ++box) {
        const std::uint8_t* kopf = quelle.blick(stelle, 8);
        if (kopf == nullptr || !istKennung(kopf + 4))
            return std::nullopt;
        std::uint64_t groesse = be(kopf, 4);
        std::uint64_t kopfLaenge = 8;
        const bool moov = std::memcmp(kopf + 4, "moov", 4) == 0;
        const bool mvhd = std::memcmp(kopf + 4, "mvhd", 4) == 0;
        if (groesse == 1) {
            const std::uint8_t* lang = quelle.blick(stelle + 8, 8);
            if (lang == nullptr)
                return std::nullopt;
            groesse = be(lang, 8);
            kopfLaenge = 16;
        } else if (groesse == 0) {
            groesse = ende - stelle;
        }
        if (groesse < kopfLaenge || groesse > ende - stelle)
            return std::nullopt;
        if (moov) {
            ende = stelle + groesse;
            stelle += kopfLaenge;
            continue;
        }
        if (mvhd) {
            const std::uint8_t* inhalt = quelle.blick(stelle + kopfLaenge, 12);
            if (inhalt == nullptr)
                return std::nullopt;
            const std::uint64_t zeit = inhalt[0] == 1 ? be(inhalt + 4, 8) : be(inhalt + 4, 4);
            if (zeit <= epoche || zeit - epoche > (std::uint64_t{1} << 40))
                return std::nullopt;
            return static_cast<std::int64_t>(zeit - epoche);
        }
        stelle += groesse;
    }
    return std::nullopt;
}

} // namespace reparatur
