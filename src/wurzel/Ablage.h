// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "gemeinsam/Deskriptor.h"
#include "wurzel/Absage.h"

#include <sys/types.h>
#include <variant>

// The folder inside the work folder where PhotoRec runs as root. Only root can write into it while the
// search runs, so PhotoRec's relative paths (its log, its session, fund.N and every carved file) can't be
// bent elsewhere by a link the user's processes plant.
namespace Ablage {

// Creates it in `arbeitsordner` (which must not hold one yet) and opens it. On file systems without owners
// (FAT, exFAT) the folder is the mount's user's, but those know no links either.
std::variant<Deskriptor, Absage> legeAn(int arbeitsordner);

// Hands everything under `ablage`, and the folder itself, to `nutzer`:`gruppe`, through descriptors and
// without following a link. Returns false when something could not be handed over.
bool uebergib(int ablage, uid_t nutzer, gid_t gruppe);

} // namespace Ablage
