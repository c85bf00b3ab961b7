// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QHash>
#include <QString>

// One drive the user can search: a whole disk (`id` is its kernel name, "sdb", "mmcblk0")
// or a disk-image file (`id` is the image's path). Equal only when all four fields are.
struct Laufwerk {
    QString id;
    QString name;
    qint64 groesse = 0;
    bool istAbbild = false;

    bool operator==(const Laufwerk&) const = default;
};

inline size_t qHash(const Laufwerk& laufwerk, size_t seed = 0) {
    return qHashMulti(seed, laufwerk.id, laufwerk.name, laufwerk.groesse, laufwerk.istAbbild);
}
