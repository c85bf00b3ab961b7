// SPDX-License-Identifier: GPL-3.0-or-later
#include "ansichten/SymbolMaler.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <algorithm>

namespace {

using Aussehen::Symbol;

// All drawings live in a 24 × 24 box, scaled to the rect asked for.
void zeichneKarte(QPainter& p) {
    // The outline of a card with its upper right corner cut off from (15, 3) to (19, 7). The other
    // three corners are rounded by curves of one unit, and the last curve ends at the starting
    // point, so the path needs no explicit close.
    QPainterPath umriss;
    umriss.moveTo(6, 3);
    umriss.lineTo(15, 3);
    umriss.lineTo(19, 7);
    umriss.lineTo(19, 20);
    umriss.quadTo(19, 21, 18, 21);
    umriss.lineTo(6, 21);
    umriss.quadTo(5, 21, 5, 20);
    umriss.lineTo(5, 4);
    umriss.quadTo(5, 3, 6, 3);
    p.drawPath(umriss);
    // Three short strokes for the contacts at the upper edge.
    for (int x : {8, 11, 14})
        p.drawLine(QPointF(x, 5.5), QPointF(x, 8.5));
}

void zeichneDatei(QPainter& p) {
    QPainterPath umriss;
    umriss.moveTo(6, 3);
    umriss.lineTo(14, 3);
    umriss.lineTo(19, 8);
    umriss.lineTo(19, 21);
    umriss.lineTo(5, 21);
    umriss.lineTo(5, 3);
    umriss.closeSubpath();
    p.drawPath(umriss);
    // The folded corner: it joins the two ends of the slanted edge through (14, 8).
    p.drawPolyline(QPolygonF({QPointF(14, 3), QPointF(14, 8), QPointF(19, 8)}));
    for (int y : {12, 15, 18})
        p.drawLine(QPointF(8, y), QPointF(16, y));
}

void zeichneWarnung(QPainter& p) {
    QPainterPath dreieck;
    dreieck.moveTo(12, 3);
    dreieck.lineTo(22, 20.5);
    dreieck.lineTo(2, 20.5);
    dreieck.closeSubpath();
    p.drawPath(dreieck);
    p.drawLine(QPointF(12, 9), QPointF(12, 14.5));
    // A point is drawn as wide as the pen; the round cap set in paint makes it the dot of the
    // exclamation mark.
    p.drawPoint(QPointF(12, 17.5));
}

void zeichneFilm(QPainter& p) {
    p.drawRoundedRect(QRectF(3, 4, 18, 16), 2, 2);
    p.drawLine(QPointF(7, 4), QPointF(7, 20));
    p.drawLine(QPointF(17, 4), QPointF(17, 20));
    // Perforation: a column of three dots in each of the strips left and right of the vertical
    // lines.
    for (double y : {7.5, 12.0, 16.5}) {
        p.drawPoint(QPointF(5, y));
        p.drawPoint(QPointF(19, y));
    }
}

// Unlike the other drawings this one is filled, so it replaces the pen and brush that paint has
// set. The colour goes to the disc and the tick on it is white; paint's restore undoes both
// changes.
void zeichneHaken(QPainter& p, const QColor& farbe) {
    p.setPen(Qt::NoPen);
    p.setBrush(farbe);
    p.drawEllipse(QRectF(2, 2, 20, 20));
    QPen weiss(Qt::white, 2.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(weiss);
    p.setBrush(Qt::NoBrush);
    p.drawPolyline(QPolygonF({QPointF(7.5, 12.5), QPointF(10.5, 15.5), QPointF(16.5, 9)}));
}

} // namespace

void SymbolMaler::paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) {
    const double seite = std::min(rect.width(), rect.height());
    QColor farbe = m_farbe;
    if (mode == QIcon::Disabled)
        farbe.setAlphaF(farbe.alphaF() * 0.4);

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->translate(rect.x() + (rect.width() - seite) / 2.0, rect.y() + (rect.height() - seite) / 2.0);
    painter->scale(seite / 24.0, seite / 24.0);
    painter->setPen(QPen(farbe, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter->setBrush(Qt::NoBrush);
    switch (m_symbol) {
    case Symbol::Karte:
        zeichneKarte(*painter);
        break;
    case Symbol::Datei:
        zeichneDatei(*painter);
        break;
    case Symbol::Warnung:
        zeichneWarnung(*painter);
        break;
    case Symbol::Film:
        zeichneFilm(*painter);
        break;
    case Symbol::Haken:
        zeichneHaken(*painter, farbe);
        break;
    case Symbol::Kreis:
        painter->drawEllipse(QRectF(3, 3, 18, 18));
        break;
    }
    painter->restore();
}

QPixmap SymbolMaler::pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) {
    QPixmap bild(size);
    // A new pixmap has undefined contents; without this the area around the symbol would not be
    // transparent.
    bild.fill(Qt::transparent);
    QPainter painter(&bild);
    paint(&painter, QRect(QPoint(0, 0), size), mode, state);
    return bild;
}
