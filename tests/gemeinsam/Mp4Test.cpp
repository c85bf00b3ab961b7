// SPDX-License-Identifier: GPL-3.0-or-later
#include "gemeinsam/Mp4Box.h"
#include "gemeinsam/Mp4Endung.h"

#include <QByteArray>

#include <gtest/gtest.h>
#include <optional>
#include <string>

namespace {

// One rule for the raw copy, the repair and the finds: a cut clip is either continued and repaired or neither.
TEST(Mp4Endung, nurVideoendungenDerQuicktimeFamilie_inJederSchreibweise) {
    const struct {
        const char* name;
        bool unsere;
    } faelle[] = {
        {"f0001000.mp4", true},
        {"/w/fund.1/f0008320_ftyp.mov", true},
        {"F0001000.MP4", true},
        {"f1.3gp", true},
        {"f1.3G2", true},
        {"clip.m4v", true},
        {"f1.tar.mov", true},
        {"f1.m4a", false},      // sound only
        {"f1.heic", false},     // a photo in the same container
        {"f1.mts", false},      // AVCHD
        {".f1.mp4.roh", false}, // the raw copy beside a find
        {"f1.mp4-repariert", false},
        {"f1.mp", false},
        {"f1.mp44", false},
        {"f1.", false},
        {"mp4", false},
        {"/w/a.mp4/f1", false}, // a dot in a folder's name is no ending
        {"", false},
    };
    for (const auto& fall : faelle)
        EXPECT_EQ(mp4::hatEndung(fall.name), fall.unsere) << fall.name;
}

TEST(Mp4Box, kopf_liestGroesseUndArt_auchDie64Bit_undNurWasDaIst) {
    const struct {
        const char* name;
        const char* hex;
        std::optional<std::uint64_t> groesse; // none: no header
        std::uint64_t kopfLaenge;
        bool stimmig;
    } faelle[] = {
        {"kurz", "00000018667479", std::nullopt, 0, false},
        {"ftyp", "0000001866747970", 24, 8, true},
        {"bisZumEnde", "000000006d646174", 0, 8, true},
        {"64Bit", "000000016d646174000000010000001c", (std::uint64_t{1} << 32) + 28, 16, true},
        {"64BitAbgeschnitten", "000000016d646174000000", std::nullopt, 0, false},
        {"64BitNochNull", "000000016d6461740000000000000000", 0, 16, true},
        {"kleinerAlsKopf", "0000000466726565", 4, 8, false},
        {"64BitKleinerAlsKopf", "000000016d6461740000000000000008", 8, 16, false},
    };
    for (const auto& fall : faelle) {
        const QByteArray daten = QByteArray::fromHex(fall.hex);
        const std::optional<mp4::Boxkopf> kopf = mp4::liesKopf(reinterpret_cast<const std::uint8_t*>(daten.constData()),
                                                               static_cast<std::size_t>(daten.size()));
        ASSERT_EQ(kopf.has_value(), fall.groesse.has_value()) << fall.name;
        if (!kopf)
            continue;
        EXPECT_EQ(kopf->groesse, *fall.groesse) << fall.name;
        EXPECT_EQ(kopf->kopfLaenge, fall.kopfLaenge) << fall.name;
        EXPECT_EQ(kopf->stimmig(), fall.stimmig) << fall.name;
        EXPECT_EQ(std::string(kopf->art, 4), daten.mid(4, 4).toStdString()) << fall.name;
    }
}

} // namespace
