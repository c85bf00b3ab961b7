// SPDX-License-Identifier: GPL-3.0-or-later
#include "fund/Stummel.h"

#include "reparatur/Quelle.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace Stummel {
namespace {

std::uint64_t be(const std::uint8_t* p, int bytes) {
    std::uint64_t wert = 0;
    for (int i = 0; i < bytes; ++i)
        wert = (wert << 8) | p[i];
    return wert;
}

bool istFuellung(const std::uint8_t* art) {
    for (const char* name : {"free", "skip", "wide"})
        if (std::memcmp(art, name, 4) == 0)
            return true;
    return false;
}

} // namespace

bool ohneMediendaten(const QString& pfad) {
    reparatur::Quelle quelle(pfad);
    if (!quelle.offen() || quelle.groesse() < 8)
        return false;
    std::uint64_t stelle = 0;
    for (int box = 0; box < 16; ++box) {
        const std::uint64_t rest = quelle.groesse() - stelle;
        if (rest == 0)
            return box > 0;
        // A header cut off at the end holds nothing either.
        if (rest < 8)
            return box > 0;
        const std::uint8_t* kopf = quelle.blick(stelle, static_cast<std::size_t>(std::min<std::uint64_t>(rest, 16)));
        if (kopf == nullptr)
            return false;
        const bool ftyp = std::memcmp(kopf + 4, "ftyp", 4) == 0;
        if ((box == 0) != ftyp)
            return false;
        std::uint64_t groesse = be(kopf, 4);
        std::uint64_t kopfLaenge = 8;
        if (groesse == 1) {
            if (rest < 16)
                return true;
            groesse = be(kopf + 8, 8);
            kopfLaenge = 16;
        }
        if (std::memcmp(kopf + 4, "mdat", 4) == 0)
            return rest == kopfLaenge; // media data starts right behind the header: none of it was carved
        if (!ftyp && !istFuellung(kopf + 4))
            return false; // an index or anything else of substance
        if (groesse < kopfLaenge)
            return false;
        // The file ends inside the file type or padding.
        if (groesse >= rest)
            return true;
        stelle += groesse;
    }
    return false;
}

} // namespace Stummel
