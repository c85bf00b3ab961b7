#include "ansichten/FundRaster.h"

#include "ansichten/FundKachel.h"
#include "ansichten/FundModell.h"

#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyleOptionViewItem>

#include <algorithm>
#include <cmath>

FundRaster::FundRaster(FundModell* modell, bool waehlbar, QWidget* parent)
    : QAbstractScrollArea(parent), m_modell(modell), m_kachel(new FundKachel(this)) {
    m_kachel->setzeWaehlbar(waehlbar);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    viewport()->setBackgroundRole(QPalette::Window);
    viewport()->setAutoFillBackground(true);

    connect(modell, &QAbstractItemModel::rowsInserted, this, &FundRaster::ordneAn);
    connect(modell, &QAbstractItemModel::rowsRemoved, this, &FundRaster::ordneAn);
    connect(modell, &QAbstractItemModel::modelReset, this, &FundRaster::ordneAn);
    connect(modell, &QAbstractItemModel::dataChanged, this, &FundRaster::zeileGeaendert);
    ordneAn();
}

int FundRaster::spaltenzahl(int breite) { return std::max(1, (breite + luecke) / (mindestBreite + luecke)); }

double FundRaster::spaltenBreite() const {
    const int n = spalten();
    return std::max(1.0, (viewport()->width() - luecke * (n - 1)) / static_cast<double>(n));
}

int FundRaster::kachelHoehe() const { return FundKachel::hoehe(static_cast<int>(spaltenBreite())); }

QRect FundRaster::kachelRechteck(int zeile) const {
    const int n = spalten();
    const double breite = spaltenBreite();
    const int reihe = zeile / n;
    const int spalte = zeile % n;
    const int links = static_cast<int>(std::lround(spalte * (breite + luecke)));
    const int rechts = static_cast<int>(std::lround(spalte * (breite + luecke) + breite));
    const int oben = rand + reihe * (kachelHoehe() + luecke) - verticalScrollBar()->value();
    return {links, oben, rechts - links, kachelHoehe()};
}

int FundRaster::zeileBei(const QPoint& punkt) const {
    if (!m_modell)
        return -1;
    const int n = spalten();
    const int y = punkt.y() + verticalScrollBar()->value() - rand;
    if (y < 0)
        return -1;
    const int reihe = y / (kachelHoehe() + luecke);
    const int spalte = std::min(n - 1, static_cast<int>(punkt.x() / (spaltenBreite() + luecke)));
    const int zeile = reihe * n + spalte;
    if (zeile >= m_modell->rowCount() || !kachelRechteck(zeile).contains(punkt))
        return -1;
    return zeile;
}

void FundRaster::ordneAn() {
    const int anzahl = m_modell ? m_modell->rowCount() : 0;
    const int reihen = (anzahl + spalten() - 1) / spalten();
    const int inhalt = reihen == 0 ? 0 : 2 * rand + reihen * kachelHoehe() + (reihen - 1) * luecke;
    QScrollBar* leiste = verticalScrollBar();
    leiste->setRange(0, std::max(0, inhalt - viewport()->height()));
    leiste->setPageStep(viewport()->height());
    leiste->setSingleStep(std::max(20, kachelHoehe() / 4));
    viewport()->update();
}

void FundRaster::zeileGeaendert(const QModelIndex& oben, const QModelIndex& unten) {
    for (int zeile = oben.row(); zeile <= unten.row(); ++zeile) {
        const QRect rechteck = kachelRechteck(zeile);
        if (rechteck.intersects(viewport()->rect()))
            viewport()->update(rechteck);
    }
}

void FundRaster::paintEvent(QPaintEvent* event) {
    if (!m_modell || m_modell->rowCount() == 0)
        return;
    QPainter painter(viewport());
    QStyleOptionViewItem option;
    option.initFrom(viewport());
    const int n = spalten();
    const int schritt = kachelHoehe() + luecke;
    const int ersteReihe = std::max(0, (event->rect().top() + verticalScrollBar()->value() - rand) / schritt);
    for (int zeile = ersteReihe * n; zeile < m_modell->rowCount(); ++zeile) {
        option.rect = kachelRechteck(zeile);
        if (option.rect.top() > event->rect().bottom())
            break;
        if (option.rect.intersects(event->rect()))
            m_kachel->paint(&painter, option, m_modell->index(zeile));
    }
}

void FundRaster::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    ordneAn();
}

void FundRaster::scrollContentsBy(int, int) { viewport()->update(); }

void FundRaster::mousePressEvent(QMouseEvent* event) {
    m_gedrueckt = event->button() == Qt::LeftButton ? zeileBei(event->position().toPoint()) : -1;
}

void FundRaster::mouseReleaseEvent(QMouseEvent* event) {
    const int zeile = event->button() == Qt::LeftButton ? zeileBei(event->position().toPoint()) : -1;
    const bool gleicheKachel = zeile >= 0 && zeile == m_gedrueckt;
    m_gedrueckt = -1;
    if (!gleicheKachel || !m_kachel->waehlbar() || !m_modell)
        return;
    if (Fund* fund = m_modell->fund(zeile))
        fund->setzeAusgewaehlt(!fund->ausgewaehlt());
}
