// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <sys/types.h>
#include <vector>

// How the door gives up root and hands the search to the driver.
namespace Uebergabe {

// The rights the driver runs with: the user's own uid and groups, as a login of theirs would have them.
struct Nutzer {
    uid_t uid = 0;
    gid_t gid = 0;
    std::vector<gid_t> gruppen;
};

// From the user database; a uid without an entry gets `sonst` as its only group.
Nutzer nutzer(uid_t uid, gid_t sonst);

// Runs in a child that nothing else of root's will reach: becomes a session of its own with nothing of the
// caller's terminal, keeps only the work folder (as `Protokoll::ordnerDeskriptor`) and the card (as
// `Protokoll::karteDeskriptor`), gives up root for good and replaces itself with the driver. Returns only when
// that failed. `sichern`: the driver copies the card into an image first.
void starteTreiber(const Nutzer& nutzer, int ordner, int karte, const char* treiber, const char* carver,
                   const char* geraet, bool sichern);

} // namespace Uebergabe
