// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "treiber/Protokoll.h"
#include "treiber/Statusdateien.h"

#include <QByteArray>
#include <QString>

#include <optional>

// A failing card copied into an image file before it is searched: GNU ddrescue reads every sector it can, its
// map file beside the image records what it read, so a copy cut short resumes where it stopped, and the search
// then reads the image, which fails nowhere.
namespace Sicherung {

// What a ddrescue map file says about the copy, in bytes.
struct Stand {
    qint64 gesamt = 0;
    qint64 gerettet = 0; // read and in the image
    qint64 unlesbar = 0; // found unreadable so far (whether ddrescue still tries it again or not)
    qint64 stellen = 0;  // runs of unreadable bytes, neighbours merged
    bool fertig = false; // ddrescue has given up on every byte it could not read
    bool operator==(const Stand&) const = default;
};

// From the text of a map file; nothing when it is none.
std::optional<Stand> ausKarte(const QByteArray& text);

struct Sicherungsauftrag {
    QString ddrescue;       // absolute path of GNU ddrescue
    QString quelle;         // what ddrescue reads: the image, or the door's node of the card
    QString beobachtet;     // the name whose going ends the copy
    int quelleFd = -1;      // the source, open for reading
    int arbeitsordner = -1; // the work folder, open; the image goes beside it, into the folder the user chose
};

// The image's name in the chosen folder: "Kadrello-Abbild <name>.img", its map file the same with ".map";
// from `nummer` 2 on "Kadrello-Abbild <name> (2).img", for another card seen under the same name.
QByteArray abbildName(const QString& beobachtet, int nummer = 1);

// Copies the source into the image (resuming a copy of the same source the map file records), writing `.abbild` first
// and
// `.sicherung` as it goes; stops on `.stopp` and on the driver's signals. How it ended: Normal when every
// byte was read or given up on. `abbild` receives the image, open for reading, after a whole copy.
Protokoll::Ende kopiere(const Sicherungsauftrag& auftrag, Statusdateien& status, int& abbild);

} // namespace Sicherung
