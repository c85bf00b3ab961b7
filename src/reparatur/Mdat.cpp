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

// Follows the chain of top-level boxes from offset 0 by adding up their sizes, for at most 64
// boxes, and reads only headers and the brand, so no payload is parsed.
std::optional<MdatLage> findeMdat(Quelle& quelle) {
    MdatLage lage;
    std::uint64_t stelle = 0;
    for (int box = 0; box < 64; ++box) {
        const std::uint8_t* kopf = quelle.blick(stelle, 16);
        const bool kurz = kopf == nullptr;
        // A file may end fewer than 16 bytes after a box starts, so an 8-byte header is tried as
        // well. Such a box cannot hold the 64-bit size that a size field of 1 announces.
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
            // A size smaller than the header, such as 4 with an 8-byte header, puts the end before
            // the start. A size of exactly 8 passes as an empty range.
            if (lage.anfang > lage.ende)
                return std::nullopt;
            return lage;
        }
        // Stepping by less than `rest` keeps `stelle` inside the file, so the subtraction above
        // cannot wrap. A box reaching the end leaves no room for an `mdat`.
        if (groesse < kopfLaenge || groesse >= rest)
            return std::nullopt;
        stelle += groesse;
    }
    return std::nullopt;
}

} // namespace reparatur
