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

// Dimmed text: the palette's placeholder colour, so that it follows a change of palette.
QColor zweitrangig(const QPalette& palette);
void dimme(QWidget& widget);
QColor orange();
QColor gruen();
QColor rot();

enum class Symbol { Karte, Datei, Warnung, Film, Haken, Kreis };

// The freedesktop theme icon for `symbol`, or a drawing of our own when no theme has it,
// so that nothing stays blank without an icon theme.
QIcon icon(Symbol symbol);
// Our own drawing of `symbol` in one colour: used where a symbol must take a colour of the text.
QIcon eigenesIcon(Symbol symbol, const QColor& farbe);

// Shows `label`'s text in a fixed colour.
void faerbe(QLabel& label, const QColor& farbe);

// Fusion with its fixed light palette, whatever the desktop's theme says.
void erzwingeHell();

} // namespace Aussehen
