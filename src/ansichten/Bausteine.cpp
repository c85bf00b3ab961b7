// SPDX-License-Identifier: GPL-3.0-or-later
#include "ansichten/Bausteine.h"

#include "gemeinsam/GroessenText.h"

#include <QApplication>
#include <QEnterEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionButton>
#include <QStylePainter>
#include <QVBoxLayout>

// Builds the small widgets of the screens, which take their colours from the palette. Those that
// paint themselves read it at each paint and so follow a change of theme on their own. SymbolZeile
// and TonLabel store their colour in a pixmap or a palette of their own, so they work it out again
// in changeEvent(). Several size hints and event handlers depend on each other: a hint must not
// depend on what was shortened to fit, and a handler that triggers its own event has to stop once
// nothing differs.
Kasten::Kasten(const QString& name, QWidget* parent) : QFrame(parent), m_stapel(new QVBoxLayout(this)) {
    setAccessibleName(name);
    m_stapel->setContentsMargins(8, 8, 8, 8);
    m_stapel->setSpacing(8);
}

void Kasten::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fuellung = palette().color(QPalette::WindowText);
    fuellung.setAlphaF(0.035f);
    QColor rahmen = palette().color(QPalette::WindowText);
    rahmen.setAlphaF(0.14f);
    painter.setPen(QPen(rahmen, 1));
    painter.setBrush(fuellung);
    // A pen of width 1 is centred on its path; half a pixel inwards puts the frame on whole pixels
    // and keeps it inside the widget.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
}

MittigGekuerzt::MittigGekuerzt(QWidget* parent) : QLabel(parent) {
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    setTextFormat(Qt::PlainText);
}

void MittigGekuerzt::setzeText(const QString& text) {
    // The full text is kept here because the label itself only holds the shortened one. kuerze()
    // starts from it each time, so a wider label shows more again.
    m_text = text;
    setToolTip(text);
    kuerze();
}

QSize MittigGekuerzt::minimumSizeHint() const {
    return {0, fontMetrics().height()};
}
QSize MittigGekuerzt::sizeHint() const {
    return {fontMetrics().horizontalAdvance(m_text), fontMetrics().height()};
}

void MittigGekuerzt::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    kuerze();
}

void MittigGekuerzt::kuerze() {
    setText(fontMetrics().elidedText(m_text, Qt::ElideMiddle, width()));
}

QSize Knopf::sizeHint() const {
    const QSize groesse = QPushButton::sizeHint();
    // With a style hint of 80 × 24 and a font height of 17 this gives 80 + 16 + 6 = 102 wide and
    // max(24, 29) + 6 = 35 high.
    return {groesse.width() + 16 + 2 * ring, std::max(groesse.height(), fontMetrics().height() + 12) + 2 * ring};
}

void Knopf::paintEvent(QPaintEvent*) {
    QStylePainter maler(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    option.rect = rect().adjusted(ring, ring, -ring, -ring);
    // The style marks focus and default alike; both marks are ours.
    option.state &= ~QStyle::State_HasFocus;
    option.features &= ~QStyleOptionButton::DefaultButton;
    // A disabled default button goes to the style instead, so that it looks disabled.
    if (isDefault() && isEnabled()) {
        // Filled flat, not by the style: its bevel lightens the colour until white no longer reads.
        const QColor akzent = Aussehen::akzent(palette());
        maler.setRenderHint(QPainter::Antialiasing);
        maler.setPen(Qt::NoPen);
        maler.setBrush(isDown() ? akzent.darker(120) : akzent);
        maler.drawRoundedRect(QRectF(option.rect), 3, 3);
        option.palette.setColor(QPalette::ButtonText, Qt::white);
        // Draws only the label; the whole control would paint the style's own bevel over the fill.
        maler.drawControl(QStyle::CE_PushButtonLabel, option);
    } else {
        maler.drawControl(QStyle::CE_PushButton, option);
    }
    if (hasFocus()) {
        maler.setRenderHint(QPainter::Antialiasing);
        maler.setPen(QPen(Aussehen::fokusFarbe(palette()), 2));
        maler.setBrush(Qt::NoBrush);
        // The pen is 2 wide and centred 1 inside the edge, so it covers the outer 2 of the 3
        // points of `ring` and leaves a gap of 1 to the button.
        maler.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), ring + 2, ring + 2);
    }
}

Meldezeile::Meldezeile(QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
}

void Meldezeile::paintEvent(QPaintEvent* event) {
    QLabel::paintEvent(event);
    // Repaints without a new text end here. As m_gemeldet starts empty, an empty line isn't
    // reported at first.
    if (text() == m_gemeldet)
        return;
    // Noted before the signal goes out, so further paints don't report it twice. The queued call
    // carries its own copy of the text and is dropped if this label is gone by then.
    m_gemeldet = text();
    // Not from inside a paint: whoever listens may change widgets.
    QMetaObject::invokeMethod(
        this, [this, text = m_gemeldet] { emit zeigtNeu(text); }, Qt::QueuedConnection);
}

