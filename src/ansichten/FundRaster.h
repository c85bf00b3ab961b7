// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QAbstractItemView>

#include <utility>

class FundKachel;

// The scrolling grid of finds: as many columns of at least 190 points as fit, 12 points apart, sharing
// the width, 4 points above the first row and below the last. Paints only the tiles in view. A view of
// any model with FundModell's roles; when `waehlbar`, a click on a tile or Space on the current one flips
// its check state. Arrows and Page Up/Down move the current tile; Return (or Enter) and a double click ask
// for the tile's clip to be played, and leave its check state as it was. Screen readers hear the current
// tile as the focus and every flip as a change of its checked state.
class FundRaster : public QAbstractItemView {
    Q_OBJECT

public:
    static constexpr int mindestBreite = 190;
    static constexpr int luecke = 12;
    static constexpr int rand = 4;

    FundRaster(QAbstractItemModel* modell, bool waehlbar, QWidget* parent = nullptr);

    // Columns that fit in `breite`; at least one.
    static int spaltenzahl(int breite);

    bool waehlbar() const;
    int spalten() const { return spaltenzahl(viewport()->width()); }
    // Where the tile of `zeile` lies in viewport coordinates (it may lie outside the viewport).
    QRect kachelRechteck(int zeile) const;
    // The row of the find under `punkt` (viewport coordinates), or -1.
    int zeileBei(const QPoint& punkt) const;

    QRect visualRect(const QModelIndex& index) const override;
    void scrollTo(const QModelIndex& index, ScrollHint hinweis = EnsureVisible) override;
    QModelIndex indexAt(const QPoint& punkt) const override;
    void setModel(QAbstractItemModel* modell) override;
    // Flips the check state of `index` when finds can be chosen here.
    void kippe(const QModelIndex& index);

signals:
    // Return, Enter or a double click on the tile of `index`.
    void vorschau(const QModelIndex& index);
    // The person flipped the check state of `index`.
    void gekippt(const QModelIndex& index);
    // The tiles in view became those of rows `von` to `bis` (inclusive), told after they were painted.
    void sichtbarGeaendert(int von, int bis);

protected:
    bool event(QEvent* event) override;
    void currentChanged(const QModelIndex& aktuell, const QModelIndex& vorher) override;
    void focusInEvent(QFocusEvent* event) override;
    QModelIndex moveCursor(CursorAction aktion, Qt::KeyboardModifiers tasten) override;
    int horizontalOffset() const override { return 0; }
    int verticalOffset() const override;
    bool isIndexHidden(const QModelIndex&) const override { return false; }
    void setSelection(const QRect&, QItemSelectionModel::SelectionFlags) override {}
    QRegion visualRegionForSelection(const QItemSelection&) const override { return {}; }
    void updateGeometries() override;

    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent*) override {}

private:
    double spaltenBreite() const;
    int kachelHoehe() const;
    int anzahl() const;
    // Tells screen readers that the tile of `index` has the focus now.
    void meldeFokus(const QModelIndex& index);
    // Every change of a tile's check state reaches screen readers, however it came about (a click,
    // "Alle", a repair that unselects the broken original): the states as last seen, by row.
    bool haken(int zeile) const;
    void merkeHaken();
    void meldeHaken(int zeile);
    // Tells which tiles the viewport shows, when that changed.
    void meldeSichtbare(int von, int bis);

    FundKachel* m_kachel;
    int m_gedrueckt = -1;
    std::pair<int, int> m_sichtbar{0, -1};
    int m_zuletztGekippt = -1; // by the last click, so its double click can take the flip back
    QList<bool> m_haken;
};
