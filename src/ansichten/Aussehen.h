// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QString>

class QLabel;
class QWidget;
class QPalette;

// Kadrello's looks in one place: font roles, named colours and the symbols the screens use.
namespace Aussehen {

enum class Schrift { GrosserTitel, Titel, Titel2, Ueberschrift, Hinweis, Beschriftung };

// The application font scaled to the role.
QFont schrift(Schrift rolle);

// WCAG 2 contrast ratio of two opaque colours, 1 … 21.
double kontrast(const QColor& a, const QColor& b);
// `wunsch` made darker on a light window, lighter on a dark one, until text in it reaches 4.5:1 on the
// window and on a panel (Kasten) of `palette`; unchanged when it already does.
QColor lesbar(const QColor& wunsch, const QPalette& palette);
// The panel's background: the window with a trace of the text colour.
QColor kastenGrund(const QPalette& palette);

// Dimmed text: between the text and the window colour, as far towards the window as still reads.
QColor zweitrangig(const QPalette& palette);
// Dimmed widgets use the placeholder role; `lesbarePalette` sets it to `zweitrangig`.
void dimme(QWidget& widget);
QPalette lesbarePalette(QPalette palette);

// Colours with a meaning, derived from the palette so that they read on light and dark alike.
enum class Ton { Warnung, Erfolg, Fehler };
QColor farbe(Ton ton, const QPalette& palette);
// The same against the application palette, for places that can't follow a change of palette.
QColor orange();
QColor gruen();
QColor rot();

enum class Symbol { Karte, Datei, Warnung, Film, Haken, Kreis };

// The freedesktop theme icon for `symbol`, or a drawing of our own in the dimmed text colour of
// `palette` when no theme has it, so that nothing stays blank without an icon theme.
QIcon icon(Symbol symbol, const QPalette& palette);
// Our own drawing of `symbol` in one colour: used where a symbol must take a colour of the text.
QIcon eigenesIcon(Symbol symbol, const QColor& farbe);

// Shows `label`'s text in a fixed colour.
void faerbe(QLabel& label, const QColor& farbe);

// Fusion with its fixed light palette, whatever the desktop's theme says.
void erzwingeHell();

// Keeps the application palette's placeholder colour readable (`lesbarePalette`), now and after every
// change of palette, such as the desktop switching between light and dark.
void haltePaletteLesbar();

} // namespace Aussehen
