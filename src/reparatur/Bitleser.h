// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace reparatur {

// Reads the bits of an H.264/HEVC NAL unit payload, emulation prevention bytes removed. Reading past the
// end never fails loudly: it yields zeros and sets `fehler()`, so a parser checks once at the end.
class Bitleser {
public:
    // At most `hoechstens` payload bytes are taken: headers are short, a slice's data is never needed.
    Bitleser(const std::uint8_t* daten, std::size_t laenge, std::size_t hoechstens = 256);

    std::uint32_t bits(int anzahl);
    bool bit() { return bits(1) != 0; }
    std::uint32_t ue();
    std::int32_t se();
    void ueberspringe(std::size_t anzahl);
    bool fehler() const { return m_fehler; }

private:
    std::vector<std::uint8_t> m_bytes;
    std::size_t m_bit = 0;
    bool m_fehler = false;
};

} // namespace reparatur
