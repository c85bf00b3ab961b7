// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string_view>

namespace mp4 {

// Whether the file `name` (a path or just its last component) ends in one of the QuickTime family's video
// endings, in any case: the finds the raw copy continues, the repair mends and a repair may take as its
// reference. PhotoRec names such a find after its brand: mp4, mov, 3gp or 3g2.
bool hatEndung(std::string_view name);

} // namespace mp4
