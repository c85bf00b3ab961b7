// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <vector>

namespace reparatur {

struct Probe;
struct Referenz;

struct Zeit {
    std::int64_t pts = 0;
    std::int64_t dts = 0;
};

// Time stamps for the walked samples, in the order of `proben`: pictures at the reference's constant
// frame duration, shown in the order of their picture order counts (B-frames), decoded in file order;
// each sound track by its number of sample frames from its start (priming samples before 0). Pictures
// start at 0. After a stretch the walk skipped, each sound track goes on no earlier than the pictures.
std::vector<Zeit> zeitstempel(const std::vector<Probe>& proben, const Referenz& referenz);

} // namespace reparatur
