// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "gemeinsam/Deskriptor.h"

#include <QString>

// Marks a work folder as in use by a search, for this process and every other: an exclusive flock(2) on the
// folder itself, held for as long as this object lives. The kernel drops it with the process, however that ends.
class Ordnersperre {
public:
    Ordnersperre() = default;
    explicit Ordnersperre(const QString& ordner);

    // Whether some search, in this process or another, holds `ordner`.
    static bool gehalten(const QString& ordner);

private:
    Deskriptor m_fd;
};
