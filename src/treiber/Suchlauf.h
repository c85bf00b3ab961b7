// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "treiber/Statusdateien.h"

#include <QByteArray>
#include <QString>

#include <optional>

// One search, for a card and an image alike, once the driver knows its carver, its source and its work
// folder: PhotoRec in a private tmux pane inside the ablage, its status lines copied into `.fortschritt`,
// stopped on `.stopp`, on SIGTERM, SIGINT or SIGHUP, on a full destination or when the source disappears; at
// the end the source's bytes behind interrupted recordings are copied beside them and `.fertig` says how it
// ended. Everything runs with the rights of whoever runs the driver, and works on the work folder through its
// descriptor.
namespace Suchlauf {

struct Suchauftrag {
    QString carver;         // absolute path of PhotoRec
    QString quelle;         // what PhotoRec opens: the image, or the door's node of the card
    QString beobachtet;     // the name whose going ends the search: the image, or the card's device
    int quelleFd = -1;      // the source, open for reading: the raw copy reads it, and it tells `beobachtet`
    int arbeitsordner = -1; // the work folder, open
};

// Notes SIGTERM, SIGINT and SIGHUP from now on, for `laufe` to end the search on.
void fangeSignale();

// Whether one of those signals came.
bool signalEmpfangen();

// Runs the search to its end and writes `.fertig` through `status`.
void laufe(const Suchauftrag& auftrag, Statusdateien& status);

// The status line of a search that read its source to the end, when PhotoRec, which redraws at most once a
// second, never showed it: from the last line it showed, its log and the source's size in sectors. Empty when
// not even the size is known.
QByteArray letzteZeile(const QByteArray& letzterDurchgang, const QByteArray& log, std::optional<qint64> sektoren);

// The status line of a search that ended early, when its log shows PhotoRec read further than the last line
// the pane showed (`reichweite`, a sector): that line with this sector, or, when the pane showed none, a line
// for the first pass over `sektoren`. Empty when the log shows no more.
QByteArray erreichteZeile(const QByteArray& letzterDurchgang, qint64 reichweite, std::optional<qint64> sektoren);

} // namespace Suchlauf
