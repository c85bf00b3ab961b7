// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QLoggingCategory>

// Kadrello's logging categories, one per seam. Quiet by default: only warnings and worse are written, and
// those only where something a user would miss went wrong (a missing sandbox, bus or translation).
// Everything else is asked for at run time, e.g.
//   QT_LOGGING_RULES='kadrello.*=true' kadrello
// and goes to standard error, which the desktop session hands to the journal.
Q_DECLARE_LOGGING_CATEGORY(lcSuche)        // "kadrello.suche": the search, its driver and its work folder
Q_DECLARE_LOGGING_CATEGORY(lcAuswertung)   // "kadrello.auswertung": evaluating the finds
Q_DECLARE_LOGGING_CATEGORY(lcReparatur)    // "kadrello.reparatur": repairing broken clips
Q_DECLARE_LOGGING_CATEGORY(lcSandkasten)   // "kadrello.sandkasten": the sandbox the workers run in
Q_DECLARE_LOGGING_CATEGORY(lcKarte)        // "kadrello.karte": drives, udisks and the card helper
Q_DECLARE_LOGGING_CATEGORY(lcProzess)      // "kadrello.prozess": every program Kadrello starts
Q_DECLARE_LOGGING_CATEGORY(lcFenster)      // "kadrello.fenster": the window, its settings and translations
Q_DECLARE_LOGGING_CATEGORY(lcSchreibtisch) // "kadrello.schreibtisch": the desktop's services over D-Bus
