// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// What a worker's repair of one broken clip made. Made in a worker process, handed to the GUI thread
// by value; the default is "nothing repaired".
struct Reparaturbericht {
    bool repariert = false;
    QString format;             // "mp4" or "mov": what the output file holds
    int bilder = 0;             // pictures written
    double sekunden = 0;        // their duration
    bool keineReferenz = false; // nothing repaired because no candidate came from the same camera set-up
};
