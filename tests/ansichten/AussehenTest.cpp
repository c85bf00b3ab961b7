// SPDX-License-Identifier: GPL-3.0-or-later
#include "ansichten/Aussehen.h"

#include "ansichten/Bausteine.h"
#include "ansichten/Sprache.h"

#include <QCoreApplication>
#include <QPixmap>
#include <QStyle>
#include <QStyleFactory>
#include <gtest/gtest.h>
#include <memory>

namespace {

QPalette hell() {
    const std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
    return fusion->standardPalette();
}

// A dark palette as desktops ship it, with the placeholder text at half strength as Qt derives it.
QPalette dunkel() {
    QPalette palette;
    const QColor text(0xe6, 0xe6, 0xe6);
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
    const QImage bild = icon.pixmap(48, 48).toImage();
    QColor staerkste(Qt::transparent);
    for (int y = 0; y < bild.height(); ++y)
        for (int x = 0; x < bild.width(); ++x)
            if (bild.pixelColor(x, y).alpha() > staerkste.alpha())
                staerkste = bild.pixelColor(x, y);
    return staerkste;
}

TEST(Aussehen, jederTextLiestMitMindestens4Komma5ZuEinsAufHellUndDunkel) {
    using Aussehen::Ton;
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
             return symbolFarbe(Aussehen::eigenesIcon(Aussehen::Symbol::Film, Aussehen::zweitrangig(p)));
         }},
    };
    for (const auto& [name, palette] : {std::pair{"light", hell()}, std::pair{"dark", dunkel()}}) {
        for (const auto& rolle : rollen) {
            SCOPED_TRACE(std::string(name) + ", " + rolle.rolle);
            const QColor farbe = rolle.farbe(palette);
            EXPECT_GE(Aussehen::kontrast(farbe, palette.color(QPalette::Window)), 4.5) << farbe.name().toStdString();
            EXPECT_GE(Aussehen::kontrast(farbe, Aussehen::kastenGrund(palette)), 4.5) << farbe.name().toStdString();
        }
    }
}

TEST(Aussehen, kontrastNachWcag) {
    EXPECT_NEAR(Aussehen::kontrast(Qt::black, Qt::white), 21.0, 1e-9);
    EXPECT_NEAR(Aussehen::kontrast(Qt::white, Qt::black), 21.0, 1e-9);
    EXPECT_NEAR(Aussehen::kontrast(QColor(0x77, 0x77, 0x77), Qt::white), 4.48, 0.01);
    EXPECT_NEAR(Aussehen::kontrast(QColor(0xc8, 0x5a, 0x00), QColor(0xef, 0xef, 0xef)), 3.71, 0.01);
}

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
    eltern.setPalette(dunkel());
    EXPECT_EQ(zeile->textLabel()->palette().color(QPalette::WindowText),
              Aussehen::farbe(Aussehen::Ton::Warnung, dunkel()));
    EXPECT_EQ(label->palette().color(QPalette::WindowText), Aussehen::farbe(Aussehen::Ton::Fehler, dunkel()));
    EXPECT_EQ(label->palette().color(QPalette::Window), dunkel().color(QPalette::Window));
}

} // namespace

namespace {

TEST(Sprache, qtsEigeneTexteSindDeutsch) {
    const auto deutsch = installiereQtDeutsch();
    ASSERT_NE(deutsch, nullptr) << "qt6-translations-l10n is needed";
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Abbrechen"));
    EXPECT_EQ(QCoreApplication::translate("QFileDialog", "Create New Folder"),
              QStringLiteral("Neuen Ordner erstellen"));
}

} // namespace
