// SPDX-License-Identifier: GPL-3.0-or-later
#include "ansichten/TestVorgaben.h"

#include "ansichten/Hauptansicht.h"

#include <QApplication>
#include <QPixmap>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <cctype>
#include <chrono>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <locale.h>
#include <unistd.h>

namespace TestVorgaben {

// Without test images the defaults come back untouched and the other variables are not even read.
Vorgaben lies(const AnsichtUmgebung& umgebung) {
    Vorgaben vorgaben;
    if (!umgebung.testAbbilder())
        return vorgaben;
    vorgaben.aktiv = true;
    if (const auto ziel = umgebung.variable("KADRELLO_ZIEL"))
        vorgaben.ziel = QString::fromLocal8Bit(*ziel);
    // An unset variable is an empty optional and compares unequal, so it counts as off, as do
    // "true" or "1 ".
    vorgaben.autostart = umgebung.variable("KADRELLO_AUTOSTART") == std::optional<QByteArray>("1");
    if (const auto bild = umgebung.variable("KADRELLO_BILD")) {
        vorgaben.bild = QString::fromLocal8Bit(*bild);
        vorgaben.nachSekunden = verzoegerung(umgebung.variable("KADRELLO_BILD_NACH"));
    }
    return vorgaben;
}

double verzoegerung(const std::optional<QByteArray>& wert) {
    constexpr double standard = 3.0;
    // strtod would skip leading white space, so it is turned away here first. The cast matters
    // because isspace is undefined for negative char values.
    if (!wert || wert->isEmpty() || std::isspace(static_cast<unsigned char>(wert->front())))
        return standard;
    // The C locale's notation whatever the process locale says ("0.5", never "0,5"), as strtod reads it.
    const locale_t c = newlocale(LC_ALL_MASK, "C", locale_t{});
    if (c == locale_t{})
        return standard;
    char* ende = nullptr;
    const double sekunden = strtod_l(wert->constData(), &ende, c);
    freelocale(c);
    // The number has to reach the end of the value: "0.5" gives 0.5, while "0,5" stops at the
    // comma and falls back to 3. "inf" and overflows such as "1e999" fail the second test.
    // Negative numbers pass; planeSchnappschuss raises them to 0.
    if (ende != wert->constData() + wert->size() || !std::isfinite(sekunden))
        return standard;
    return sekunden;
}

QString bildName(const QString& pfad, int index) {
    if (index == 0)
        return pfad;
    QString name = pfad;
    return name.replace(QStringLiteral(".png"), QStringLiteral("-%1.png").arg(index));
}

namespace {

// The visible top-level widgets in the order their windows were made.
QList<QWidget*> sichtbareFenster() {
    QList<QWidget*> fenster;
    const QWidgetList widgets = QApplication::topLevelWidgets();
    // The outer loop runs over the windows because their order decides the result; topLevelWidgets
    // promises none.
    for (QWindow* window : QGuiApplication::topLevelWindows()) {
        for (QWidget* widget : widgets)
            if (widget->windowHandle() == window && widget->isVisible())
                fenster.append(widget);
    }
    return fenster;
}

} // namespace

QStringList schreibeBilder(const QString& pfad) {
    QStringList geschrieben;
    const QList<QWidget*> fenster = sichtbareFenster();
    for (int i = 0; i < fenster.size(); ++i) {
        // The main view may be the window itself or sit somewhere inside it; windows with neither
        // are skipped.
        auto* ansicht = qobject_cast<Hauptansicht*>(fenster[i]);
        if (!ansicht)
            ansicht = fenster[i]->findChild<Hauptansicht*>();
        if (!ansicht)
            continue;
        const QPixmap bild = ansicht->grab();
        // The index counts skipped windows too, so the numbers in the file names can have gaps.
        const QString name = bildName(pfad, i);
        if (!bild.isNull() && bild.save(name, "PNG"))
            geschrieben.append(name);
    }
    return geschrieben;
}

void planeSchnappschuss(const QString& pfad, double sekunden) {
    // Limits the delay to 0 … 1e9 seconds before the cast, so the product fits into qint64; 2.5
    // becomes 2500 ms.
    const auto ms = std::chrono::milliseconds(static_cast<qint64>(std::max(0.0, std::min(sekunden, 1e9)) * 1000.0));
    QTimer::singleShot(ms, QCoreApplication::instance(), [pfad] {
        schreibeBilder(pfad);
        // No orderly shutdown: a snapshot is all this run was for, and evaluation workers may still be running.
        std::fflush(stdout);
        // _exit doesn't flush stdio's buffers, hence the fflush just before it.
        _exit(0);
    });
}

} // namespace TestVorgaben
