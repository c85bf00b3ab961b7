#include "ansichten/Aussehen.h"

#include "ansichten/SymbolMaler.h"

#include <QApplication>
#include <QLabel>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>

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
    case Schrift::Titel: skaliere(1.6); break;
    case Schrift::Titel2: skaliere(1.3); break;
    case Schrift::Ueberschrift: font.setBold(true); break;
    case Schrift::Hinweis: skaliere(0.95); break;
    case Schrift::Beschriftung: skaliere(0.85); break;
    }
    return font;
}

QColor zweitrangig(const QPalette& palette) { return palette.color(QPalette::PlaceholderText); }

void dimme(QWidget& widget) { widget.setForegroundRole(QPalette::PlaceholderText); }

QColor orange() { return QColor(0xc8, 0x5a, 0x00); }
QColor gruen() { return QColor(0x1e, 0x84, 0x3a); }
QColor rot() { return QColor(0xc4, 0x1e, 0x1e); }

namespace {

QString themenName(Symbol symbol) {
    switch (symbol) {
    case Symbol::Karte: return QStringLiteral("media-flash");
    case Symbol::Datei: return QStringLiteral("text-x-generic");
    case Symbol::Warnung: return QStringLiteral("dialog-warning");
    case Symbol::Film: return QStringLiteral("video-x-generic");
    case Symbol::Haken: return QStringLiteral("emblem-ok");
    case Symbol::Kreis: return {};
    }
    return {};
}

} // namespace

QIcon icon(Symbol symbol) {
    const QIcon eigenes = eigenesIcon(symbol, QColor(0x5a, 0x5a, 0x5a));
    const QString name = themenName(symbol);
    return name.isEmpty() ? eigenes : QIcon::fromTheme(name, eigenes);
}

QIcon eigenesIcon(Symbol symbol, const QColor& farbe) { return QIcon(new SymbolMaler(symbol, farbe)); }

void faerbe(QLabel& label, const QColor& farbe) {
    QPalette palette = label.palette();
    palette.setColor(QPalette::WindowText, farbe);
    label.setPalette(palette);
}

void erzwingeHell() {
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QApplication::setPalette(QApplication::style()->standardPalette());
}

} // namespace Aussehen
