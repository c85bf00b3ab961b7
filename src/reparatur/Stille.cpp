// SPDX-License-Identifier: GPL-3.0-or-later
#include "reparatur/Stille.h"

extern "C" {
#include <libavutil/log.h>
}

#include <mutex>

namespace reparatur {

void stelleLogStill() {
    static std::once_flag einmal;
    // The level is process-wide, so one call is enough; call_once lets several threads arrive
    // together.
    std::call_once(einmal, [] { av_log_set_level(AV_LOG_QUIET); });
}

} // namespace reparatur
