// SPDX-License-Identifier: GPL-3.0-or-later
#include "ansichten/FundKachel.h"

#include "ansichten/Aussehen.h"
#include "ansichten/FundModell.h"

#include <QBuffer>
#include <QFontMetrics>
#include <QImageReader>
#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>

#include <algorithm>
#include <cmath>

using Aussehen::Schrift;

namespace {

// Paints one find as a tile: picture or placeholder, selection mark, focus ring, then a title and
// an info line. All content comes from the model's roles by index; the delegate itself keeps only
// the colours of the last palette. Finished thumbnails live in the application-wide QPixmapCache,
// so scrolling decodes a picture only when it isn't there. The height calculation and the painting
// share the same spacing and fonts and have to be changed together.
constexpr int abstand = 4;
constexpr double radius = 6.0;

int aufgerundet(int zaehler, int nenner) {
    return (zaehler + nenner - 1) / nenner;
}

// Decodes the thumbnail at the smallest size the JPEG decoder gives for free (1/2, 1/4, 1/8) that still
// covers `groesse`, then scales the middle into the tile (aspect fill) with rounded corners, once: a cached
// tile is painted without any clip path. Measured: a fraction of the time Qt's own scaled decode takes.
QPixmap fuellendesBild(const QByteArray& daten, const QSize& groesse, double eckenRadius) {
    QBuffer puffer;
    puffer.setData(daten);
    QImageReader leser(&puffer);
    const QSize quelle = leser.size();
    if (!quelle.isValid() || groesse.isEmpty())
        return {};
    int teiler = 8;
    while (teiler > 1 && (aufgerundet(quelle.width(), teiler) < groesse.width() ||
                          aufgerundet(quelle.height(), teiler) < groesse.height()))
        teiler /= 2;
    leser.setScaledSize(QSize(aufgerundet(quelle.width(), teiler), aufgerundet(quelle.height(), teiler)));
    const QImage bild = leser.read();
    if (bild.isNull())
        return {};

    const double mass = std::max(double(groesse.width()) / bild.width(), double(groesse.height()) / bild.height());
    const QSizeF ausschnitt(groesse.width() / mass, groesse.height() / mass);
    const QRectF quellRechteck(
        QPointF((bild.width() - ausschnitt.width()) / 2, (bild.height() - ausschnitt.height()) / 2), ausschnitt);
    const QRectF ziel(QPointF(0, 0), QSizeF(groesse));
    QImage gerundet(groesse, QImage::Format_ARGB32_Premultiplied);
    gerundet.fill(Qt::transparent);
    QPainter maler(&gerundet);
    maler.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    QPainterPath rund;
    rund.addRoundedRect(ziel, eckenRadius, eckenRadius);
    maler.setClipPath(rund);
    maler.drawImage(ziel, bild, quellRechteck);
    maler.end();
    return QPixmap::fromImage(std::move(gerundet));
}

} // namespace

FundKachel::FundKachel(QObject* parent) : QAbstractItemDelegate(parent) {}

const FundKachel::Farben& FundKachel::farbenFuer(const QPalette& palette) const {
    // Each colour is searched for in small steps until it reads; once per palette, not once per tile.
    const std::pair schluessel{palette.cacheKey(), palette.currentColorGroup()};
    if (!m_farben || m_farbenFuer != schluessel) {
        m_farben = Farben{Aussehen::zweitrangig(palette), Aussehen::platzhalterGrund(palette),
                          Aussehen::platzhalterText(palette), Aussehen::fokusFarbe(palette), Aussehen::akzent(palette)};
        m_farbenFuer = schluessel;
    }
    return *m_farben;
}

int FundKachel::bildHoehe(int breite) {
    return static_cast<int>(std::lround(breite * 9.0 / 16.0));
}

// Adds up what paint lays out from top to bottom: ring room, picture, gap, title, gap, info line,
// ring room. The picture's height follows from the width without the ring room on both sides. A
// line added in paint but not here would run into the tile below.
int FundKachel::hoehe(int breite) {
    return 2 * ringRaum + bildHoehe(breite - 2 * ringRaum) + abstand +
           QFontMetrics(Aussehen::schrift(Schrift::Hinweis)).height() + abstand +
           QFontMetrics(Aussehen::schrift(Schrift::Beschriftung)).height();
}

QSize FundKachel::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
    return {option.rect.width(), hoehe(option.rect.width())};
}