void Meldezeile::hideEvent(QHideEvent* event) {
    QLabel::hideEvent(event);
    m_gemeldet.clear();
}

LaufwerkKnopf::LaufwerkKnopf(Laufwerk laufwerk, QWidget* parent)
    : QAbstractButton(parent), m_laufwerk(std::move(laufwerk)) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setText(m_laufwerk.name);
    setCursor(Qt::PointingHandCursor);
    setCheckable(true);
    setAutoExclusive(true);
    setAccessibleDescription(groessenText(m_laufwerk.groesse));
}

void LaufwerkKnopf::setzeGewaehlt(bool gewaehlt) {
    // An exclusive button can't be unchecked directly: the group would keep it.
    setAutoExclusive(false);
    // While exclusivity is off, checking this row doesn't uncheck its siblings. To move the
    // choice, the old row has to be cleared by a call of its own.
    setChecked(gewaehlt);
    setAutoExclusive(true);
}

QSize LaufwerkKnopf::sizeHint() const {
    const int hoehe = std::max(fontMetrics().height(), 18) + 10;
    return {fontMetrics().horizontalAdvance(text()) + 160, hoehe};
}

void LaufwerkKnopf::enterEvent(QEnterEvent* event) {
    m_schwebt = true;
    update();
    QAbstractButton::enterEvent(event);
}

void LaufwerkKnopf::leaveEvent(QEvent* event) {
    m_schwebt = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void LaufwerkKnopf::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (m_schwebt || isDown()) {
        QColor hinterlegt = palette().color(QPalette::WindowText);
        hinterlegt.setAlphaF(isDown() ? 0.10f : 0.05f);
        painter.setPen(Qt::NoPen);
        painter.setBrush(hinterlegt);
        painter.drawRoundedRect(QRectF(rect()), 5, 5);
    }
    if (hasFocus()) {
        painter.setPen(QPen(Aussehen::fokusFarbe(palette()), 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 5, 5);
    }

    const int mitte = height() / 2;
    const QRect radio = maleRadio(painter, mitte);
    // With a font height of 17 the radio mark is 14 wide and ends at 19, so the symbol starts at
    // 27 and the name at 27 + 18 + 8 = 53.
    int x = radio.right() + 8;
    const int symbolGroesse = 18;
    Aussehen::icon(m_laufwerk.istAbbild ? Aussehen::Symbol::Datei : Aussehen::Symbol::Karte, palette())
        .paint(&painter, QRect(x, mitte - symbolGroesse / 2, symbolGroesse, symbolGroesse));
    x += symbolGroesse + 8;

    const QString groesse = groessenText(m_laufwerk.groesse);
    const int groesseBreite = fontMetrics().horizontalAdvance(groesse);
    // The size is placed first, from the right edge, and the name gets what is left. In a row 300
    // wide with a size text of 50, the size starts at 244 and the name has 244 - 12 - 53 = 179
    // before it is shortened.
    const QRect groesseFeld(width() - 6 - groesseBreite, 0, groesseBreite, height());
    painter.setPen(Aussehen::zweitrangig(palette()));
    painter.drawText(groesseFeld, Qt::AlignRight | Qt::AlignVCenter, groesse);

    const QRect nameFeld(x, 0, groesseFeld.left() - 12 - x, height());
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(nameFeld, Qt::AlignLeft | Qt::AlignVCenter,
                     fontMetrics().elidedText(m_laufwerk.name, Qt::ElideRight, nameFeld.width()));
}

QRect LaufwerkKnopf::maleRadio(QPainter& painter, int mitte) const {
    const int groesse = std::max(14, fontMetrics().height() * 3 / 4);
    const QRectF kreis(6.5, mitte - groesse / 2.0 + 0.5, groesse - 1, groesse - 1);
    const QColor farbe = isChecked() ? Aussehen::fokusFarbe(palette()) : Aussehen::zweitrangig(palette());
    painter.setPen(QPen(farbe, 1.5));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(kreis);
    if (isChecked()) {
        // A quarter of the size is taken off each side: a mark of 14 has a circle 13 wide and a
        // dot of 13 - 7 = 6.
        const double punkt = groesse * 0.25;
        painter.setPen(Qt::NoPen);
        painter.setBrush(farbe);
        painter.drawEllipse(kreis.adjusted(punkt, punkt, -punkt, -punkt));
    }
    return kreis.toAlignedRect();
}

SymbolZeile::SymbolZeile(Aussehen::Symbol symbol, Aussehen::Ton ton, QWidget* parent)
    : SymbolZeile(QIcon(), QColor(), parent) {
    // Only this constructor fills m_ton. Without it changeEvent() returns early, and the icon and
    // colour handed in stay as they are.
    m_ton = std::make_pair(symbol, ton);
    const QColor farbe = Aussehen::farbe(ton, palette());
    faerbe(Aussehen::eigenesIcon(symbol, farbe), farbe);
}

SymbolZeile::SymbolZeile(const QIcon& symbol, const QColor& farbe, QWidget* parent)
    : QWidget(parent), m_symbol(new QLabel(this)), m_text(new QLabel(this)) {
    auto* reihe = new QHBoxLayout(this);
    reihe->setContentsMargins(0, 0, 0, 0);
    m_symbol->setAlignment(Qt::AlignTop);
    m_text->setTextFormat(Qt::PlainText);
    Bausteine::umbreche(*m_text);
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    faerbe(symbol, farbe);
    reihe->addWidget(m_symbol, 0, Qt::AlignTop);
    reihe->addWidget(m_text, 1);
}

void SymbolZeile::faerbe(const QIcon& symbol, const QColor& farbe) {
    const int groesse = fontMetrics().height();
    // The pixmap has its colour baked in, so a palette change alone wouldn't reach it; symbol and
    // text are coloured together here.
    m_symbol->setPixmap(symbol.pixmap(groesse, groesse));
    Aussehen::faerbe(*m_text, farbe);
}

void SymbolZeile::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() != QEvent::PaletteChange || !m_ton)
        return;
    const QColor farbe = Aussehen::farbe(m_ton->second, palette());
    if (farbe != m_text->palette().color(QPalette::WindowText))
        faerbe(Aussehen::eigenesIcon(m_ton->first, farbe), farbe);
}

