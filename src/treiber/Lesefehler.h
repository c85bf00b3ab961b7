// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "treiber/Logbuch.h"

#include <optional>
#include <set>

// The source's unreadable places, from the reads PhotoRec's log reports as failed.
namespace Lesefehler {

struct Summe {
    qint64 stellen = 0; // runs of unreadable sectors, neighbours merged
    qint64 bytes = 0;
    bool operator==(const Summe&) const = default;
};

// A read that failed outright counts whole. One that came back short is read once more from `quelle`, to learn
// where it stopped: PhotoRec zero-fills the rest, so from there on its sectors were lost, up to the read's
// end; a read that now succeeds lost nothing. Reading again stops after some thousand reads or 20 seconds (a
// failing card may take seconds for each), and the rest count whole. Nothing counts past `sektoren`.
Summe zaehle(const std::set<Logbuch::Fehlread>& fehlreads, int quelle, std::optional<qint64> sektoren);

} // namespace Lesefehler
