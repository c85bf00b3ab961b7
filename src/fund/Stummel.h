// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace Stummel {

// Whether `pfad` is an MP4/MOV the carver cut off before any media data: a file type box, perhaps
// padding and the header of an `mdat` with nothing behind it, and no index. Such a file holds nothing
// a player or a repair could use; only the card's bytes behind it can. Reads a few box headers.
bool ohneMediendaten(const QString& pfad);

} // namespace Stummel
