// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>

namespace ffmpeg {

// A point in time after which every blocking FFmpeg call gives up (through the interrupt callback)
// and every loop of ours stops. Card data can make a demuxer, a walker or a decoder run for ever.
class Frist {
public:
    explicit Frist(std::chrono::milliseconds dauer) : m_ende(std::chrono::steady_clock::now() + dauer) {}
    bool abgelaufen() const { return std::chrono::steady_clock::now() >= m_ende; }

    // For AVIOInterruptCB: `opaque` is the Frist, which must outlive the format context.
    static int unterbrich(void* opaque) { return static_cast<const Frist*>(opaque)->abgelaufen() ? 1 : 0; }

private:
    std::chrono::steady_clock::time_point m_ende;
};

} // namespace ffmpeg
