// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "gemeinsam/Prozess.h"
#include "laufwerke/Kandidaten.h"
#include "laufwerke/Laufwerk.h"

#include <QList>
#include <QStringList>
#include <optional>

// Drive operations. All synchronous, none throws; failures fall back to an empty list, 0 or false.
namespace Laufwerke {

// The candidate drives in the order the system lists them (or the order of KADRELLO_TESTABBILD).
QList<Laufwerk> liste();

// The same with lsblk run through `ausfuehrer` and mmc facts read through `sysfs`.
QList<Laufwerk> liste(const Ausfuehrer& ausfuehrer, const SysfsAbfrage& sysfs);

// The image paths of KADRELLO_TESTABBILD, or nothing when the variable is unset or empty.
std::optional<QStringList> testAbbilder();

// Bytes still available on the volume holding `ordner`; 0 when that can't be told.
qint64 freierPlatz(const QString& ordner);

// Whether `ordner` lies on a FAT file system (FAT32 on most sticks), which takes no file over 4 GiB − 1 byte.
bool istFat(const QString& ordner);

// Whether the file system holding `ordner` is mounted from `laufwerk` (the disk or one of its partitions); for a
// disk image, from a loop device that reads that very file (or from the device node an image path names).
bool liegt(const QString& ordner, const Laufwerk& laufwerk);

// Yes/no outcome of a udisksctl operation with the tool's own text.
struct Ausgang {
    bool ok = false;
    QString ausgabe;
};

// Unmounting and mounting read the disk's tree with lsblk through `ausfuehrer` first and then run
// udisksctl through it; a disk image needs neither and succeeds at once.

// Unmounts every mounted file system of the whole disk (partitions, the disk itself, LUKS/LVM
// volumes on it); on a failure half-way mounts back what it had already unmounted. Nothing
// mounted: success without any udisksctl run.
Ausgang aushaengen(const Laufwerk& laufwerk, const Ausfuehrer& ausfuehrer = systemAusfuehrer());

// Mounts every file system of the whole disk that isn't mounted (partitions, or the disk itself).
// Keeps going past one that fails; the outcome is false then, with every tool's text.
Ausgang einhaengen(const Laufwerk& laufwerk, const Ausfuehrer& ausfuehrer = systemAusfuehrer());

} // namespace Laufwerke
