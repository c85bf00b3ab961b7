// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ansichten/Aussehen.h"

#include <QColor>
#include <QIconEngine>

// Draws Kadrello's own symbols as vectors at any size, in one colour.
class SymbolMaler : public QIconEngine {
public:
    SymbolMaler(Aussehen::Symbol symbol, QColor farbe) : m_symbol(symbol), m_farbe(farbe) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override;
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override;
    QIconEngine* clone() const override { return new SymbolMaler(m_symbol, m_farbe); }
    QString key() const override { return QStringLiteral("kadrello-symbol"); }

private:
    Aussehen::Symbol m_symbol;
    QColor m_farbe;
};
