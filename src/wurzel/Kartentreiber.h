// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "gemeinsam/Deskriptor.h"

#include <QByteArray>
#include <QString>

#include <sys/types.h>

// The card search after every check has passed: PhotoRec as root in the root-only `ablage`, in a private
// tmux pane, its status lines copied into the work folder, stopped on `.stopp`, on a signal, on a full
// destination or when the card disappears; at the end the card's bytes behind interrupted recordings are
// copied beside them, the files are handed to the user and `.fertig` says how it ended. Speaks the same file
// protocol as the image driver.
namespace Kartentreiber {

struct Auftrag {
    QString geraet;      // "/dev/sdb", named by the kernel
    int karte = -1;      // the card, open read-only
    dev_t nummer = 0;    // the device the checks accepted; another one under that name counts as removed
    int arbeitsordner = -1;
    int ablage = -1;
    uid_t nutzer = 0;
    gid_t gruppe = 0;    // for the status files, until the handover has looked up the user's own group
};

// Runs the search to its end; returns the process's exit status.
int laufe(const Auftrag& auftrag);

// PhotoRec's last status line rebuilt from its log, for a search that ended before the screen showed one.
QByteArray letzteZeileAusLog(const QByteArray& log);

} // namespace Kartentreiber
