// SPDX-License-Identifier: GPL-3.0-or-later
#include "ansichten/FundRaster.h"

#include "ansichten/FundKachel.h"
#include "ansichten/FundRasterZugang.h"

#include <QAccessible>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyleOptionViewItem>

#include <algorithm>
#include <cmath>

// Lays out equal tiles by arithmetic from the row number, so no geometry is stored per tile.
// kachelRechteck turns a row into viewport coordinates and zeileBei goes the other way; both
// follow the column count, which depends on the viewport's width. A change of the row count or the
// viewport must run updateGeometries, which sets the range of the scroll bar that verticalOffset
// reads. Clicks and Space end in kippe, which writes to the model, and the model's dataChanged is
// compared with remembered check states to tell screen readers of flips.
FundRaster::FundRaster(QAbstractItemModel* modell, bool waehlbar, QWidget* parent)
    : QAbstractItemView(parent), m_kachel(new FundKachel(this)) {
    FundRasterZugang::melde();
    m_kachel->setzeWaehlbar(waehlbar);
    setItemDelegate(m_kachel);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollMode(ScrollPerPixel);
    // Choosing finds works through the model's check state; the view itself only has a current
    // tile.
    setSelectionMode(NoSelection);
    setEditTriggers(NoEditTriggers);
    // Tab leaves the grid for the next widget; the arrow keys move between tiles.
    setTabKeyNavigation(false);
    setDragEnabled(false);
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(QStringLiteral("Gefundene Clips"));
    viewport()->setBackgroundRole(QPalette::Window);
    viewport()->setAutoFillBackground(true);
    setModel(modell);
}

void FundRaster::setModel(QAbstractItemModel* modell) {
    if (model())
        disconnect(model(), nullptr, this, nullptr);
    // The base class connects its own slots here, before ours below, so on each signal it has
    // caught up first.
    QAbstractItemView::setModel(modell);
    if (!modell)
        return;
    // The base class lays out lazily after inserts but not after removals; both change the height.
    for (const auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
        connect(modell, signal, this, [this] {
            updateGeometries();
            viewport()->update();
            merkeHaken();
        });
    connect(modell, &QAbstractItemModel::modelReset, this, [this] {
        updateGeometries();
        merkeHaken();
    });
    connect(modell, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex& von, const QModelIndex& bis, const QList<int>& rollen) {
                // An empty role list means that anything may have changed, and FundModell
                // announces its rows that way. meldeHaken then drops the rows whose check state is
                // the same.
                if (rollen.isEmpty() || rollen.contains(Qt::CheckStateRole))
                    for (int zeile = von.row(); zeile <= bis.row(); ++zeile)
                        meldeHaken(zeile);
            });
    updateGeometries();
    merkeHaken();
}

bool FundRaster::haken(int zeile) const {
    return model()->index(zeile, 0, rootIndex()).data(Qt::CheckStateRole).toInt() == Qt::Checked;
}

// Takes the states over without telling anyone. Insertions and removals shift the rows, so a
// comparison by row with the old list would report flips that never happened.
void FundRaster::merkeHaken() {
    const int n = anzahl();
    m_haken.resize(n);
    for (int zeile = 0; zeile < n; ++zeile)
        m_haken[zeile] = haken(zeile);
}

void FundRaster::meldeHaken(int zeile) {
    if (zeile < 0 || zeile >= m_haken.size() || m_haken[zeile] == haken(zeile))
        return;
    // Updated even while no screen reader is active, so that one started later hears only of real
    // changes.
    m_haken[zeile] = !m_haken[zeile];
    if (!QAccessible::isActive())
        return;
    QAccessible::State zustand;
    // The event names the state that changed, not its new value, so this is true for unchecking
    // too.
    zustand.checked = true;
    QAccessibleStateChangeEvent ereignis(this, zustand);
    ereignis.setChild(zeile);
    QAccessible::updateAccessibility(&ereignis);
}

bool FundRaster::waehlbar() const {
    return m_kachel->waehlbar();
}

int FundRaster::spaltenzahl(int breite) {
    return std::max(1, (breite + luecke) / (mindestBreite + luecke));
}

int FundRaster::anzahl() const {
    return model() ? model()->rowCount(rootIndex()) : 0;
}

