// SPDX-License-Identifier: GPL-3.0-or-later
#include "gemeinsam/Logbuch.h"

// Defines the logging categories that the rest of the program writes to. Each has QtWarningMsg as
// its threshold, so debug and info messages stay off until a logging rule enables them.
Q_LOGGING_CATEGORY(lcSuche, "kadrello.suche", QtWarningMsg)
Q_LOGGING_CATEGORY(lcAuswertung, "kadrello.auswertung", QtWarningMsg)
Q_LOGGING_CATEGORY(lcReparatur, "kadrello.reparatur", QtWarningMsg)
Q_LOGGING_CATEGORY(lcSandkasten, "kadrello.sandkasten", QtWarningMsg)
Q_LOGGING_CATEGORY(lcKarte, "kadrello.karte", QtWarningMsg)
Q_LOGGING_CATEGORY(lcProzess, "kadrello.prozess", QtWarningMsg)
Q_LOGGING_CATEGORY(lcFenster, "kadrello.fenster", QtWarningMsg)
Q_LOGGING_CATEGORY(lcSchreibtisch, "kadrello.schreibtisch", QtWarningMsg)