void FundKachel::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    if (!index.isValid())
        return;
    // The ring goes into the room around the tile, on the window's colour: over a thumbnail no colour would
    // stand out from every picture.
    const QRect kachel = option.rect.adjusted(ringRaum, ringRaum, -ringRaum, -ringRaum);
    const QRect bild(kachel.topLeft(), QSize(kachel.width(), bildHoehe(kachel.width())));

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const Farben& farben = farbenFuer(option.palette);
    maleBild(*painter, bild, index, farben);
    if (m_waehlbar)
        maleAuswahl(*painter, bild, index.data(Qt::CheckStateRole).toInt() == Qt::Checked, farben);
    // A pen 2 wide straddles its path, so the path lies 1 inside the item's edge and nothing is
    // cut off. The path is ringRaum - 1 away from the tile, and the radius grows by the same
    // amount to keep the corners parallel.
    if (option.state & QStyle::State_HasFocus) {
        painter->setPen(QPen(farben.fokus, 2));
        painter->setBrush(Qt::NoBrush);
        painter->drawRoundedRect(QRectF(option.rect).adjusted(1, 1, -1, -1), radius + ringRaum - 1,
                                 radius + ringRaum - 1);
    }

    const QFont titelSchrift = Aussehen::schrift(Schrift::Hinweis);
    const QFont infoSchrift = Aussehen::schrift(Schrift::Beschriftung);
    const int titelHoehe = QFontMetrics(titelSchrift).height();
    // QRect::bottom() is the last row inside the rectangle, so the next free row is one further
    // down; the gap comes on top of that.
    QRect zeile(kachel.left(), bild.bottom() + 1 + abstand, kachel.width(), titelHoehe);
    painter->setFont(titelSchrift);
    painter->setPen(option.palette.color(QPalette::WindowText));
    painter->drawText(
        zeile, Qt::AlignLeft | Qt::AlignVCenter,
        QFontMetrics(titelSchrift).elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, zeile.width()));

    zeile = QRect(kachel.left(), zeile.bottom() + 1 + abstand, kachel.width(), QFontMetrics(infoSchrift).height());
    painter->setFont(infoSchrift);
    painter->setPen(farben.info);
    painter->drawText(zeile, Qt::AlignLeft | Qt::AlignVCenter,
                      QFontMetrics(infoSchrift)
                          .elidedText(index.data(FundModell::InfoRolle).toString(), Qt::ElideRight, zeile.width()));
    painter->restore();
}

void FundKachel::maleBild(QPainter& painter, const QRect& flaeche, const QModelIndex& index,
                          const Farben& farben) const {
    // A key of 0 stands for a find without a picture and leads straight to the placeholder.
    const quint64 schluessel = index.data(FundModell::BildSchluesselRolle).toULongLong();
    if (schluessel != 0) {
        const qreal dpr = painter.device()->devicePixelRatioF();
        // Works in device pixels so the picture stays sharp on scaled screens. At a ratio of 2, an
        // area of 200x113 is rendered as 400x226 with a corner radius of 12, and
        // setDevicePixelRatio makes it draw at 200x113 again.
        const QSize pixel = (QSizeF(flaeche.size()) * dpr).toSize();
        // The pixel size is part of the key, so a resized grid renders the picture anew instead of
        // stretching an old one.
        const QString schluesselText =
            QStringLiteral("kachel-%1-%2x%3").arg(schluessel).arg(pixel.width()).arg(pixel.height());
        QPixmap pixmap;
        if (!QPixmapCache::find(schluesselText, &pixmap)) {
            // Decoded only on a miss: the bytes are shared, not copied, on their way here.
            pixmap = fuellendesBild(index.data(FundModell::BildDatenRolle).toByteArray(), pixel, radius * dpr);
            pixmap.setDevicePixelRatio(dpr);
            QPixmapCache::insert(schluesselText, pixmap);
        }
        // Bytes that can't be decoded give a null pixmap, which falls through to the placeholder.
        if (!pixmap.isNull()) {
            painter.drawPixmap(flaeche.topLeft(), pixmap);
            return;
        }
    }

    malePlatzhalter(painter, flaeche, index, farben);
}

