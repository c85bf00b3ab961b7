// SPDX-License-Identifier: GPL-3.0-or-later
// Every screen fits the screen it is shown on. CTest runs these on a 1600 × 1000 screen at scale 1 and at
// scale 2 (QT_SCALE_FACTOR), where only 800 × 500 points are left for the window.
#include "AnsichtTestHilfe.h"
#include "ansichten/Bausteine.h"
#include "ansichten/FundRaster.h"
#include "support/Medien.h"

#include <QDir>
#include <QScreen>

namespace {

struct Bildschirm : AnsichtTest {
    static inline std::unique_ptr<QTemporaryDir> clipOrdner;
    static inline QString clip;

    static void SetUpTestSuite() {
        clipOrdner = std::make_unique<QTemporaryDir>();
        clip = clipOrdner->filePath(QStringLiteral("a.mp4"));
        Medien::Clip kurz;
        kurz.sekunden = 1;
        ASSERT_EQ(Medien::erzeuge(clip, kurz), QString());
    }

    // The window as Kadrello opens it, at its starting size on this screen.
    void oeffneFenster(const FalscherTreiber::Ablauf& ablauf = {}) {
        laufwerke = {abbild(), {QStringLiteral("sdb"), QStringLiteral("SD-Karte"), 8'000'000'000, false}};
        antwortDesDialogs = ordner.filePath(QStringLiteral("ziel"));
        QDir().mkpath(*antwortDesDialogs);
        treiber = std::make_unique<FalscherTreiber>(ablauf);
        ansicht = std::make_unique<Hauptansicht>(umgebung());
        ansicht->resize(Hauptansicht::anfangsGroesse(ansicht->screen()));
        ansicht->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(ansicht.get()));
    }

    // Whatever the screen shows can be seen whole: every visible button and text lies inside the window
    // and has at least the height it needs.
    void allesSichtbar() {
        QTest::qWait(100); // laid out and painted, as the screen shows it
        const QRect fenster = ansicht->rect();
        EXPECT_LE(ansicht->height() + 40, ansicht->screen()->availableGeometry().height());
        EXPECT_TRUE(ansicht->layout()->minimumSize().height() <= ansicht->height())
            << "the content needs " << ansicht->layout()->minimumSize().height() << " of " << ansicht->height();
        for (QWidget* widget : ansicht->seite()->findChildren<QWidget*>()) {
            if (!widget->isVisibleTo(ansicht.get()) ||
                !(qobject_cast<QAbstractButton*>(widget) || qobject_cast<QLabel*>(widget)))
                continue;
            SCOPED_TRACE(widget->objectName().toStdString() + " " + widget->metaObject()->className());
            const QRect ort(widget->mapTo(ansicht.get(), QPoint(0, 0)), widget->size());
            EXPECT_TRUE(fenster.contains(ort)) << ort.y() << "+" << ort.height() << " in " << fenster.height();
            const int noetig = widget->hasHeightForWidth() ? widget->heightForWidth(widget->width())
                                                           : widget->minimumSizeHint().height();
            EXPECT_GE(widget->height(), noetig);
        }
    }
};

TEST_F(Bildschirm, jedeSeitePasstAufDenBildschirm) {
    QStringList zwoelf;
    for (int i = 0; i < 12; ++i)
        zwoelf << clip;
    oeffneFenster({zwoelf, QStringLiteral("Pass 1 - Reading sector 1/2, 0 files found"), true});
    const QSize platz = ansicht->screen()->availableGeometry().size();
    // Where there is room, the window keeps its 780 × 580; where there isn't, it takes what there is.
    EXPECT_EQ(ansicht->minimumSize(), QSize(780, 580).boundedTo(platz - QSize(0, 40)));

    klicke("ordnerWaehlen");
    frei = 1000; // the low-space warning, the tallest the folder box gets
    klicke("neuEinlesen");
    {
        SCOPED_TRACE("vorbereitung");
        allesSichtbar();
    }
    QTest::mouseClick(ansicht->findChildren<LaufwerkKnopf*>().first(), Qt::LeftButton);
    klicke("starten");
    ASSERT_TRUE(warteBis([&] { return ansicht->suche().funde().size() == 12; }));
    {
        SCOPED_TRACE("laufend");
        allesSichtbar();
    }
    klicke("abbrechen");
    ASSERT_TRUE(warteBis([&] { return seite() == QLatin1String("ergebnis"); }));
    // A failed save adds the longest variant: the error under the buttons.
    for (const auto& fund : ansicht->suche().funde())
        QFile::remove(fund->url());
    klicke("speichern");
    {
        SCOPED_TRACE("ergebnis");
        allesSichtbar();
        EXPECT_GT(kind<FundRaster>("raster")->viewport()->height(), 0) << "the grid shrinks, and still shows";
    }

    // Rendered at the screen's scale: twice the pixels at scale 2.
    const QImage bild = ansicht->grab().toImage();
    EXPECT_EQ(bild.size(), ansicht->size() * ansicht->devicePixelRatioF());
    EXPECT_EQ(ansicht->devicePixelRatioF(), qEnvironmentVariableIsSet("QT_SCALE_FACTOR")
                                                ? qEnvironmentVariable("QT_SCALE_FACTOR").toDouble()
                                                : ansicht->devicePixelRatioF());
}

TEST_F(Bildschirm, fehlerseitePasstAufDenBildschirm) {
    oeffneFenster();
    antwortDesDialogs = ordner.filePath(QStringLiteral("karte.img/darunter")); // a file can't hold a folder
    klicke("ordnerWaehlen");
    QTest::mouseClick(ansicht->findChildren<LaufwerkKnopf*>().first(), Qt::LeftButton);
    klicke("starten");
    ASSERT_EQ(seite(), QStringLiteral("fehler"));
    allesSichtbar();
}

} // namespace
