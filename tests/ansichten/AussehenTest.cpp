// SPDX-License-Identifier: GPL-3.0-or-later
#include "ansichten/Aussehen.h"

#include "ansichten/Bausteine.h"
#include "ansichten/FundKachel.h"
#include "ansichten/FundModell.h"
#include "ansichten/Sprache.h"

#include <QApplication>
#include <QBuffer>
#include <QCoreApplication>
#include <QHash>
#include <QPainter>
#include <QPixmap>
#include <QStandardItemModel>
#include <QStyle>
#include <QStyleFactory>
#include <QStyleOptionViewItem>
#include <QTest>
#include <QVBoxLayout>

#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Checks that text, marks and focus rings can be read in a light and a dark palette, first on
// computed colours and then on rendered pixels. The helpers build the two palettes, draw a widget
// or a grid tile into an image and reduce an area of it to one number, a contrast ratio or the
// share of a full ring. The tests compare these numbers with their minimum. Widgets take their
// colours from the application palette, so the rendering test sets that before it measures and
// puts the former one back at the end.
QPalette hell() {
    // The factory hands the style over to its caller, so the pointer deletes it here; the palette
    // is returned by value and outlives it.
    const std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
    return fusion->standardPalette();
}

// A dark palette as desktops ship it, with the placeholder text at half strength as Qt derives it.
QPalette dunkel() {
    QPalette palette;
    const QColor text(0xe6, 0xe6, 0xe6);
    // Without a group, setColor sets the active, inactive and disabled colours alike, so these
    // roles look the same whether or not a window is active.
    palette.setColor(QPalette::Window, QColor(0x2b, 0x2b, 0x2b));
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Base, QColor(0x1e, 0x1e, 0x1e));
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::Button, QColor(0x35, 0x35, 0x35));
    palette.setColor(QPalette::ButtonText, text);
    palette.setColor(QPalette::Highlight, QColor(0x2a, 0x82, 0xda));
    palette.setColor(QPalette::PlaceholderText, QColor(0xe6, 0xe6, 0xe6, 128));
    return palette;
}

// The colour of the most opaque pixels of a symbol: what the eye sees of it.
QColor symbolFarbe(const QIcon& icon) {
    // The pixmap can be larger than 48 by 48 on a scaled display, so the loops go by the image's
    // own size.
    const QImage bild = icon.pixmap(48, 48).toImage();
    // Starts at alpha 0, so any visible pixel replaces it. Of equally opaque pixels the first one
    // stays, and an empty symbol gives back transparent.
    QColor staerkste(Qt::transparent);
    for (int y = 0; y < bild.height(); ++y)
        for (int x = 0; x < bild.width(); ++x)
            if (bild.pixelColor(x, y).alpha() > staerkste.alpha())
                staerkste = bild.pixelColor(x, y);
    return staerkste;
}

// ---- Measuring what is rendered, as a person sees it on screen.

// The most common colour in `bereich`: the ground whatever is drawn there lies on.
QColor grund(const QImage& bild, const QRect& bereich) {
    QHash<QRgb, int> anzahl;
    for (int y = bereich.top(); y <= bereich.bottom(); ++y)
        for (int x = bereich.left(); x <= bereich.right(); ++x)
            ++anzahl[bild.pixel(x, y)];
    QRgb haeufigste = 0;
    // Below any real count, so the first entry is taken in any case. On a tie the hash's order
    // decides, which is not fixed.
    int meiste = -1;
    for (auto it = anzahl.cbegin(); it != anzahl.cend(); ++it)
        if (it.value() > meiste) {
            meiste = it.value();
            haeufigste = it.key();
        }
    // fromRgb ignores the alpha byte, so the result is opaque; an empty area ends up as black.
    return QColor::fromRgb(haeufigste);
}

// How far the ink drawn in `bereich` stands out from its ground: the strongest pixel against the most
// common one. Glyph stems and strokes reach their full colour; edges are mixed and weaker.
double tinte(const QImage& bild, const QRect& bereich) {
    const QColor boden = grund(bild, bereich);
    // 1.0 is the ratio of a colour to itself, the lowest there is; an area of one colour keeps it.
    double staerkste = 1.0;
    for (int y = bereich.top(); y <= bereich.bottom(); ++y)
        for (int x = bereich.left(); x <= bereich.right(); ++x)
            staerkste = std::max(staerkste, Aussehen::kontrast(QColor::fromRgb(bild.pixel(x, y)), boden));
    return staerkste;
}