// The width left after the gaps, shared evenly and kept fractional: 801 points in 4 columns give
// (801 - 36) / 4 = 191.25. At least 1, even if the viewport has no room.
double FundRaster::spaltenBreite() const {
    const int n = spalten();
    return std::max(1.0, (viewport()->width() - luecke * (n - 1)) / static_cast<double>(n));
}

int FundRaster::kachelHoehe() const {
    return FundKachel::hoehe(static_cast<int>(spaltenBreite()));
}

int FundRaster::verticalOffset() const {
    return verticalScrollBar()->value();
}

// Rounds both edges instead of the width, so rounding errors don't add up across a row. With tiles
// of 191.25, column 1 runs from 203 to 395 and column 3 from 610 to 801, exactly the viewport's
// edge.
QRect FundRaster::kachelRechteck(int zeile) const {
    const int n = spalten();
    const double breite = spaltenBreite();
    const int reihe = zeile / n;
    const int spalte = zeile % n;
    const int links = static_cast<int>(std::lround(spalte * (breite + luecke)));
    const int rechts = static_cast<int>(std::lround(spalte * (breite + luecke) + breite));
    const int oben = rand + reihe * (kachelHoehe() + luecke) - verticalOffset();
    return {links, oben, rechts - links, kachelHoehe()};
}

int FundRaster::zeileBei(const QPoint& punkt) const {
    const int n = spalten();
    const int y = punkt.y() + verticalOffset() - rand;
    // Checked before dividing, since integer division rounds towards zero and would put a point
    // just above the grid in the first row.
    if (y < 0 || punkt.x() < 0)
        return -1;
    const int reihe = y / (kachelHoehe() + luecke);
    const int spalte = std::min(n - 1, static_cast<int>(punkt.x() / (spaltenBreite() + luecke)));
    const int zeile = reihe * n + spalte;
    // The divisions count the gap after a tile as part of it, and the last line may be short; both
    // cases end here. With tiles of 191.25, x = 200 gives column 0, but that tile ends before 191.
    if (zeile >= anzahl() || !kachelRechteck(zeile).contains(punkt))
        return -1;
    return zeile;
}

QRect FundRaster::visualRect(const QModelIndex& index) const {
    if (!index.isValid() || index.parent() != rootIndex())
        return {};
    return kachelRechteck(index.row());
}

QModelIndex FundRaster::indexAt(const QPoint& punkt) const {
    const int zeile = zeileBei(punkt);
    return zeile < 0 ? QModelIndex() : model()->index(zeile, 0, rootIndex());
}

// Tile positions are relative to the viewport, so each case adds a distance to the current scroll
// value. The scroll bar itself keeps the result within its range.
void FundRaster::scrollTo(const QModelIndex& index, ScrollHint hinweis) {
    const QRect kachel = visualRect(index);
    if (kachel.isEmpty())
        return;
    // The gap of 4 points above the first and below the last row comes along into view.
    const QRect mitRand = kachel.adjusted(0, -rand, 0, rand);
    QScrollBar* leiste = verticalScrollBar();
    const int hoehe = viewport()->height();
    switch (hinweis) {
    case PositionAtTop:
        leiste->setValue(leiste->value() + mitRand.top());
        break;
    case PositionAtBottom:
        // QRect's bottom is the last line inside the rectangle, hence the + 1.
        leiste->setValue(leiste->value() + mitRand.bottom() + 1 - hoehe);
        break;
    case PositionAtCenter:
        leiste->setValue(leiste->value() + kachel.center().y() - hoehe / 2);
        break;
    // Scrolls as little as needed. A tile taller than the viewport is aligned at its top: with top
    // 50, bottom 249 and height 150, the smaller of 50 and 100 is taken.
    case EnsureVisible:
        if (mitRand.top() < 0)
            leiste->setValue(leiste->value() + mitRand.top());
        else if (mitRand.bottom() >= hoehe)
            leiste->setValue(leiste->value() + std::min(mitRand.top(), mitRand.bottom() + 1 - hoehe));
        break;
    }
}