TonLabel::TonLabel(Aussehen::Ton ton, QWidget* parent) : QLabel(parent), m_ton(ton) {
    setTextFormat(Qt::PlainText);
    faerbe();
}

void TonLabel::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        faerbe();
}

void TonLabel::faerbe() {
    // Only the text colour is our own; the rest keeps following the parent.
    QPalette eigene = parentWidget() ? parentWidget()->palette() : QApplication::palette();
    // Measured with the parent's palette, because the panel colour is mixed from WindowText, and
    // in this label's own palette that is already the tone.
    const QColor farbe = Aussehen::farbe(m_ton, eigene);
    // setPalette() below sends a PaletteChange that calls this again; this check ends it. The
    // attribute tells a colour set here from one that is merely inherited and happens to match.
    if (farbe == palette().color(QPalette::WindowText) && testAttribute(Qt::WA_SetPalette))
        return;
    QPalette neu = palette();
    neu.setColor(QPalette::WindowText, farbe);
    setPalette(neu);
}

void SymbolZeile::setzeText(const QString& text) {
    m_text->setText(text);
}
QString SymbolZeile::text() const {
    return m_text->text();
}

namespace {

class UmbruchHalter : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* objekt, QEvent* ereignis) override {
        // The cast relies on umbreche() being the one place that installs this filter, and on
        // labels only.
        auto* label = static_cast<QLabel*>(objekt);
        // A new text arrives without a resize; it is painted, though.
        if (ereignis->type() == QEvent::Resize || ereignis->type() == QEvent::Paint) {
            const int noetig = label->heightForWidth(label->width());
            // A label that doesn't wrap gives -1. Setting the height only when it differs matters,
            // since it causes new resizes and paints that come back here. It also goes down again
            // for a shorter text.
            if (noetig > 0 && noetig != label->minimumHeight())
                label->setMinimumHeight(noetig);
        }
        return false;
    }
};

} // namespace

namespace Bausteine {

void umbreche(QLabel& label) {
    label.setWordWrap(true);
    // The filter is a child of the label and goes with it. Call this once per label: a second call
    // would add a second filter.
    label.installEventFilter(new UmbruchHalter(&label));
}

QLabel* label(const QString& text, Aussehen::Schrift rolle, bool gedimmt, QWidget* parent) {
    auto* label = new QLabel(parent);
    // Set before the text, so that something like a name in angle brackets is shown as typed and
    // not taken for markup.
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setFont(Aussehen::schrift(rolle));
    if (gedimmt)
        Aussehen::dimme(*label);
    return label;
}

// Sets no font, unlike the overload with a role, so this label goes on inheriting the font of its
// parent.
QLabel* label(const QString& text, bool gedimmt, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    if (gedimmt)
        Aussehen::dimme(*label);
    return label;
}

QHBoxLayout* reihe() {
    // Has no parent yet: the caller must add it to a layout or widget, which then owns it.
    auto* reihe = new QHBoxLayout;
    reihe->setContentsMargins(0, 0, 0, 0);
    return reihe;
}

} // namespace Bausteine
