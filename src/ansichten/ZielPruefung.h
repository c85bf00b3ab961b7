// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ansichten/AnsichtUmgebung.h"

#include <optional>

// What the preparation screen says about the chosen folder, and whether a search may start.
namespace ZielPruefung {

// The one warning about `ziel` for the drive `gewaehlt`: the folder on the card itself first,
// then a FAT32 folder, which cuts clips at 4 GB, then less free space than the card is big; nothing without a
// folder or without a drive.
std::optional<QString> hinweis(const std::optional<QString>& ziel, const std::optional<Laufwerk>& gewaehlt,
                               const AnsichtUmgebung& umgebung);

// A drive and a folder are chosen, and the folder doesn't lie on that drive.
bool startbereit(const std::optional<QString>& ziel, const std::optional<Laufwerk>& gewaehlt,
                 const AnsichtUmgebung& umgebung);

} // namespace ZielPruefung
