// SPDX-License-Identifier: GPL-3.0-or-later
#include "reparatur/Mdat.h"

#include "gemeinsam/Mp4Box.h"
#include "reparatur/Quelle.h"

#include <cstring>

namespace reparatur {
namespace {

// The header of the box at `stelle`; empty when it isn't all in the file or its type is no type.
std::optional<mp4::Boxkopf> kopfBei(Quelle& quelle, std::uint64_t stelle) {
    const std::uint8_t* kopf = quelle.blick(stelle, 8);
    std::size_t laenge = 8;
    if (kopf != nullptr && mp4::zahl(kopf, 4) == 1) {
        kopf = quelle.blick(stelle, 16);
        laenge = 16;
    }
    if (kopf == nullptr || !mp4::istKennung(kopf + 4))
        return std::nullopt;
    return mp4::liesKopf(kopf, laenge);
}

} // namespace

std::optional<MdatLage> findeMdat(Quelle& quelle) {
    MdatLage lage;
    std::uint64_t stelle = 0;
    for (int box = 0; box < 64; ++box) {
        const std::optional<mp4::Boxkopf> kopf = kopfBei(quelle, stelle);
        if (!kopf)
            return std::nullopt;
        const std::uint64_t groesse = kopf->groesse;
        const std::uint64_t kopfLaenge = kopf->kopfLaenge;
        const bool ftyp = kopf->ist("ftyp");
        if (box == 0 && !ftyp)
            return std::nullopt; // a camera file always opens with its file type
        if (ftyp && groesse >= 12) {
            if (const std::uint8_t* marke = quelle.blick(stelle + 8, 4))
                lage.marke = QString::fromLatin1(reinterpret_cast<const char*>(marke), 4);
        }
        const std::uint64_t rest = quelle.groesse() - stelle;
        if (kopf->ist("mdat")) {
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
        const std::optional<mp4::Boxkopf> kopf = kopfBei(quelle, stelle);
        if (!kopf)
            return std::nullopt;
        const std::uint64_t kopfLaenge = kopf->kopfLaenge;
        const std::uint64_t groesse = kopf->groesse == 0 ? ende - stelle : kopf->groesse;
        const bool moov = kopf->ist("moov");
        const bool mvhd = kopf->ist("mvhd");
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
            const std::uint64_t zeit = inhalt[0] == 1 ? mp4::zahl(inhalt + 4, 8) : mp4::zahl(inhalt + 4, 4);
            if (zeit <= epoche || zeit - epoche > (std::uint64_t{1} << 40))
                return std::nullopt;
            return static_cast<std::int64_t>(zeit - epoche);
        }
        stelle += groesse;
    }
    return std::nullopt;
}

} // namespace reparatur
