// SPDX-License-Identifier: GPL-3.0-or-later
#include "fund/Bildlage.h"

#include "ffmpeg/Frist.h"
#include "ffmpeg/Zeiger.h"

extern "C" {
#include <libavutil/display.h>
}

#include <QTransform>

#include <algorithm>
#include <cmath>

namespace Bildlage {

int drehung(const std::int32_t* matrix) {
    if (matrix == nullptr)
        return 0;
    // FFmpeg reports the counter-clockwise angle the matrix applies; the frame needs the opposite.
    const double winkel = -av_display_rotation_get(matrix);
    // A singular matrix makes FFmpeg return NaN, and rounding that to an integer has no defined
    // result, so such a frame counts as upright.
    if (!std::isfinite(winkel))
        return 0;
    const long viertel = std::lround(winkel / 90.0);
    // The remainder keeps its sign in C++, hence the added 4: -90 degrees gives -1, then 3, so
    // 270. Angles in between snap to the nearest quarter turn, so 100 becomes 90.
    return static_cast<int>(((viertel % 4) + 4) % 4) * 90;
}

QSize zielgroesse(QSize pixel, AVRational seitenverhaeltnis, int drehung, QSize rahmen) {
    if (pixel.width() <= 0 || pixel.height() <= 0)
        return {};
    double breite = pixel.width();
    double hoehe = pixel.height();
    if (seitenverhaeltnis.num > 0 && seitenverhaeltnis.den > 0)
        breite *= av_q2d(seitenverhaeltnis);
    if (drehung == 90 || drehung == 270)
        std::swap(breite, hoehe);
    const double faktor = std::min({1.0, rahmen.width() / breite, rahmen.height() / hoehe});
    const auto seite = [faktor](double laenge, int hoechstens) {
        return std::clamp(static_cast<int>(std::lround(laenge * faktor)), 1, hoechstens);
    };
    return {seite(breite, rahmen.width()), seite(hoehe, rahmen.height())};
}

QImage alsBild(const AVFrame& bild, AVRational seitenverhaeltnis, int drehung) {
    const QSize aufrecht = zielgroesse({bild.width, bild.height}, seitenverhaeltnis, drehung);
    if (aufrecht.isEmpty() || bild.format < 0)
        return {};
    // swscale works in the frame's own orientation; the turn comes after scaling, on few pixels.
    const QSize skaliert = (drehung == 90 || drehung == 270) ? aufrecht.transposed() : aufrecht;
    ffmpeg::Skalierer skalierer(sws_getContext(bild.width, bild.height, static_cast<AVPixelFormat>(bild.format),
                                               skaliert.width(), skaliert.height(), AV_PIX_FMT_RGB24, SWS_AREA, nullptr,
                                               nullptr, nullptr));
    if (!skalierer)
        return {};
    QImage ergebnis(skaliert, QImage::Format_RGB888);
    if (ergebnis.isNull())
        return {};
    std::uint8_t* const ziele[4] = {ergebnis.bits(), nullptr, nullptr, nullptr};
    const int zeilen[4] = {static_cast<int>(ergebnis.bytesPerLine()), 0, 0, 0};
    if (sws_scale(skalierer.get(), bild.data, bild.linesize, 0, bild.height, ziele, zeilen) != skaliert.height())
        return {};
    if (drehung == 0)
        return ergebnis;
    return ergebnis.transformed(QTransform().rotate(drehung));
}

} // namespace Bildlage
