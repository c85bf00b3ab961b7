// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "reparatur/Parametersaetze.h"

#include <optional>
#include <vector>

namespace reparatur {

class Quelle;
struct Probe;

// What the broken clip tells of its own pictures among its first pictures, read with the NAL length of
// `saetze`: an SPS the camera repeats in its media data, else the encoder's own note (x264 writes its
// settings into the first picture). Empty when it tells nothing: a reference's set-up is then taken on the
// trial decode alone.
std::optional<Bildart> eigeneBildart(Quelle& quelle, const std::vector<Probe>& proben, const Parametersaetze& saetze);

} // namespace reparatur
