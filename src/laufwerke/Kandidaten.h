// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "laufwerke/Laufwerk.h"
#include "laufwerke/LsblkBaum.h"

#include <QList>

#include <functional>
#include <optional>

// What lsblk doesn't tell about an mmc device: `/sys/block/<name>/device/name` and `.../device/type`
// ("SD" for a card, "MMC" for soldered eMMC, "SDIO"), without the trailing newline; absent when unreadable.
struct SysfsFakten {
    std::optional<QString> name;
    std::optional<QString> typ;
};
using SysfsAbfrage = std::function<SysfsFakten(const QString& geraet)>;

// The real lookup under `/sys/block`.
SysfsFakten leseSysfsFakten(const QString& geraet);

// The candidate drives among lsblk's top-level devices, in lsblk's order: the start-up disk
// (whatever holds "/") and fixed internal disks left out, a built-in SD reader kept.
// Pure apart from `sysfs`, which is asked about mmc devices only.
QList<Laufwerk> kandidaten(const std::vector<LsblkGeraet>& geraete, const SysfsAbfrage& sysfs);

// The name a drive is shown under: the first volume name and the model in parentheses,
// the model alone, or "Laufwerk ohne Namen".
QString anzeigeName(const std::optional<QString>& ersterVolumeName, const QString& model);
