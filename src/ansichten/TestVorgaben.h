// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ansichten/AnsichtUmgebung.h"

#include <QByteArray>
#include <QString>

#include <optional>

// Presets for automated runs of the window, read from the environment; they act only when test disk
// images are configured.
namespace TestVorgaben {

struct Vorgaben {
    bool aktiv = false;          // KADRELLO_TESTABBILD gives images
    std::optional<QString> ziel; // KADRELLO_ZIEL
    bool autostart = false;      // KADRELLO_AUTOSTART is exactly "1"
    std::optional<QString> bild; // KADRELLO_BILD
    double nachSekunden = 3.0;   // KADRELLO_BILD_NACH
};

Vorgaben lies(const AnsichtUmgebung& umgebung);

// The delay before the snapshot: the whole value read as a number in the C locale's notation (no white
// space before it, nothing after it); 3 seconds when absent, unreadable or not finite.
double verzoegerung(const std::optional<QByteArray>& wert);

// The file for the `index`-th window: `pfad` itself for the first, then every ".png" replaced by "-<index>.png".
QString bildName(const QString& pfad, int index);

// After `sekunden`, writes a PNG of every visible window's main view, then ends the process with status 0
// without an orderly shutdown.
void planeSchnappschuss(const QString& pfad, double sekunden);

// The snapshot itself, without the exit: returns the files written.
QStringList schreibeBilder(const QString& pfad);

} // namespace TestVorgaben
