// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// One block device of lsblk's JSON tree (`lsblk -J -b -o ...`), with the types lsblk's versions
// disagree on already settled: booleans may come as true/false, "0"/"1" or 0/1, sizes as numbers
// or numeric strings. A value that is missing or of another type is left at its default.
struct LsblkGeraet {
    QString name;
    QString pfad; // PATH; "/dev/" + name when lsblk gives none
    qint64 groesse = 0;
    QString typ; // "disk", "part", "crypt", "lvm", "loop", "rom" ...
    bool rm = false;
    bool hotplug = false;
    QString tran;
    QString subsystems;
    std::optional<QString> model;
    std::optional<QString> label;
    QString fstype;
    QStringList mountpoints; // only the real ones (null entries dropped)
    std::vector<LsblkGeraet> kinder;
};

// The top-level devices of lsblk's output. Text that is no JSON object with a "blockdevices"
// array gives nothing; stray text before the object (warnings on standard error) is skipped.
std::vector<LsblkGeraet> leseLsblk(const QByteArray& ausgabe);

// Whether `geraet` or anything nested under it is mounted at `mountpoint`.
bool enthaeltMountpoint(const LsblkGeraet& geraet, const QString& mountpoint);

// The lsblk columns every reading asks for.
QStringList lsblkArgumente();
