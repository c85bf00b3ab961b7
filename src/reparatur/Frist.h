// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>

namespace reparatur {

// A point in time after which every loop of the repair and every blocking FFmpeg call gives up.
// Card data can make a walker or a demuxer run for ever.
class Frist {
public:
    explicit Frist(std::chrono::milliseconds dauer) : m_ende(std::chrono::steady_clock::now() + dauer) {}
    bool abgelaufen() const { return std::chrono::steady_clock::now() >= m_ende; }

    // For AVIOInterruptCB: `opaque` is the Frist, which must outlive the format context.
    static int unterbrich(void* opaque) { return static_cast<const Frist*>(opaque)->abgelaufen() ? 1 : 0; }

private:
    std::chrono::steady_clock::time_point m_ende;
};

} // namespace reparatur
