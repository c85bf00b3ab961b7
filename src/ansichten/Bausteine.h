// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ansichten/Aussehen.h"
#include "laufwerke/Laufwerk.h"

#include <QAbstractButton>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>

#include <optional>
#include <utility>

class QHBoxLayout;
class QVBoxLayout;

// Small widgets the screens are built from.

// A framed panel without a title, its content in a vertical stack spaced and inset by 8 points. Screen
// readers hear it as a grouping named `name` (its headline).
class Kasten : public QFrame {
    Q_OBJECT
public:
    explicit Kasten(const QString& name, QWidget* parent = nullptr);
    QVBoxLayout* stapel() const { return m_stapel; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QVBoxLayout* m_stapel;
};

// One line of text, shortened in the middle whenever it doesn't fit the width it gets.
class MittigGekuerzt : public QLabel {
    Q_OBJECT
public:
    explicit MittigGekuerzt(QWidget* parent = nullptr);
    void setzeText(const QString& text);
    const QString& ganzerText() const { return m_text; }
    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void kuerze();
    QString m_text;
};

// A push button with room around its text, as desktop dialogs have it. The screen's default button is
// filled with the accent colour; the keyboard focus is a ring around the button, in the room left for it,
// so the two never look alike.
class Knopf : public QPushButton {
    Q_OBJECT
public:
    static constexpr int ring = 3; // room for the focus ring on every side

    Knopf(const QString& text, QWidget* parent = nullptr) : QPushButton(text, parent) {}
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A status line whose every new text a screen reader should hear, whoever sets it: reports what it shows
// whenever that changes, once it is painted. Hidden, it forgets, so the same text shown again is new again.
class Meldezeile : public QLabel {
    Q_OBJECT
public:
    explicit Meldezeile(QWidget* parent = nullptr);

signals:
    void zeigtNeu(const QString& text);

protected:
    void paintEvent(QPaintEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QString m_gemeldet;
};

// A stack of screens, of which one shows. Screen readers see no container of its own (a stacked widget
// would be read out as a "layered pane" at every change of screen).
class Seitenstapel : public QStackedWidget {
    Q_OBJECT
public:
    using QStackedWidget::QStackedWidget;
};

// A drive as one flat full-width row: radio mark, card or image symbol, name, size on the right.
// The whole row reacts to clicks. Rows with the same parent form one radio group: arrow keys move the
// choice, and screen readers hear radio buttons with the size as description. Mark and focus ring are
// drawn here, not by the style, so that they stand out 3:1 in light and dark alike.
class LaufwerkKnopf : public QAbstractButton {
    Q_OBJECT
public:
    LaufwerkKnopf(Laufwerk laufwerk, QWidget* parent = nullptr);
    const Laufwerk& laufwerk() const { return m_laufwerk; }
    void setzeGewaehlt(bool gewaehlt);
    bool gewaehlt() const { return isChecked(); }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    // The radio mark left in the row, centred on `mitte`; returns where it went.
    QRect maleRadio(QPainter& painter, int mitte) const;

    Laufwerk m_laufwerk;
    bool m_schwebt = false;
};

// A label with a symbol before its text, both in one colour: warnings, the saved message. With a tone,
// the colour is taken from the palette anew whenever the palette changes.
class SymbolZeile : public QWidget {
    Q_OBJECT
public:
    SymbolZeile(Aussehen::Symbol symbol, Aussehen::Ton ton, QWidget* parent = nullptr);
    SymbolZeile(const QIcon& symbol, const QColor& farbe, QWidget* parent = nullptr);
    void setzeText(const QString& text);
    QString text() const;
    QLabel* textLabel() const { return m_text; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void faerbe(const QIcon& symbol, const QColor& farbe);

    QLabel* m_symbol;
    QLabel* m_text;
    std::optional<std::pair<Aussehen::Symbol, Aussehen::Ton>> m_ton;
};

// A label in a tone that follows the palette.
class TonLabel : public QLabel {
    Q_OBJECT
public:
    TonLabel(Aussehen::Ton ton, QWidget* parent = nullptr);

protected:
    void changeEvent(QEvent* event) override;

private:
    void faerbe();
    Aussehen::Ton m_ton;
};

namespace Bausteine {
// A label in a font role; dimmed when `gedimmt`.
QLabel* label(const QString& text, Aussehen::Schrift rolle, bool gedimmt, QWidget* parent);
QLabel* label(const QString& text, bool gedimmt, QWidget* parent);
// A horizontal row with default spacing, no margins.
QHBoxLayout* reihe();
// Lets `label` wrap its words and keeps it as tall as its lines need at its width: layouts don't ask a label
// inside a stacked screen for that, and at twice the scale its last line would be cut off.
void umbreche(QLabel& label);
} // namespace Bausteine
