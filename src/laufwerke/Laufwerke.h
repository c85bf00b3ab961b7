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

// The same list without blocking: lsblk runs in the background and `fertig` gets the list on the thread of
// `kontext`, unless `kontext` is gone by then.
void liesListe(QObject* kontext, std::function<void(const QList<Laufwerk>&)> fertig);

// The image paths of KADRELLO_TESTABBILD, or nothing when the variable is unset or empty.
std::optional<QStringList> testAbbilder();

// Bytes still available on the volume holding `ordner`; 0 when that can't be told.
qint64 freierPlatz(const QString& ordner);

// Whether `ordner` lies on a FAT file system (FAT32 on most sticks), which takes no file over
// `groessteFatDatei` bytes.
bool istFat(const QString& ordner);
inline constexpr qint64 groessteFatDatei = (qint64{1} << 32) - 1;

// Whether the file system holding `ordner` is mounted from `laufwerk` (the disk or one of its partitions); for a
// disk image, from a loop device that reads that very file (or from the device node an image path names).
bool liegt(const QString& ordner, const Laufwerk& laufwerk);

// Yes/no outcome of unmounting or mounting a card, with the reason when it failed.
struct Rueckmeldung {
    bool ok = false;
    QString ausgabe;
};

} // namespace Laufwerke
