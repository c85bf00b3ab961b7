// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <vector>

namespace reparatur {

class Parametersaetze;
struct Probe;

struct Zeit {
    std::int64_t pts = 0;
    std::int64_t dts = 0;
};

// Time stamps for the walked samples, in the order of `proben`: pictures at the reference's constant
// frame duration, shown in the order of their picture order counts (B-frames), decoded in file order;
// sound by its number of sample frames from `tonAnfang` (priming samples before 0). Pictures start at 0.
std::vector<Zeit> zeitstempel(const std::vector<Probe>& proben, const Parametersaetze& saetze, std::int64_t bildDauer,
                              std::int64_t tonAnfang = 0);

} // namespace reparatur
