// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// Test clips made with the ffmpeg command at test time.
namespace Medien {

struct Clip {
    double sekunden = 2.0;
    int breite = 320;
    int hoehe = 180;
    int bilderProSekunde = 25;
    QString datum;       // creation_time tag, e.g. "2024-05-11T09:41:27Z"; empty: none
    int drehung = 0;     // clockwise turn a player applies, in degrees (90: a phone held upright);
                         // written into the track header, so only for .mp4/.mov/.m4v/.3gp
    bool ton = true;     // an audio stream beside the video
    bool nurTon = false; // no video stream at all
    QString videoCodec = QStringLiteral("libx264");
    QString quelle; // lavfi video source; empty: testsrc2 of the given size
    QString zusatz; // further ffmpeg output options, split at blanks
};

// Writes `clip` to `pfad`; the container follows the extension (.mp4, .mov, .avi, .mkv, .mts ...).
// Returns ffmpeg's output when it fails, an empty string on success.
QString erzeuge(const QString& pfad, const Clip& clip);

// Overwrites every key frame of the video stream of `pfad` with random bytes, leaving the container
// intact: the duration stays readable, but no frame decodes. Empty string on success, else why not.
QString zerstoereSchluesselbilder(const QString& pfad);

// Runs `programm` with `argumente`; empty string on success, else the output. For mkfs, mtools and the like.
QString fuehreAus(const QString& programm, const QStringList& argumente);

} // namespace Medien
