// SPDX-License-Identifier: GPL-3.0-or-later
#include "reparatur/Bitleser.h"

#include <algorithm>

namespace reparatur {

// Copies the payload without the 3 that follows two zero bytes, so 00 00 03 01 is stored as 00 00
// 01, then serves bits from the highest downwards. The limit counts input bytes before removal.
// All readers advance m_bit, and m_fehler, once set, stays set.
Bitleser::Bitleser(const std::uint8_t* daten, std::size_t laenge, std::size_t hoechstens) {
    laenge = std::min(laenge, hoechstens);
    m_bytes.reserve(laenge);
    int nullen = 0;
    for (std::size_t i = 0; i < laenge; ++i) {
        if (nullen >= 2 && daten[i] == 3) {
            nullen = 0;
            continue;
        }
        nullen = daten[i] == 0 ? nullen + 1 : 0;
        m_bytes.push_back(daten[i]);
    }
}

std::uint32_t Bitleser::bits(int anzahl) {
    std::uint32_t wert = 0;
    for (int i = 0; i < anzahl; ++i) {
        const std::size_t byte = m_bit / 8;
        if (byte >= m_bytes.size()) {
            m_fehler = true;
            return 0;
        }
        wert = (wert << 1) | ((m_bytes[byte] >> (7 - m_bit % 8)) & 1u);
        ++m_bit;
    }
    return wert;
}

std::uint32_t Bitleser::ue() {
    int nullen = 0;
    while (!bit()) {
        // Past the end bit() keeps returning false, so the error flag must end this loop.
        if (m_fehler || ++nullen > 31) {
            m_fehler = true;
            return 0;
        }
    }
    // 00101 has two leading zeros: 3 + 1 = 4.
    return ((1u << nullen) - 1u) + bits(nullen);
}

std::int32_t Bitleser::se() {
    const std::uint32_t code = ue();
    // Codes 1, 2, 3, 4 become 1, -1, 2, -2.
    const auto betrag = static_cast<std::int32_t>((code + 1) / 2);
    return (code & 1u) != 0 ? betrag : -betrag;
}

void Bitleser::ueberspringe(std::size_t anzahl) {
    m_bit += anzahl;
    if (m_bit > m_bytes.size() * 8) {
        m_bit = m_bytes.size() * 8;
        m_fehler = true;
    }
}

} // namespace reparatur