QModelIndex FundRaster::moveCursor(CursorAction aktion, Qt::KeyboardModifiers) {
    const int n = anzahl();
    if (n == 0)
        return {};
    const QModelIndex jetzt = currentIndex();
    if (!jetzt.isValid())
        return model()->index(0, 0, rootIndex());
    const int zeile = jetzt.row();
    const int spalten = this->spalten();
    // Counts the rows that fit, but at least one, so paging still moves in a very low viewport.
    const int proSeite = spalten * std::max(1, viewport()->height() / (kachelHoehe() + luecke));
    int ziel = zeile;
    switch (aktion) {
    case MoveLeft:
    case MovePrevious:
        // Left and Right run on across the ends of lines, because they just step through the row
        // numbers.
        ziel = zeile - 1;
        break;
    case MoveRight:
    case MoveNext:
        ziel = zeile + 1;
        break;
    case MoveUp:
        ziel = zeile - spalten;
        break;
    // With 10 tiles in 4 columns, Down from row 7 aims at 11 and lands on 9, while row 8 is
    // already in the last line and stays.
    case MoveDown:
        // From a row above the last, Down reaches the last row even where it is shorter.
        ziel = zeile / spalten < (n - 1) / spalten ? std::min(n - 1, zeile + spalten) : zeile;
        break;
    case MovePageUp:
        ziel = zeile - proSeite;
        break;
    case MovePageDown:
        ziel = zeile + proSeite;
        break;
    case MoveHome:
        ziel = 0;
        break;
    case MoveEnd:
        ziel = n - 1;
        break;
    }
    // Paging stops at the first or last tile, where the other moves stay put if their target
    // doesn't exist.
    if (aktion == MovePageUp || aktion == MovePageDown)
        ziel = std::clamp(ziel, 0, n - 1);
    if (ziel < 0 || ziel >= n)
        return jetzt;
    return model()->index(ziel, 0, rootIndex());
}

void FundRaster::updateGeometries() {
    const int n = anzahl();
    // Rounds up, so a last line that is not full counts: 10 tiles in 4 columns give 13 / 4 = 3.
    const int reihen = (n + spalten() - 1) / spalten();
    const int inhalt = reihen == 0 ? 0 : 2 * rand + reihen * kachelHoehe() + (reihen - 1) * luecke;
    QScrollBar* leiste = verticalScrollBar();
    leiste->setRange(0, std::max(0, inhalt - viewport()->height()));
    leiste->setPageStep(viewport()->height());
    leiste->setSingleStep(std::max(20, kachelHoehe() / 4));
    QAbstractItemView::updateGeometries();
}

void FundRaster::paintEvent(QPaintEvent* event) {
    const int n = anzahl();
    if (n == 0)
        return;
    QPainter painter(viewport());
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    const QModelIndex aktuell = currentIndex();
    const bool zeigeFokus = hasFocus() && aktuell.isValid();
    const int spalten = this->spalten();
    const int schritt = kachelHoehe() + luecke;
    const int ersteReihe = std::max(0, (event->rect().top() + verticalOffset() - rand) / schritt);
    const int sichtbarAb = std::max(0, (verticalOffset() - rand) / schritt) * spalten;
    const int sichtbarBis = std::min(n, ((viewport()->height() + verticalOffset() - rand) / schritt + 1) * spalten);
    meldeSichtbare(sichtbarAb, sichtbarBis - 1);
    for (int zeile = ersteReihe * spalten; zeile < n; ++zeile) {
        option.rect = kachelRechteck(zeile);
        if (option.rect.top() > event->rect().bottom())
            break;
        if (!option.rect.intersects(event->rect()))
            continue;
        const QModelIndex index = model()->index(zeile, 0, rootIndex());
        option.state.setFlag(QStyle::State_HasFocus, zeigeFokus && index == aktuell);
        m_kachel->paint(&painter, option, index);
    }
}

void FundRaster::meldeSichtbare(int von, int bis) {
    if (m_sichtbar == std::pair(von, bis))
        return;
    m_sichtbar = {von, bis};
    // Not from inside the paint event: whoever listens may change what is shown.
    QMetaObject::invokeMethod(
        this, [this, von, bis] { emit sichtbarGeaendert(von, bis); }, Qt::QueuedConnection);
}

// Also runs when the vertical scroll bar appears or goes, as that changes the viewport's width and
// perhaps the column count.
void FundRaster::resizeEvent(QResizeEvent* event) {
    QAbstractItemView::resizeEvent(event);
    updateGeometries();
}

