// SPDX-License-Identifier: GPL-3.0-or-later
#include "gemeinsam/GroessenText.h"

#include <array>
#include <cstdint>

namespace {

// Turns a byte count into display text by walking a table of decimal units from the smallest up.
// Each step rounds the count in integers to that unit's last shown decimal and stops at the first
// unit whose rounded value stays below 1000. The formatter then splits that scaled integer into
// whole part and decimals. The table must stay in ascending order, since the first fit wins.
struct Einheit {
    const char* name;
    std::uint64_t faktor; // bytes per unit
    int stellen;          // decimals shown
};

constexpr std::array<Einheit, 7> einheiten{{
    {"Byte", 1, 0},
    {"KB", 1000ULL, 0},
    {"MB", 1000ULL * 1000, 1},
    {"GB", 1000ULL * 1000 * 1000, 2},
    {"TB", 1000ULL * 1000 * 1000 * 1000, 2},
    {"PB", 1000ULL * 1000 * 1000 * 1000 * 1000, 2},
    {"EB", 1000ULL * 1000 * 1000 * 1000 * 1000 * 1000, 2},
}};

constexpr std::uint64_t zehnHoch(int n) {
    std::uint64_t wert = 1;
    for (int i = 0; i < n; ++i)
        wert *= 10;
    return wert;
}

QString formatiere(std::uint64_t gerundet, int stellen, const char* einheit) {
    const std::uint64_t teiler = zehnHoch(stellen);
    QString text = QString::number(gerundet / teiler);
    std::uint64_t rest = gerundet % teiler;
    int uebrig = stellen;
    while (uebrig > 0 && rest % 10 == 0) { // trailing zeros are dropped
        rest /= 10;
        --uebrig;
    }
    // The padding keeps leading zeros of the decimals: 105 with two decimals leaves rest 5, which
    // has to read "1,05" and not "1,5".
    if (uebrig > 0)
        text += QLatin1Char(',') + QString::number(rest).rightJustified(uebrig, QLatin1Char('0'));
    return text + QLatin1Char(' ') + QLatin1String(einheit);
}

} // namespace

QString groessenText(qint64 bytes) {
    if (bytes == 0)
        return QStringLiteral("Null KB");
    // Negating INT64_MIN would overflow, so it is shown as INT64_MAX with a minus sign.
    if (bytes < 0) // never a real size; shown rather than hidden
        return QLatin1Char('-') + groessenText(bytes == INT64_MIN ? INT64_MAX : -bytes);

    const auto wert = static_cast<std::uint64_t>(bytes);
    for (std::size_t i = 0; i < einheiten.size(); ++i) {
        const Einheit& e = einheiten[i];
        // Integer rounding (half up) in steps of the last shown decimal keeps 999 500 from becoming "1000 KB".
        const std::uint64_t schritt = e.faktor / zehnHoch(e.stellen);
        // For 999 500, KB gives 1000 and is passed over; MB has steps of 100 000, gives 10 and so
        // "1 MB".
        const std::uint64_t gerundet = schritt == 1 ? wert : (wert + schritt / 2) / schritt;
        if (gerundet < 1000 * zehnHoch(e.stellen) || i + 1 == einheiten.size())
            return formatiere(gerundet, e.stellen, e.name);
    }
    return {};
}
