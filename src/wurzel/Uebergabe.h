// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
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

// From the user database; nothing for a uid without an entry (pkexec asks only users it knows).
std::optional<Nutzer> nutzer(uid_t uid);

// Gives up root for good: the user's groups, group and user ids, no saved id of root's to go back to, and no
// way to gain rights again through an executed program. False when any step failed.
bool wirdNutzer(const Nutzer& nutzer);

// Runs in a child that nothing else of root's will reach, after `wirdNutzer`: becomes a session of its own with
// nothing of the caller's terminal, keeps only the work folder (as `Protokoll::ordnerDeskriptor`) and the card
// (as `Protokoll::karteDeskriptor`) and replaces itself with the driver. Returns only when that failed.
// `sichern`: the driver copies the card into an image first.
void starteTreiber(int ordner, int karte, const char* treiber, const char* carver, const char* geraet, bool sichern);

} // namespace Uebergabe