// A focus ring, measured as the change it makes: of the pixels the focus changes, how many change by at
// least `mindest`, against how many a one-pixel ring around the widget has. Below 1, the ring is broken
// or too faint somewhere.
double ringAnteil(const QImage& ohne, const QImage& mit, double mindest) {
    // Both images must have the same size, since `mit` is read at the coordinates of `ohne`. Only
    // the number of changed pixels counts, not where they are, so a ring thicker than one pixel
    // can give more than 1.
    int stark = 0;
    for (int y = 0; y < ohne.height(); ++y)
        for (int x = 0; x < ohne.width(); ++x)
            if (Aussehen::kontrast(QColor::fromRgb(ohne.pixel(x, y)), QColor::fromRgb(mit.pixel(x, y))) >= mindest)
                ++stark;
    // The four corners belong to two sides each, hence the 4 taken off: 100 by 30 pixels make 2 *
    // 130 - 4 = 256. The 2.0 keeps the division from being cut to a whole number.
    return stark / (2.0 * (ohne.width() + ohne.height()) - 4);
}

// Renders a widget that need not be shown. Polishing comes first because the style can change the
// font and with it the size hint; the layout is activated so that the children's geometries, which
// callers read afterwards to find their area, match the picture.
QImage bild(QWidget& widget) {
    widget.ensurePolished();
    widget.resize(widget.sizeHint().expandedTo(QSize(360, 10)));
    if (widget.layout())
        widget.layout()->activate();
    return widget.grab().toImage();
}

// A widget inside a panel, as on the preparation screen: text there lies on the panel's ground.
template <typename T> std::pair<std::unique_ptr<Kasten>, T*> imKasten(T* widget) {
    // The box takes the widget over, so the plain pointer is good only as long as the caller keeps
    // the returned box.
    auto kasten = std::make_unique<Kasten>(QStringLiteral("Kasten"));
    kasten->stapel()->addWidget(widget);
    return {std::move(kasten), widget};
}

// A picture of a single colour, encoded as the tiles expect their image data. The buffer writes
// straight into `daten`, so the bytes are complete once save returns.
QByteArray jpeg(const QColor& farbe) {
    QImage einfarbig(480, 270, QImage::Format_RGB32);
    einfarbig.fill(farbe);
    QByteArray daten;
    QBuffer puffer(&daten);
    puffer.open(QIODevice::WriteOnly);
    einfarbig.save(&puffer, "JPG", 95);
    return daten;
}

// One tile as the grid paints it, 240 points wide, from the roles the delegate reads.
QImage kachel(const QPalette& palette, const QHash<int, QVariant>& rollen, bool fokus) {
    QStandardItemModel modell(1, 1);
    // Kept across calls, so that each tile with a picture gets a key no earlier one had: 1001,
    // then 1002, even when two pictures are the same.
    static quint64 schluessel = 1000;
    // A model made by its size has a cell but no item in it yet; the new item belongs to the model
    // once it is set.
    QStandardItem* eintrag = modell.item(0, 0) ? modell.item(0, 0) : new QStandardItem;
    if (!modell.item(0, 0))
        modell.setItem(0, 0, eintrag);
    eintrag->setData(QStringLiteral("03.08.2025, 14:45"), Qt::DisplayRole);
    eintrag->setData(QStringLiteral("0:04 · 2,5 MB"), FundModell::InfoRolle);
    eintrag->setData(static_cast<int>(Qt::Checked), Qt::CheckStateRole);
    // Runs after the defaults, so a role given by the caller wins: Unchecked in `rollen` replaces
    // the Checked set above.
    for (auto it = rollen.cbegin(); it != rollen.cend(); ++it)
        eintrag->setData(it.value(), it.key());
    if (rollen.contains(FundModell::BildDatenRolle))
        eintrag->setData(++schluessel, FundModell::BildSchluesselRolle);
    FundKachel maler;
    maler.setzeWaehlbar(true);
    const int breite = 240;
    QImage bild(breite, FundKachel::hoehe(breite), QImage::Format_RGB32);
    // A new QImage holds undefined memory. The fill gives a defined ground wherever the delegate
    // paints nothing, as the measurements count every pixel of their area.
    bild.fill(palette.color(QPalette::Window));
    QPainter painter(&bild);
    QStyleOptionViewItem option;
    option.rect = bild.rect();
    option.palette = palette;
    option.state = QStyle::State_Enabled | (fokus ? QStyle::State_HasFocus : QStyle::State_None);
    maler.paint(&painter, option, modell.index(0, 0));
    return bild;
}

