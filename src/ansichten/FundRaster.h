#pragma once

#include <QAbstractScrollArea>
#include <QPointer>

class FundKachel;
class FundModell;
class QModelIndex;

// The scrolling grid of finds: as many columns of at least 190 points as fit, 12 points apart, sharing
// the width. Paints only the tiles in view; a click on a tile flips its find's selection when `waehlbar`.
class FundRaster : public QAbstractScrollArea {
    Q_OBJECT

public:
    static constexpr int mindestBreite = 190;
    static constexpr int luecke = 12;
    static constexpr int rand = 4;

    FundRaster(FundModell* modell, bool waehlbar, QWidget* parent = nullptr);

    // Columns that fit in `breite`; at least one.
    static int spaltenzahl(int breite);

    int spalten() const { return spaltenzahl(viewport()->width()); }
    // Where the tile of `zeile` lies in viewport coordinates (it may lie outside the viewport).
    QRect kachelRechteck(int zeile) const;
    // The row of the find under `punkt` (viewport coordinates), or -1.
    int zeileBei(const QPoint& punkt) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    double spaltenBreite() const;
    int kachelHoehe() const;
    void ordneAn();
    void zeileGeaendert(const QModelIndex& oben, const QModelIndex& unten);

    QPointer<FundModell> m_modell;
    FundKachel* m_kachel;
    int m_gedrueckt = -1;
};