void FundKachel::malePlatzhalter(QPainter& painter, const QRect& flaeche, const QModelIndex& index,
                                 const Farben& farben) const {
    painter.setPen(Qt::NoPen);
    painter.setBrush(farben.platzhalterGrund);
    painter.drawRoundedRect(QRectF(flaeche), radius, radius);

    // A symbol and at most one line below it, centred as one block.
    const QVariant lesbar = index.data(FundModell::LesbarRolle);
    const bool unlesbar = lesbar.isValid() && !lesbar.toBool();
    QString text;
    // AVCHD comes first, so its text wins even for an unreadable clip, while the symbol below
    // still becomes the warning. A failed repair is mentioned only when the clip is unreadable
    // too.
    if (index.data(FundModell::AvchdRolle).toBool())
        text = QStringLiteral("AVCHD, ohne Vorschau");
    else if (unlesbar && index.data(FundModell::NichtReparierbarRolle).toBool())
        text = QStringLiteral("Nicht reparierbar");
    else if (unlesbar)
        text = QStringLiteral("Nicht abspielbar");
    const QColor farbe = farben.platzhalterText;
    const QFont symbolSchrift = Aussehen::schrift(Schrift::Titel);
    const QFont textSchrift = Aussehen::schrift(Schrift::Beschriftung);
    const int symbolGroesse = QFontMetrics(symbolSchrift).height();
    // Includes the gap above the text, so a symbol alone is centred exactly. In an area 180 high
    // with a symbol of 30 and text of 14, the block is 48 high and starts at 66.
    const int textHoehe = text.isEmpty() ? 0 : abstand + QFontMetrics(textSchrift).height();
    const int oben = flaeche.top() + (flaeche.height() - symbolGroesse - textHoehe) / 2;
    const QRect symbol(flaeche.center().x() - symbolGroesse / 2, oben, symbolGroesse, symbolGroesse);
    Aussehen::eigenesIcon(unlesbar ? Aussehen::Symbol::Warnung : Aussehen::Symbol::Film, farbe).paint(&painter, symbol);
    if (!text.isEmpty()) {
        painter.setFont(textSchrift);
        painter.setPen(farbe);
        painter.drawText(QRect(flaeche.left(), symbol.bottom() + 1 + abstand, flaeche.width(), textHoehe - abstand),
                         Qt::AlignHCenter | Qt::AlignTop, text);
    }
}

void FundKachel::maleAuswahl(QPainter& painter, const QRect& flaeche, bool ausgewaehlt, const Farben& farben) const {
    const int groesse = QFontMetrics(Aussehen::schrift(Schrift::Titel2)).height();
    const QRectF marke(flaeche.left() + 6, flaeche.top() + 6, groesse, groesse);
    // A soft shadow in three rings stands in for a blur of radius 2.
    painter.save();
    painter.setPen(Qt::NoPen);
    // The visible circle fills the middle three quarters of the mark: at a size of 24 it is inset
    // by 3 and measures 18.
    const QRectF kreis = marke.adjusted(groesse * 0.125, groesse * 0.125, -groesse * 0.125, -groesse * 0.125);
    // The discs overlap, reaching 2.1, 1.4 and 0.7 beyond the circle. Their faint blacks add up
    // towards the middle, so the shadow fades outwards.
    for (int ring = 3; ring >= 1; --ring) {
        painter.setBrush(QColor(0, 0, 0, 28));
        painter.drawEllipse(kreis.adjusted(-ring * 0.7, -ring * 0.7, ring * 0.7, ring * 0.7));
    }
    // Whatever the picture below, the white of the mark lies on a ground of its own: dark under the open
    // circle, the accent colour (white on it reads 4.5:1) under the tick, with a white edge.
    if (ausgewaehlt) {
        // Inset by only 3 percent instead of 12.5, so this disc reaches beyond the circle and
        // backs the whole tick icon drawn over it.
        painter.setBrush(Qt::white);
        painter.drawEllipse(marke.adjusted(groesse * 0.03, groesse * 0.03, -groesse * 0.03, -groesse * 0.03));
    } else {
        painter.setBrush(QColor(0, 0, 0, 150));
        painter.drawEllipse(kreis);
    }
    painter.restore();
    if (ausgewaehlt)
        Aussehen::eigenesIcon(Aussehen::Symbol::Haken, farben.akzent).paint(&painter, marke.toAlignedRect());
    else
        Aussehen::eigenesIcon(Aussehen::Symbol::Kreis, Qt::white).paint(&painter, marke.toAlignedRect());
}
