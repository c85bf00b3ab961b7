// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QString>

#include <initializer_list>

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
// What text needs against its background, and what a focus ring or a mark needs against its surroundings.
constexpr double textKontrast = 4.5;
constexpr double markenKontrast = 3.0;
// `wunsch` made darker on a light window, lighter on a dark one, until text in it reaches 4.5:1 on the
// window and on a panel (Kasten) of `palette`; unchanged when it already does.
QColor lesbar(const QColor& wunsch, const QPalette& palette);
// The same against any backgrounds and any ratio.
QColor abgehoben(const QColor& wunsch, const QPalette& palette, std::initializer_list<QColor> gruende, double mindest);
// The panel's background: the window with a trace of the text colour.
QColor kastenGrund(const QPalette& palette);
// A tile's picture area while it has no thumbnail: the dimmed text colour at 15 % over the window.
QColor platzhalterGrund(const QPalette& palette);
// Text on that picture area ("Nicht abspielbar"), readable there as on the window.
QColor platzhalterText(const QPalette& palette);
// The keyboard focus ring and the marks of a choice (radio dot): the highlight colour, made to stand out
// 3:1 from the window and the panels.
QColor fokusFarbe(const QPalette& palette);
// The fill of the default button and of a chosen tile's mark: the highlight colour, made dark (or, on a
// dark window, kept) so that white text and symbols on it read 4.5:1.
QColor akzent(const QPalette& palette);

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