// The picture's area inside the tile, inset on each side by the room kept for the focus ring.
// bildHoehe takes this inner width, whereas hoehe in kachel() takes the outer one.
QRect bildFlaeche(const QImage& kachelBild) {
    const int rand = FundKachel::ringRaum;
    const int breite = kachelBild.width() - 2 * rand;
    return {rand, rand, breite, FundKachel::bildHoehe(breite)};
}

// The selection mark's square in the corner of the picture.
QRect markenFlaeche(const QImage& kachelBild) {
    // The mark is as high as a line of the Titel2 font, so its size follows the font. This and the
    // offset of 6 have to agree with what the delegate draws, or markenKontrast samples beside the
    // mark.
    const int groesse = QFontMetrics(Aussehen::schrift(Aussehen::Schrift::Titel2)).height();
    return {bildFlaeche(kachelBild).topLeft() + QPoint(6, 6), QSize(groesse, groesse)};
}

// The white of a mark against what lies right under it inside the mark: the point of its disc away from
// the tick, or the dark disc inside the open circle.
double markenKontrast(const QImage& kachelBild) {
    const QRect marke = markenFlaeche(kachelBild);
    // Sampled in the middle across and a quarter of the way down; in a mark of 20 pixels that is
    // column 10, row 5.
    const QColor scheibe =
        QColor::fromRgb(kachelBild.pixel(marke.left() + marke.width() / 2, marke.top() + marke.height() / 4));
    // Starting from the disc itself, a mark without anything lighter on it gives 1.0 and fails.
    QColor weissestes = scheibe;
    for (int y = marke.top(); y <= marke.bottom(); ++y)
        for (int x = marke.left(); x <= marke.right(); ++x)
            if (QColor::fromRgb(kachelBild.pixel(x, y)).lightness() > weissestes.lightness())
                weissestes = QColor::fromRgb(kachelBild.pixel(x, y));
    return Aussehen::kontrast(weissestes, scheibe);
}

TEST(Aussehen, jederTextLiestMitMindestens4Komma5ZuEinsAufHellUndDunkel) {
    using Aussehen::Ton;
    // Plain function pointers are enough here, since none of the lambdas captures anything; each
    // gets the palette under test and returns the colour to check.
    const struct {
        const char* rolle;
        QColor (*farbe)(const QPalette&);
    } rollen[] = {
        {"text, tile title", [](const QPalette& p) { return p.color(QPalette::WindowText); }},
        {"secondary, tile info line", Aussehen::zweitrangig},
        {"dimmed label",
         [](const QPalette& p) { return Aussehen::lesbarePalette(p).color(QPalette::PlaceholderText); }},
        {"warning", [](const QPalette& p) { return Aussehen::farbe(Ton::Warnung, p); }},
        {"success", [](const QPalette& p) { return Aussehen::farbe(Ton::Erfolg, p); }},
        {"error", [](const QPalette& p) { return Aussehen::farbe(Ton::Fehler, p); }},
        {"fallback symbol",
         [](const QPalette& p) {
             // Goes through the drawn icon rather than the colour asked for, so a symbol that is
             // painted too weakly fails too.
             return symbolFarbe(Aussehen::eigenesIcon(Aussehen::Symbol::Film, Aussehen::zweitrangig(p)));
         }},
    };
    // Each colour has to hold on both grounds, the window and the panel, because the same text can
    // lie on either.
    for (const auto& [name, palette] : {std::pair{"light", hell()}, std::pair{"dark", dunkel()}}) {
        for (const auto& rolle : rollen) {
            SCOPED_TRACE(std::string(name) + ", " + rolle.rolle);
            const QColor farbe = rolle.farbe(palette);
            EXPECT_GE(Aussehen::kontrast(farbe, palette.color(QPalette::Window)), 4.5) << farbe.name().toStdString();
            EXPECT_GE(Aussehen::kontrast(farbe, Aussehen::kastenGrund(palette)), 4.5) << farbe.name().toStdString();
        }
    }
}

