// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "gemeinsam/Deskriptor.h"
#include "laufwerke/LsblkBaum.h"
#include "treiber/Protokoll.h"

#include <QString>

#include <optional>
#include <sys/types.h>
#include <variant>
#include <vector>

// What the card door checks before it does anything as root. Every check works on what a descriptor points
// to, never on a path a user could change afterwards.
namespace Pruefung {

using Protokoll::Absage;

// The user who asked, from pkexec's PKEXEC_UID: a plain decimal number, never root.
std::optional<uid_t> nutzer(const char* pkexecUid);

struct Karte {
    Deskriptor fd; // read-only, non-blocking
    dev_t nummer = 0;
    QString name; // the kernel's name, "sdb"
};

// Whether the whole disk `name` (lsblk's tree in `geraete`) is a drive Kadrello offers and nothing of it is
// in use. Loop devices count only in the test build of the door. Pure, apart from sysfs for mmc devices.
std::optional<Absage> eignung(const std::vector<LsblkGeraet>& geraete, const QString& name, bool schleifenErlaubt);

// Looks at `pfad` without opening it (a FIFO would block, a character device could act on being opened) and,
// only when it is a block device that `eignung` accepts, opens that very node read-only.
std::variant<Karte, Absage> karte(const char* pfad, bool schleifenErlaubt);

// Opens the work folder component by component without following any link. It must be a folder of `nutzer`
// that nobody else can write to.
std::variant<Deskriptor, Absage> arbeitsordner(const char* pfad, uid_t nutzer);

} // namespace Pruefung
