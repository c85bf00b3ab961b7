#pragma once

#include <QAbstractItemDelegate>
#include <QPixmap>
#include <QString>

class Fund;

// Paints one find as a tile: the 16:9 picture (thumbnail or placeholder), the selection mark when
// finds can be chosen, the title and the line "duration · size". Decoded thumbnails are kept in
// QPixmapCache, keyed by the model's picture key, so only tiles in view cost memory.
class FundKachel : public QAbstractItemDelegate {
    Q_OBJECT

public:
    explicit FundKachel(QObject* parent = nullptr);

    void setzeWaehlbar(bool waehlbar) { m_waehlbar = waehlbar; }
    bool waehlbar() const { return m_waehlbar; }

    // The tile's height for a tile `breite` wide, with the fonts of the view.
    static int hoehe(int breite);
    static int bildHoehe(int breite);

    // "15.12.2026, 03:40" when the clip has a date, else "MP4-Clip", "AVCHD-Clip", "-Clip".
    static QString titel(const Fund& fund);
    // "0:05 · 12,3 MB", or the size alone.
    static QString info(const Fund& fund);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    void maleBild(QPainter& painter, const QRect& flaeche, const Fund& fund, quint64 schluessel,
                  const QPalette& palette) const;
    void malePlatzhalter(QPainter& painter, const QRect& flaeche, const Fund& fund, const QPalette& palette) const;
    void maleAuswahl(QPainter& painter, const QRect& flaeche, bool ausgewaehlt, const QPalette& palette) const;

    bool m_waehlbar = false;
};
