// SPDX-License-Identifier: GPL-3.0-or-later
#include "gemeinsam/Mp4Box.h"

#include <cstring>

namespace mp4 {

std::uint64_t zahl(const std::uint8_t* p, int bytes) {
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

bool Boxkopf::ist(const char (&name)[5]) const {
    return std::memcmp(art, name, 4) == 0;
}

std::optional<Boxkopf> liesKopf(const std::uint8_t* daten, std::size_t verfuegbar) {
    if (verfuegbar < 8)
        return std::nullopt;
    Boxkopf kopf;
    kopf.groesse = zahl(daten, 4);
    std::memcpy(kopf.art, daten + 4, 4);
    if (kopf.groesse == 1) {
        if (verfuegbar < 16)
            return std::nullopt;
        kopf.groesse = zahl(daten + 8, 8);
        kopf.kopfLaenge = 16;
    }
    return kopf;
}

} // namespace mp4
