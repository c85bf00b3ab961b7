// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <utility>

// FAT32 card images built at test time, laid out as a camera leaves a card: files written, some of them deleted.
//
// What PhotoRec 7.1 carves from such an image with the driver's video families (measured on 256 MiB images):
//   .mp4                      → f<sector>.mp4          (same size as the original)
//   .mov                      → f<sector>_ftyp.mov     (same size)
//   .avi                      → f<sector>.avi          (same size)
//   .mkv                      → f<sector>.mkv          (same size)
//   .mts (ffmpeg, m2ts mode)  → f<sector>_pid_0.ts     (starts a little inside the clip and is shorter; a clip
//                               under ~100 KB may not come out at all, and one MTS directly followed by another
//                               can come out merged: use a 5 s 1080p clip at 8 Mbit/s and a different clip after it)
// <sector> is the clip's first sector in the image, at least 7 digits; files come out in sector order, so in the
// order they were copied onto an empty card. PhotoRec searches the whole space: clips that were NOT deleted are
// carved as well.
namespace Karte {

// One file for the card: its path on the card ("DCIM/100CANON/MVI_0001.MP4", folders are made as needed)
// and the local file that is copied there.
using Dateien = QList<std::pair<QString, QString>>;

struct Optionen {
    int sektorenProCluster = 0; // 0: 64 (32 KiB, as cameras format SDHC cards) where the size allows, else smaller
    qint64 zufallAmEnde = 0;    // bytes of random data at the end of the image, where no file lands on a
                                // sparsely filled card (PhotoRec must wade through junk, as on a used card)
};

// Builds the image at `pfad` (replacing a file there): a sparse file of `groesse` bytes (at least 64 MiB),
// FAT32 with 512-byte sectors, then every file of `dateien` copied in order, then each card path of `zuLoeschen`
// deleted. Returns an empty string on success, else what went wrong (with the tool's output).
QString baue(const QString& pfad, qint64 groesse, const Dateien& dateien, const QStringList& zuLoeschen = {},
             const Optionen& optionen = {});

// A large sparse card (default 64 GiB, costing a few MiB of disk) with three deleted clips near its start
// (two MP4 files and one MOV, carved as .mp4 / _ftyp.mov), for stopping a search midway and for benchmarks.
// PhotoRec reads the empty rest at roughly 1 GiB/s here, so 64 GiB keep it busy for about a minute.
// `arbeitsordner` holds the clips while they are made. Returns an empty string or what went wrong.
QString baueGross(const QString& pfad, const QString& arbeitsordner, qint64 groesse = 64LL << 30);

// A bare card without a file system (PhotoRec reads it from sector 0 all the same): a sparse file of `groesse`
// bytes with each local file of `clips` written at its byte offset. Returns an empty string or what went wrong.
QString baueRoh(const QString& pfad, qint64 groesse, const QList<std::pair<qint64, QString>>& clips);

} // namespace Karte
