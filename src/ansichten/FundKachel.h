// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QAbstractItemDelegate>
#include <QPalette>
#include <QPixmap>
#include <QString>

#include <optional>
#include <utility>

// Paints one find as a tile: the 16:9 picture (thumbnail or placeholder), the selection mark when
// finds can be chosen, the title and the line "duration · size", and a ring around all of it, in the room
// left free around the tile, when the tile has the keyboard focus. Reads nothing but the index's roles
// (FundModell::Rolle), so it paints through any proxy. Decoded thumbnails are kept in QPixmapCache, keyed by the
// picture key, so only tiles in view cost memory.
class FundKachel : public QAbstractItemDelegate {
    Q_OBJECT

public:
    // Room around the tile's content on every side, where the focus ring goes.
    static constexpr int ringRaum = 4;

    explicit FundKachel(QObject* parent = nullptr);

    void setzeWaehlbar(bool waehlbar) { m_waehlbar = waehlbar; }
    bool waehlbar() const { return m_waehlbar; }

    // The tile's height for a tile `breite` wide (room for the ring included), with the fonts of the view.
    static int hoehe(int breite);
    // The 16:9 picture's height for a picture `breite` wide.
    static int bildHoehe(int breite);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    // The colours a tile takes from the palette.
    struct Farben {
        QColor info;
        QColor platzhalterGrund;
        QColor platzhalterText;
        QColor fokus;
        QColor akzent;
    };
    const Farben& farbenFuer(const QPalette& palette) const;

    void maleBild(QPainter& painter, const QRect& flaeche, const QModelIndex& index, const Farben& farben) const;
    void malePlatzhalter(QPainter& painter, const QRect& flaeche, const QModelIndex& index, const Farben& farben) const;
    void maleAuswahl(QPainter& painter, const QRect& flaeche, bool ausgewaehlt, const Farben& farben) const;

    bool m_waehlbar = false;
    mutable std::optional<Farben> m_farben;
    mutable std::pair<qint64, QPalette::ColorGroup> m_farbenFuer; // the palette they are for
};
