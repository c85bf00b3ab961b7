// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// A recording cut off by a power loss, as a camera leaves it on the card: `ftyp`, `free`, an `mdat` whose size
// is still 0, then the frames, and no `moov`. PhotoRec 7.1 carves only the boxes before that `mdat` (40 bytes
// for ffmpeg's `ftyp`) and leaves the frames on the card.
namespace Stummel {

// From the finished MP4 `clip` (made by ffmpeg, `mdat` before `moov`), writes such a recording to `ziel`; its
// frames (the clip's `mdat` contents) come back in `bilder`. Returns an empty string or what went wrong.
QString schreibe(const QString& clip, const QString& ziel, QByteArray& bilder);

struct Karte {
    QList<QByteArray> stummel; // each recording's whole file, in the order they lie on the card
    QList<QByteArray> bilder;  // the frames in each of them
    QByteArray clip;           // the healthy clip behind them
};

// A FAT32 image at `abbild` of `groesse` bytes holding `anzahl` interrupted recordings and then a healthy
// MP4 clip, all deleted; the files are made in `ordner`. Empty string or what went wrong.
QString baueKarte(const QString& ordner, const QString& abbild, qint64 groesse, int anzahl, Karte& karte);

// The image's bytes from the first recording's start up to the next file's: what its raw copy must hold.
// Empty when the image can't be read or the files are not found in its first 64 MiB.
QByteArray hinterDemErsten(const QString& abbild, const Karte& karte);

} // namespace Stummel