// The one way by which clicks, Space and screen readers flip a tile, so the check for `waehlbar`
// sits here. A check state changed elsewhere does not emit gekippt.
void FundRaster::kippe(const QModelIndex& index) {
    if (!waehlbar() || !index.isValid())
        return;
    const bool an = index.data(Qt::CheckStateRole).toInt() == Qt::Checked;
    model()->setData(index, static_cast<int>(an ? Qt::Unchecked : Qt::Checked), Qt::CheckStateRole);
    emit gekippt(index);
}

namespace {

// Enter on the number pad carries the keypad modifier, which is masked out; with Shift, Ctrl or
// another modifier the key doesn't count.
bool istEingabe(const QKeyEvent& taste) {
    return (taste.key() == Qt::Key_Return || taste.key() == Qt::Key_Enter) &&
           (taste.modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

} // namespace

bool FundRaster::event(QEvent* event) {
    // Return on a tile plays it; the window's Return (its default button) must not take it first.
    if (event->type() == QEvent::ShortcutOverride && istEingabe(*static_cast<QKeyEvent*>(event)) &&
        currentIndex().isValid()) {
        // Accepting the override makes Qt deliver the key as an ordinary press, which
        // keyPressEvent handles. Without a current tile the window keeps its Return.
        event->accept();
        return true;
    }
    return QAbstractItemView::event(event);
}

void FundRaster::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Space && event->modifiers() == Qt::NoModifier) {
        kippe(currentIndex());
        event->accept();
        return;
    }
    if (istEingabe(*event)) {
        if (currentIndex().isValid())
            emit vorschau(currentIndex());
        else
            event->ignore();
        return;
    }
    QAbstractItemView::keyPressEvent(event);
}

void FundRaster::currentChanged(const QModelIndex& aktuell, const QModelIndex& vorher) {
    QAbstractItemView::currentChanged(aktuell, vorher);
    // Without the focus nothing is said here; focusInEvent reports the tile once the focus
    // arrives.
    if (hasFocus())
        meldeFokus(aktuell);
}

void FundRaster::focusInEvent(QFocusEvent* event) {
    QAbstractItemView::focusInEvent(event);
    // After Qt's own focus event for the grid, which follows this handler: the tile is where the focus is.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Asked again, because the focus may have moved on before this queued call runs.
            if (hasFocus())
                meldeFokus(currentIndex());
        },
        Qt::QueuedConnection);
}

void FundRaster::meldeFokus(const QModelIndex& index) {
    if (!QAccessible::isActive() || !index.isValid())
        return;
    QAccessibleEvent ereignis(this, QAccessible::Focus);
    ereignis.setChild(index.row());
    QAccessible::updateAccessibility(&ereignis);
}

// The base class handler is not called, so the current tile and the focus are set by hand. A press
// in a gap leaves the current tile as it is.
void FundRaster::mousePressEvent(QMouseEvent* event) {
    m_gedrueckt = event->button() == Qt::LeftButton ? zeileBei(event->position().toPoint()) : -1;
    if (m_gedrueckt >= 0)
        setCurrentIndex(model()->index(m_gedrueckt, 0, rootIndex()));
    setFocus(Qt::MouseFocusReason);
}

void FundRaster::mouseDoubleClickEvent(QMouseEvent* event) {
    const int zeile = event->button() == Qt::LeftButton ? zeileBei(event->position().toPoint()) : -1;
    // Qt sends press, release, double click, release. Clearing this keeps the second release from
    // flipping the tile again.
    m_gedrueckt = -1;
    if (zeile < 0)
        return;
    const QModelIndex index = model()->index(zeile, 0, rootIndex());
    // The first click of the two flipped the tile; playing it should leave its choice as it was.
    if (zeile == m_zuletztGekippt)
        kippe(index);
    m_zuletztGekippt = -1;
    emit vorschau(index);
}

void FundRaster::mouseReleaseEvent(QMouseEvent* event) {
    const int zeile = event->button() == Qt::LeftButton ? zeileBei(event->position().toPoint()) : -1;
    // Flips only if press and release hit the same tile, so dragging away cancels the click.
    const bool gleicheKachel = zeile >= 0 && zeile == m_gedrueckt;
    m_gedrueckt = -1;
    m_zuletztGekippt = -1;
    if (gleicheKachel && waehlbar()) {
        kippe(model()->index(zeile, 0, rootIndex()));
        m_zuletztGekippt = zeile;
    }
}
