// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "treiber/Protokoll.h"

#include <optional>
#include <sys/types.h>

// The card, made readable for one search to the user's driver alone. PhotoRec opens its source by name, and
// reopening a passed descriptor through /proc checks the node's rights again, so the driver needs a node it
// may read: one for just this card, at `Protokoll::karteKnoten`, on a tmpfs of its own, mounted in a mount
// namespace that only this process and what it starts (the driver, tmux, PhotoRec) live in. The node is
// root's, mode 0400, with an ACL that lets `nutzer` read: the user can't write through it, can't change its
// rights, and no other user's process can reach it. It goes with the last process of the search; nothing of
// it is left behind, however the search ends.
namespace Freigabe {

// Moves this process into the new namespace and makes the node of the block device `karte` there. Nothing
// when it worked.
std::optional<Protokoll::Absage> richteEin(dev_t karte, uid_t nutzer);

} // namespace Freigabe
