// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "reparatur/Reparatur.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

// Clips for the repair tests, made with the ffmpeg command, and the damage PhotoRec hands us.
namespace Beschaedigen {

// One camera set-up: the video and sound options of ffmpeg and the container.
struct Aufbau {
    const char* name;
    QStringList video;  // e.g. -c:v libx264 -bf 0
    QStringList ton;    // e.g. -c:a aac
    const char* endung; // "mp4" or "mov"
    QString groesse = QStringLiteral("320x240");
};

// Writes a clip of `sekunden` seconds of moving test pattern (tinted by `farbton`) and a tone.
QString erzeuge(const QString& pfad, const Aufbau& aufbau, double sekunden, int farbton);
// Runs ffmpeg quietly with `argumente`; its error output, empty when it succeeded.
QString ffmpeg(const QStringList& argumente);

struct Box {
    qint64 anfang = -1; // of the box header
    qint64 groesse = 0;
};
// The top-level `mdat` of an MP4/MOV file.
Box mdat(const QByteArray& datei);

// Damage kinds. Each returns the path of the carved file (and sets `roh` for an interrupted recording)
// and `schnitt`, the first byte of the original that is lost.
struct Schaden {
    QString kaputt;
    QString roh;
    qint64 schnitt = 0;
};
// The index is lost: the carved file is mdat-size bytes, of which those from `prozent` on are `fuellung`
// repeated (random when empty).
Schaden ohneIndex(const QString& original, const QString& ziel, int prozent, const QByteArray& fuellung = {});
// The recording was interrupted: mdat size 0, the carved file ends after the mdat header, the frames
// follow in a raw file of the card's bytes behind random data.
Schaden unterbrochen(const QString& original, const QString& ziel);

// The recording was interrupted and the camera writes 64-bit box sizes: mdat size 1, largesize 0.
Schaden unterbrochen64(const QString& original, const QString& ziel);
// `bytes` overwrite the clip's media data from `prozent` of the file on (a stretch of zeros, another clip's
// data); the index stays. `schnitt` is where they start, `bis` where the clip's own bytes go on.
Schaden ueberschrieben(const QString& original, const QString& ziel, int prozent, const QByteArray& bytes, qint64& bis);

// Frame hashes in display order: decoded pictures of the video (`v`), packets of the sound (`a`).
QStringList hashes(const QString& pfad, char strom);
// PCM has no frames of its own: hashes of its bytes in blocks of 4096.
QStringList pcmBloecke(const QString& pfad);
// Packets of the original's `strom` that lie wholly before `schnitt`; with `bytes`, their bytes.
int vorhanden(const QString& pfad, char strom, qint64 schnitt, bool bytes = false);
// Pictures of the original that decode when the bytes [von, bis) are lost: those before, and those from the
// first key frame wholly behind.
int dekodierbar(const QString& pfad, qint64 von, qint64 bis);
// How many of `repariert` are, in order, among `original`; -1 when one is not.
int inFolge(const QStringList& repariert, const QStringList& original);

QByteArray zufall(qint64 anzahl);

// Repairs `kaputt` (with its raw copy `roh`, if any) into `ausgabe`, opened the way the caller will open it.
reparatur::Reparaturergebnis repariere(const QString& kaputt, const QString& roh, const QStringList& referenzen,
                                       const QString& ausgabe);

} // namespace Beschaedigen
