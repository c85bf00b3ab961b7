// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <memory>

class AuswertungsPool;
class Hauptansicht;

// The window mode: the Qt application with one window per `Hauptansicht`, each with its own search.
namespace Fenster {
// Runs the application until its last window closes; returns the exit status.
int oeffne(int argc, char** argv);
// Opens one more window (Ctrl+N in any window does the same). The window deletes itself when closed.
// A new window whose searches evaluate their finds on `pool`.
Hauptansicht* neuesFenster(const std::shared_ptr<AuswertungsPool>& pool);
} // namespace Fenster
