// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace reparatur {

// Card data makes demuxers and decoders complain on every packet; the repair listens to return codes only.
void stelleLogStill();

} // namespace reparatur
