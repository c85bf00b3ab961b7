// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "gemeinsam/Deskriptor.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace reparatur {

// A file read in a window that slides forward: however large the file, only the window is in memory.
class Quelle {
public:
    explicit Quelle(const QString& pfad);

    bool offen() const { return static_cast<bool>(m_fd); }
    std::uint64_t groesse() const { return m_groesse; }

    // The `anzahl` bytes at `stelle`, valid until the next call; nullptr past the end or on a read error.
    // `anzahl` is at most `fensterGroesse`.
    const std::uint8_t* blick(std::uint64_t stelle, std::size_t anzahl);

    // Copies `anzahl` bytes at `stelle` into `ziel`, any amount; false when they are not all there.
    bool lies(std::uint64_t stelle, std::size_t anzahl, std::uint8_t* ziel) const;

    static constexpr std::size_t fensterGroesse = 4 * 1024 * 1024;

private:
    Deskriptor m_fd;
    std::uint64_t m_groesse = 0;
    std::vector<std::uint8_t> m_fenster;
    std::uint64_t m_fensterStelle = 0;
    std::size_t m_fensterLaenge = 0;
};

} // namespace reparatur
