// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

// One line of /proc/self/mountinfo, reduced to what tells where a file system comes from.
struct MountEintrag {
    QString mountpoint;   // unescaped ("\040" is a blank again)
    QString quelle;       // mount source, unescaped: "/dev/sdb1", "/dev/mapper/luks-…", "tmpfs"
    QString geraetNummer; // "major:minor" of the file system (anonymous "0:N" for btrfs and FUSE)
};

// The entry whose mount point is the longest whole-component prefix of `pfad` (an absolute,
// canonical path); of equal mount points the later one, which covers the earlier.
std::optional<MountEintrag> mountFuer(const QByteArray& mountinfo, const QString& pfad);

// The whole disks a block device (kernel name, "sdb1", "dm-0") lives on, found through
// `<sysWurzel>/class/block`: a partition's parent, device-mapper and RAID through their slaves.
QStringList ganzeLaufwerke(const QString& geraet, const QString& sysWurzel = QStringLiteral("/sys"));

// The kernel name of the block device behind a mount entry: the source's device node with
// symlinks resolved, else the device number looked up under `<sysWurzel>/dev/block`.
std::optional<QString> blockGeraetVon(const MountEintrag& eintrag, const QString& sysWurzel = QStringLiteral("/sys"));
