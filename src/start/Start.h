// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QString>

#include <string>
#include <vector>

struct Laufwerk;

// The program's entry: chooses between the drive listing, the self-test and the window.
namespace Start {

// `argc`/`argv` exactly as the process got them, before any Qt application object exists
// (Qt would strip its own options); returns the process's exit status.
int main(int argc, char** argv);

// What the command line asks for. Options count only as whole arguments. `--help`/`-h` and `--version` win
// over everything, except where they stand as one of the self-test's two paths.
struct Wahl {
    enum class Modus { Fenster, Laufwerke, Selbsttest, Hilfe, Version };
    Modus modus = Modus::Fenster;
    std::string abbild; // the self-test's two paths, the bytes as they were given
    std::string ziel;
    bool operator==(const Wahl&) const = default;
};
Wahl waehle(const std::vector<std::string>& argumente);

// The short German usage that `--help` prints.
QString hilfe();

// Whether a window could reach a display: an X11 or Wayland display, or a Qt platform chosen explicitly
// (the environment's `QT_QPA_PLATFORM` or Qt's own `-platform` argument).
bool oberflaecheErreichbar(const std::vector<std::string>& argumente);

// The listing's text: one "id TAB size TAB name" line per drive in the given order, or the one
// line saying that there is none.
QString laufwerksListe(const QList<Laufwerk>& laufwerke);

} // namespace Start
