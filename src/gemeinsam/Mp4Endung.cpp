// SPDX-License-Identifier: GPL-3.0-or-later
#include "gemeinsam/Mp4Endung.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace mp4 {

bool hatEndung(std::string_view name) {
    static constexpr std::array<std::string_view, 5> endungen = {"mp4", "mov", "m4v", "3gp", "3g2"};
    name = name.substr(name.rfind('/') + 1);
    const std::size_t punkt = name.rfind('.');
    if (punkt == std::string_view::npos)
        return false;
    const std::string_view endung = name.substr(punkt + 1);
    const auto gleich = [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
    };
    return std::any_of(endungen.begin(), endungen.end(), [&](std::string_view unsere) {
        return std::equal(endung.begin(), endung.end(), unsere.begin(), unsere.end(), gleich);
    });
}

} // namespace mp4
