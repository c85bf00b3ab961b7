// SPDX-License-Identifier: GPL-3.0-or-later
#include "ansichten/Aussehen.h"

#include "ansichten/SymbolMaler.h"

#include <QApplication>
#include <QLabel>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>

#include <algorithm>
#include <cmath>

namespace Aussehen {

QFont schrift(Schrift rolle) {
    QFont font = QApplication::font();
    const double punkte = font.pointSizeF() > 0 ? font.pointSizeF() : 10.0;
    auto skaliere = [&](double faktor) { font.setPointSizeF(punkte * faktor); };
    switch (rolle) {
    case Schrift::GrosserTitel:
        skaliere(2.0);
        font.setBold(true);
        break;
    case Schrift::Titel:
        skaliere(1.6);
        break;
    case Schrift::Titel2:
        skaliere(1.3);
        break;
    case Schrift::Ueberschrift:
        font.setBold(true);
        break;
    case Schrift::Hinweis:
        skaliere(0.95);
        break;
    case Schrift::Beschriftung:
        skaliere(0.85);
        break;
    }
    return font;
}

namespace {

// Relative luminance as WCAG defines it: each sRGB channel is made linear first, then weighted,
// giving 0 for black and 1 for white.
double leuchtdichte(const QColor& farbe) {
    const auto kanal = [](double wert) {
        return wert <= 0.04045 ? wert / 12.92 : std::pow((wert + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * kanal(farbe.redF()) + 0.7152 * kanal(farbe.greenF()) + 0.0722 * kanal(farbe.blueF());
}

QColor gemischt(const QColor& von, const QColor& zu, double anteil) {
    return QColor::fromRgbF(static_cast<float>(von.redF() + (zu.redF() - von.redF()) * anteil),
                            static_cast<float>(von.greenF() + (zu.greenF() - von.greenF()) * anteil),
                            static_cast<float>(von.blueF() + (zu.blueF() - von.blueF()) * anteil));
}

// Every background has to reach `mindest`, so the worst one decides. An empty list counts as
// reached.
bool hebtSichAb(const QColor& farbe, std::initializer_list<QColor> gruende, double mindest) {
    return std::all_of(gruende.begin(), gruende.end(),
                       [&](const QColor& grund) { return kontrast(farbe, grund) >= mindest; });
}

// `oben` with its alpha laid over the opaque `unten`.
QColor ueber(const QColor& oben, const QColor& unten) {
    // The alpha is the share of the way from `unten` to `oben`: at 0.15 the result lies 15 %
    // towards `oben`, and is opaque.
    return gemischt(unten, oben, oben.alphaF());
}

} // namespace

double kontrast(const QColor& a, const QColor& b) {
    // Sorting by luminance makes the order of the arguments irrelevant. White and black give 1.05
    // / 0.05 = 21, two equal colours give 1.
    const double hell = std::max(leuchtdichte(a), leuchtdichte(b));
    const double dunkel = std::min(leuchtdichte(a), leuchtdichte(b));
    return (hell + 0.05) / (dunkel + 0.05);
}

QColor kastenGrund(const QPalette& palette) {
    // The same 3.5 % of text colour that Kasten::paintEvent lays over the window. Change both
    // together, or contrast is measured against a ground that isn't the one painted.
    return gemischt(palette.color(QPalette::Window), palette.color(QPalette::WindowText), 0.035);
}

QColor abgehoben(const QColor& wunsch, const QPalette& palette, std::initializer_list<QColor> gruende, double mindest) {
    // Towards black on a light window, towards white on a dark one, in small steps: the hue stays.
    const bool hellerGrund = leuchtdichte(palette.color(QPalette::Window)) > 0.18;
    // At a luminance of about 0.18 black and white contrast equally with the window, near 4.6:1
    // each. Either side of it, the end chosen here is the one with more room.
    const QColor ende = hellerGrund ? QColor(Qt::black) : QColor(Qt::white);
    QColor farbe = wunsch.toRgb();
    farbe.setAlpha(255);
    // Each step mixes from `wunsch` again, not from the last result, so the steps are even and
    // step 50 is `ende` itself. If even that misses `mindest` on one of the grounds, black or
    // white is returned regardless.
    for (int schritt = 1; schritt <= 50 && !hebtSichAb(farbe, gruende, mindest); ++schritt)
        farbe = gemischt(wunsch, ende, schritt / 50.0);
    return farbe;
}

QColor lesbar(const QColor& wunsch, const QPalette& palette) {
    return abgehoben(wunsch, palette, {palette.color(QPalette::Window), kastenGrund(palette)}, textKontrast);
}

QColor platzhalterGrund(const QPalette& palette) {
    QColor schleier = zweitrangig(palette);
    schleier.setAlphaF(0.15f);
    return ueber(schleier, palette.color(QPalette::Window));
}

QColor platzhalterText(const QPalette& palette) {
    // The tile ground comes from zweitrangig(), not from the colour worked out here, so correcting
    // the text doesn't move its own background.
    return abgehoben(zweitrangig(palette), palette, {palette.color(QPalette::Window), platzhalterGrund(palette)},
                     textKontrast);
}

QColor fokusFarbe(const QPalette& palette) {
    return abgehoben(palette.color(QPalette::Highlight), palette,
                     {palette.color(QPalette::Window), kastenGrund(palette)}, markenKontrast);
}

QColor akzent(const QPalette& palette) {
    // Always towards black: white stays the colour on top, on light and dark windows alike.
    const QColor wunsch = palette.color(QPalette::Highlight).toRgb();
    QColor farbe = wunsch;
    farbe.setAlpha(255);
    // Black under white gives 21:1, so this loop reaches its ratio by the last step at the latest.
    for (int schritt = 1; schritt <= 50 && kontrast(farbe, Qt::white) < textKontrast; ++schritt)
        farbe = gemischt(wunsch, Qt::black, schritt / 50.0);
    return farbe;
}

QColor zweitrangig(const QPalette& palette) {
    // Black on white gives a grey of 0.45: about 4.8:1 on the window but only 4.4:1 on a panel, so
    // lesbar() takes one step to 0.441, about 4.56:1.
    return lesbar(gemischt(palette.color(QPalette::WindowText), palette.color(QPalette::Window), 0.45), palette);
}

void dimme(QWidget& widget) {
    widget.setForegroundRole(QPalette::PlaceholderText);
}

QPalette lesbarePalette(QPalette palette) {
    for (const auto gruppe : {QPalette::Active, QPalette::Inactive}) {
        QPalette nur = palette;
        // zweitrangig() reads colours without naming a group, so the current group of this copy
        // decides which text and window colours it sees. The disabled group stays as it was.
        nur.setCurrentColorGroup(gruppe);
        palette.setColor(gruppe, QPalette::PlaceholderText, zweitrangig(nur));
    }
    return palette;
}

QColor farbe(Ton ton, const QPalette& palette) {
    switch (ton) {
    case Ton::Warnung:
        return lesbar(QColor(0xc8, 0x5a, 0x00), palette);
    case Ton::Erfolg:
        return lesbar(QColor(0x1e, 0x84, 0x3a), palette);
    case Ton::Fehler:
        return lesbar(QColor(0xc4, 0x1e, 0x1e), palette);
    }
    return palette.color(QPalette::WindowText);
}

QColor orange() {
    return farbe(Ton::Warnung, QApplication::palette());
}

namespace {

QString themenName(Symbol symbol) {
    switch (symbol) {
    case Symbol::Karte:
        return QStringLiteral("media-flash");
    case Symbol::Datei:
        return QStringLiteral("text-x-generic");
    case Symbol::Warnung:
        return QStringLiteral("dialog-warning");
    case Symbol::Film:
        return QStringLiteral("video-x-generic");
    case Symbol::Haken:
        return QStringLiteral("emblem-ok");
    case Symbol::Kreis:
        return {};
    }
    return {};
}

} // namespace

QIcon icon(Symbol symbol, const QPalette& palette) {
    const QIcon eigenes = eigenesIcon(symbol, zweitrangig(palette));
    const QString name = themenName(symbol);
    // Symbols without a theme name, such as Kreis, use the own drawing directly; for the others it
    // is the fallback.
    return name.isEmpty() ? eigenes : QIcon::fromTheme(name, eigenes);
}

QIcon eigenesIcon(Symbol symbol, const QColor& farbe) {
    return QIcon(new SymbolMaler(symbol, farbe));
}

void faerbe(QLabel& label, const QColor& farbe) {
    QPalette palette = label.palette();
    // Without a group this sets active, inactive and disabled alike, so the colour also holds in a
    // disabled label.
    palette.setColor(QPalette::WindowText, farbe);
    label.setPalette(palette);
}

namespace {

void setzeLesbarePalette() {
    const QPalette jetzt = QApplication::palette();
    const QPalette lesbare = lesbarePalette(jetzt);
    // Only the placeholder role is set, so the rest keeps following the desktop's theme.
    QPalette nurPlatzhalter;
    bool anders = false;
    for (const auto gruppe : {QPalette::Active, QPalette::Inactive}) {
        const QColor farbe = lesbare.color(gruppe, QPalette::PlaceholderText);
        anders = anders || farbe != jetzt.color(gruppe, QPalette::PlaceholderText);
        nurPlatzhalter.setColor(gruppe, QPalette::PlaceholderText, farbe);
    }
    // Setting the palette raises ApplicationPaletteChange, which leads back here through
    // PaletteWaechter. The second pass finds equal colours and ends the circle.
    if (anders)
        QApplication::setPalette(nurPlatzhalter);
}

class PaletteWaechter : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* objekt, QEvent* ereignis) override {
        // A filter on the application object sees the events of other objects too, hence the check
        // of the receiver.
        if (objekt == QCoreApplication::instance() && ereignis->type() == QEvent::ApplicationPaletteChange)
            setzeLesbarePalette();
        return false;
    }
};

} // namespace

void haltePaletteLesbar() {
    auto* anwendung = QCoreApplication::instance();
    const QString name = QStringLiteral("kadrello-palettenwaechter");
    // The object name marks the watcher as installed, so a second call adds none. Without an
    // application there is nothing to watch.
    if (!anwendung || anwendung->findChild<QObject*>(name, Qt::FindDirectChildrenOnly))
        return;
    auto* waechter = new PaletteWaechter(anwendung);
    waechter->setObjectName(name);
    anwendung->installEventFilter(waechter);
    setzeLesbarePalette();
}

void erzwingeHell() {
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    // The style has to be set before this line, because the palette is asked from the style now in
    // force.
    QApplication::setPalette(lesbarePalette(QApplication::style()->standardPalette()));
}

} // namespace Aussehen
