// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QImage>
#include <QSize>

#include <cstdint>

struct AVFrame;
struct AVRational;

// How a decoded frame becomes the upright thumbnail: the turn from the stream's display matrix, the
// shape of its pixels and the size it is scaled to. Pure apart from `alsBild`, which runs swscale.
namespace Bildlage {

// The largest thumbnail; smaller frames stay as they are.
inline constexpr QSize grenze{480, 270};

// Clockwise turn (0, 90, 180 or 270 degrees) that brings the frame upright. `matrix` is FFmpeg's
// 3 × 3 display matrix; without one there is nothing to turn.
int drehung(const std::int32_t* matrix);

// Size of the upright thumbnail: pixels stretched by the sample aspect ratio (ignored when it is not
// positive), turned by `drehung`, scaled down to fit `rahmen` keeping the shape, never enlarged.
QSize zielgroesse(QSize pixel, AVRational seitenverhaeltnis, int drehung, QSize rahmen = Bildlage::grenze);

// Scales `bild` to `zielgroesse` and turns it upright. Null image when the frame cannot be converted.
QImage alsBild(const AVFrame& bild, AVRational seitenverhaeltnis, int drehung);

} // namespace Bildlage