// The same on rendered pixels: text at 4.5:1 to its ground, marks and focus rings at 3:1, in light and dark,
// on the grounds they really lie on (panels, the grey placeholder, thumbnails of any colour).
TEST(Aussehen, gerendertHebtSichTextMit4Komma5UndMarkeUndFokusMit3ZuEinsAb) {
    using Aussehen::Ton;
    const auto unlesbar = [](const QPalette& p) {
        const QImage k =
            kachel(p, {{FundModell::LesbarRolle, false}, {FundModell::NichtReparierbarRolle, true}}, false);
        return tinte(k, bildFlaeche(k));
    };
    // Measures just the lowest strip, one line of the Beschriftung font high and ending above the
    // ring's room; otherwise the stronger title could hide a weak info line.
    const auto info = [](const QPalette& p) {
        const QImage k = kachel(p, {}, false);
        const int unten = k.height() - FundKachel::ringRaum;
        const int hoehe = QFontMetrics(Aussehen::schrift(Aussehen::Schrift::Beschriftung)).height();
        return tinte(k, QRect(FundKachel::ringRaum, unten - hoehe, k.width() - 2 * FundKachel::ringRaum, hoehe));
    };
    // Returns the measurement itself, to be run later with each palette. It captures by value
    // because the parameters are gone by then.
    const auto markeAuf = [](QColor bildFarbe, bool ausgewaehlt) {
        return [bildFarbe, ausgewaehlt](const QPalette& p) {
            return markenKontrast(
                kachel(p,
                       {{FundModell::BildDatenRolle, jpeg(bildFarbe)},
                        {Qt::CheckStateRole, static_cast<int>(ausgewaehlt ? Qt::Checked : Qt::Unchecked)}},
                       false));
        };
    };
    // The two tiles differ in focus alone, so whatever changes between them is the ring.
    const auto kachelRing = [](QColor bildFarbe) {
        return [bildFarbe](const QPalette& p) {
            const QHash<int, QVariant> rollen{{FundModell::BildDatenRolle, jpeg(bildFarbe)}};
            return ringAnteil(kachel(p, rollen, false), kachel(p, rollen, true), 3.0);
        };
    };
    // Leaves its argument unused: the widgets pick up the application palette, which the loop
    // below has set to the same colours.
    const auto gedimmtImKasten = [](const QPalette&) {
        auto [kasten, label] = imKasten(Bausteine::label(QStringLiteral("Am besten ein Ordner"), true, nullptr));
        const QImage b = bild(*kasten);
        return tinte(b, label->geometry());
    };
    const auto warnungImKasten = [](const QPalette&) {
        auto [kasten, zeile] = imKasten(new SymbolZeile(Aussehen::Symbol::Warnung, Ton::Warnung));
        zeile->setzeText(QStringLiteral("Hier ist weniger frei"));
        const QImage b = bild(*kasten);
        // The label's geometry is relative to its row, the picture to the box, so the row's
        // position has to be added.
        return tinte(b, zeile->textLabel()->geometry().translated(zeile->pos()));
    };
    const auto fehlerText = [](const QPalette&) {
        QWidget eltern;
        auto* label = new TonLabel(Ton::Fehler, &eltern);
        label->setText(QStringLiteral("Speichern ging nicht"));
        label->adjustSize();
        eltern.resize(label->size());
        return tinte(eltern.grab().toImage(), label->geometry());
    };
    const auto knopf = [](bool standard) {
        return [standard](const QPalette&) {
            Knopf k(QStringLiteral("Ausgewählte speichern"));
            k.setDefault(standard);
            const QImage b = bild(k);
            // Cuts off the ring's room and three more pixels on each side, so that the button's
            // border isn't taken for ink.
            return tinte(b, b.rect().adjusted(Knopf::ring + 3, Knopf::ring + 3, -Knopf::ring - 3, -Knopf::ring - 3));
        };
    };
    // Compares one button before and after it gets the focus. A widget only has the keyboard focus
    // in an active window, so the window is activated and waited for before setFocus, and the
    // picture without the ring is taken ahead of both.
    const auto knopfRing = [](bool standard) {
        return [standard](const QPalette&) {
            QWidget fenster;
            auto* k = new Knopf(QStringLiteral("Verwerfen"), &fenster);
            k->setDefault(standard);
            k->resize(k->sizeHint());
            fenster.resize(k->size());
            fenster.show();
            const QImage ohne = k->grab().toImage();
            fenster.activateWindow();
            EXPECT_TRUE(QTest::qWaitForWindowActive(&fenster));
            k->setFocus();
            return ringAnteil(ohne, k->grab().toImage(), 3.0);
        };
    };
    // One row serves two measurements: without `fokus` the contrast of the radio mark, with it the
    // share of the ring.
    const auto laufwerk = [](bool gewaehlt, bool fokus) {
        return [gewaehlt, fokus](const QPalette&) -> double {
            auto kasten = std::make_unique<Kasten>(QStringLiteral("Karte"));
            kasten->resize(400, 60);
            auto* zeile = new LaufwerkKnopf({QStringLiteral("sdb"), QStringLiteral("SD-Karte"), 8'000'000'000, false});
            kasten->stapel()->addWidget(zeile);
            zeile->setzeGewaehlt(gewaehlt);
            kasten->show();
            // Gives the row its final size before the first picture; both pictures and the square
            // of the mark depend on it.
            kasten->layout()->activate();
            const QImage ohne = zeile->grab().toImage();
            if (!fokus) {
                const int seite = zeile->height();
                return tinte(ohne, QRect(0, 0, seite, seite)); // the radio mark at the row's left
            }
            kasten->activateWindow();
            EXPECT_TRUE(QTest::qWaitForWindowActive(kasten.get()));
            zeile->setFocus();
            return ringAnteil(ohne, zeile->grab().toImage(), 3.0);
        };
    };

    // `mindest` has two meanings: a contrast ratio for text and marks, but for rings the share
    // from ringAnteil, where 1.0 stands for as many clearly changed pixels as a closed ring one
    // pixel wide has.
    const struct {
        const char* was;
        double mindest;
        // Unlike the table in the test above, this needs std::function, as several measurements
        // carry captured values.
        std::function<double(const QPalette&)> messe;
    } proben[] = {
        {"\"Nicht reparierbar\" on the grey placeholder", 4.5, unlesbar},
        {"tile info line", 4.5, info},
        {"dimmed text on a panel", 4.5, gedimmtImKasten},
        {"warning on a panel", 4.5, warnungImKasten},
        {"error text", 4.5, fehlerText},
        {"button text", 4.5, knopf(false)},
        {"default button text", 4.5, knopf(true)},
        {"radio mark, not chosen", 3.0, laufwerk(false, false)},
        {"radio mark, chosen", 3.0, laufwerk(true, false)},
        {"focus ring on a drive row (share of a full ring)", 1.0, laufwerk(true, true)},
        {"focus ring on a button (share of a full ring)", 1.0, knopfRing(false)},
        {"focus ring on the default button (share of a full ring)", 1.0, knopfRing(true)},
        {"focus ring around a tile with a red thumbnail (share of a full ring)", 1.0,
         kachelRing(QColor(0xd0, 0x20, 0x20))},
        {"open mark on a white thumbnail", 3.0, markeAuf(Qt::white, false)},
        {"open mark on a red thumbnail", 3.0, markeAuf(QColor(0xd0, 0x20, 0x20), false)},
        {"tick on a white thumbnail", 3.0, markeAuf(Qt::white, true)},
        {"tick on a blue thumbnail", 3.0, markeAuf(QColor(0x20, 0x60, 0xd0), true)},
    };
    // The palette belongs to the whole application; left changed, it would colour the tests that
    // run after this one.
    const QPalette vorher = QApplication::palette();
    for (const auto& [name, palette] : {std::pair{"light", hell()}, std::pair{"dark", dunkel()}}) {
        QApplication::setPalette(Aussehen::lesbarePalette(palette));
        for (const auto& probe : proben) {
            SCOPED_TRACE(std::string(name) + ", " + probe.was);
            // The streamed value is evaluated only on failure, so the second measurement costs
            // nothing when the check holds.
            EXPECT_GE(probe.messe(QApplication::palette()), probe.mindest) << probe.messe(QApplication::palette());
        }
    }
    QApplication::setPalette(vorher);
}

// The default button and the focused one never look alike: the default is filled with the accent colour and
// wears no ring; the focus is a ring around a button that keeps the style's own face.
TEST(Aussehen, standardknopfUndFokussierterKnopfSehenVerschiedenAus) {
    QWidget fenster;
    auto* standard = new Knopf(QStringLiteral("Ausgewählte speichern"), &fenster);
    standard->setDefault(true);
    auto* anderer = new Knopf(QStringLiteral("Verwerfen"), &fenster);
    for (QWidget* knopf : {standard, anderer})
        knopf->resize(knopf->sizeHint());
    // Placed below the other button, so that they don't overlap.
    anderer->move(0, standard->height());
    fenster.resize(standard->width() + anderer->width(), 2 * standard->height());
    fenster.show();
    fenster.activateWindow();
    // Stops the test here, since without an active window no button has the focus and the
    // comparisons below would say nothing.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&fenster));
    anderer->setFocus();
    // Reads one pixel in the middle column, at a height that meets either the ring or the face but
    // not the text.
    const auto pixel = [](QWidget* knopf, int y) { return knopf->grab().toImage().pixel(knopf->width() / 2, y); };
    const QPalette& palette = fenster.palette();
    const int gesicht = Knopf::ring + 2; // inside the face, above the text
    EXPECT_EQ(pixel(standard, gesicht), Aussehen::akzent(palette).rgb());
    EXPECT_NE(pixel(anderer, gesicht), Aussehen::akzent(palette).rgb());
    // Row 1 lies in the ring's room at the top edge: the focus colour has to be there on the
    // focused button and must not be on the default one.
    EXPECT_EQ(pixel(anderer, 1), Aussehen::fokusFarbe(palette).rgb());
    EXPECT_NE(pixel(standard, 1), Aussehen::fokusFarbe(palette).rgb());
}

// The ratio is (lighter + 0.05) / (darker + 0.05) on relative luminance, so black and white give
// 1.05 / 0.05 = 21, in either order. The grey 0x77 on white falls just short of 4.5, which shows
// up an error in the luminance formula.
TEST(Aussehen, kontrastNachWcag) {
    EXPECT_NEAR(Aussehen::kontrast(Qt::black, Qt::white), 21.0, 1e-9);
    EXPECT_NEAR(Aussehen::kontrast(Qt::white, Qt::black), 21.0, 1e-9);
    EXPECT_NEAR(Aussehen::kontrast(QColor(0x77, 0x77, 0x77), Qt::white), 4.48, 0.01);
    EXPECT_NEAR(Aussehen::kontrast(QColor(0xc8, 0x5a, 0x00), QColor(0xef, 0xef, 0xef)), 3.71, 0.01);
}

// Compares the same tone under both palettes: it has to be darker on the light ground than on the
// dark one.
TEST(Aussehen, tonWirdAufHellDunklerUndAufDunkelHeller) {
    for (const auto ton : {Aussehen::Ton::Warnung, Aussehen::Ton::Erfolg, Aussehen::Ton::Fehler}) {
        SCOPED_TRACE(static_cast<int>(ton));
        EXPECT_LT(Aussehen::farbe(ton, hell()).lightness(), Aussehen::farbe(ton, dunkel()).lightness());
    }
    // A colour that reads already stays as it is.
    EXPECT_EQ(Aussehen::lesbar(QColor(Qt::black), hell()), QColor(Qt::black));
}

TEST(Aussehen, symbolZeileFolgtEinemWechselDerPalette) {
    QWidget eltern;
    eltern.setPalette(hell());
    auto* zeile = new SymbolZeile(Aussehen::Symbol::Warnung, Aussehen::Ton::Warnung, &eltern);
    auto* label = new TonLabel(Aussehen::Ton::Fehler, &eltern);
    EXPECT_EQ(zeile->textLabel()->palette().color(QPalette::WindowText),
              Aussehen::farbe(Aussehen::Ton::Warnung, hell()));
    // Qt passes the new palette on to the children within this call, so the checks need no event
    // loop.
    eltern.setPalette(dunkel());
    EXPECT_EQ(zeile->textLabel()->palette().color(QPalette::WindowText),
              Aussehen::farbe(Aussehen::Ton::Warnung, dunkel()));
    EXPECT_EQ(label->palette().color(QPalette::WindowText), Aussehen::farbe(Aussehen::Ton::Fehler, dunkel()));
    // Only the text colour is the label's own; its other roles still have to follow the parent.
    EXPECT_EQ(label->palette().color(QPalette::Window), dunkel().color(QPalette::Window));
}

} // namespace

namespace {

TEST(Sprache, qtsEigeneTexteSindDeutsch) {
    // Kept until the end of the test, because Qt drops a translator when it is destroyed and the
    // lookups below need it installed.
    const auto deutsch = installiereQtDeutsch();
    ASSERT_NE(deutsch, nullptr) << "qt6-translations-l10n is needed";
    // translate returns the source text when it finds nothing, so a missing entry shows up as
    // "Cancel".
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Abbrechen"));
    EXPECT_EQ(QCoreApplication::translate("QFileDialog", "Create New Folder"),
              QStringLiteral("Neuen Ordner erstellen"));
}

} // namespace
