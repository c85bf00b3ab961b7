// SPDX-License-Identifier: GPL-3.0-or-later
#include "fund/Stummel.h"

#include "gemeinsam/Mp4Box.h"
#include "reparatur/Quelle.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace Stummel {
namespace {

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
        const auto verfuegbar = static_cast<std::size_t>(std::min<std::uint64_t>(rest, 16));
        const std::uint8_t* kopf = quelle.blick(stelle, verfuegbar);
        if (kopf == nullptr)
            return false;
        const bool ftyp = std::memcmp(kopf + 4, "ftyp", 4) == 0;
        if ((box == 0) != ftyp)
            return false;
        const std::optional<mp4::Boxkopf> kopfDaten = mp4::liesKopf(kopf, verfuegbar);
        if (!kopfDaten)
            return true; // a 64-bit size cut off at the end
        if (kopfDaten->ist("mdat"))
            return rest == kopfDaten->kopfLaenge; // media data starts right behind the header: none was carved
        if (!ftyp && !istFuellung(kopf + 4))
            return false; // an index or anything else of substance
        const std::uint64_t groesse = kopfDaten->groesse;
        if (groesse < kopfDaten->kopfLaenge)
            return false;
        // The file ends inside the file type or padding.
        if (groesse >= rest)
            return true;
        stelle += groesse;
    }
    return false;
}

} // namespace Stummel
