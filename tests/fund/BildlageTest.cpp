// SPDX-License-Identifier: GPL-3.0-or-later
#include "fund/Bildlage.h"

extern "C" {
#include <libavutil/rational.h>
}

#include <array>
#include <cmath>
#include <cstdint>
#include <gtest/gtest.h>

namespace {

// A track header's matrix as cameras and phones write it (16.16 fixed point): a turn by `grad`
// clockwise on display. A phone held upright writes 90.
std::array<std::int32_t, 9> gedreht(double grad) {
    const double bogen = grad * M_PI / 180.0;
    const auto fest = [](double wert) { return static_cast<std::int32_t>(std::lround(wert * 65536.0)); };
    return {fest(std::cos(bogen)),
            fest(std::sin(bogen)),
            0,
            fest(-std::sin(bogen)),
            fest(std::cos(bogen)),
            0,
            0,
            0,
            1 << 30};
}

} // namespace

// The result is the nearest quarter turn within 0 to 270: 89.6 snaps to 90, 44 falls back to 0,
// and -90 comes out as 270.
TEST(Bildlage, drehung_folgtDerAnzeigematrix) {
    const struct {
        double grad;
        int erwartet;
    } faelle[] = {{0, 0}, {90, 90}, {180, 180}, {270, 270}, {-90, 270}, {89.6, 90}, {450, 90}, {44, 0}};
    for (const auto& fall : faelle)
        EXPECT_EQ(Bildlage::drehung(gedreht(fall.grad).data()), fall.erwartet) << fall.grad;
    EXPECT_EQ(Bildlage::drehung(nullptr), 0);
    // A matrix of zeros describes no direction at all, so it has to count as upright, just like a
    // missing one.
    const std::int32_t leer[9] = {};
    EXPECT_EQ(Bildlage::drehung(leer), 0);
}

// The picture has to fit into 480×270 after stretching by the pixel aspect ratio and turning. For
// 1920×1080 turned by 90 the upright shape is 1080×1920; the height limits it, and 1080 · 270 /
// 1920 = 151.9 rounds to 152. A side that would round to 0 stays at 1, an aspect ratio that is not
// positive counts as square, and an empty input gives an empty size.
TEST(Bildlage, zielgroesse_passtHineinOhneVergroesserung) {
    const struct {
        const char* name;
        QSize pixel;
        AVRational sar;
        int drehung;
        QSize erwartet;
    } faelle[] = {
        {"1080p verkleinert", {1920, 1080}, {1, 1}, 0, {480, 270}},
        {"klein bleibt klein", {320, 180}, {1, 1}, 0, {320, 180}},
        {"hochkant durch Drehung", {1920, 1080}, {1, 1}, 90, {152, 270}},
        {"180 Grad behaelt die Form", {1920, 1080}, {1, 1}, 180, {480, 270}},
        {"4:3 an der Hoehe begrenzt", {1440, 1080}, {1, 1}, 0, {360, 270}},
        {"anamorph gestreckt", {1440, 1080}, {4, 3}, 0, {480, 270}},
        {"anamorph klein", {240, 180}, {2, 1}, 0, {480, 180}},
        {"unbekanntes Seitenverhaeltnis", {320, 180}, {0, 1}, 0, {320, 180}},
        {"negatives Seitenverhaeltnis", {320, 180}, {-1, 1}, 0, {320, 180}},
        {"extrem schmal", {2, 10000}, {1, 1}, 0, {1, 270}},
        {"extrem breit", {100000, 2}, {1, 1}, 0, {480, 1}},
        {"leer", {0, 1080}, {1, 1}, 0, {}},
    };
    for (const auto& fall : faelle)
        EXPECT_EQ(Bildlage::zielgroesse(fall.pixel, fall.sar, fall.drehung), fall.erwartet) << fall.name;
}
