// SPDX-License-Identifier: GPL-3.0-or-later
// The status line a search that read its source to the end leaves, when PhotoRec never drew it.
#include "treiber/Suchlauf.h"

#include <gtest/gtest.h>

namespace {

struct Fall {
    const char* name;
    const char* schirm; // the last "Pass …" line the pane showed, "" for none
    const char* log;
    std::optional<qint64> sektoren;
    const char* zeile;
};

void PrintTo(const Fall& fall, std::ostream* aus) {
    *aus << fall.name;
}

class LetzteZeile : public ::testing::TestWithParam<Fall> {};

const char* const kartenLog = "Disk /dev/loop0 - 67 MB / 64 MiB - 131072 sectors (RO), sector size=512\n"
                              "   P FAT32                          0     131071     131072 [NO NAME]\n"
                              "Analyse\n   P FAT32                          0     131071     131072 [NO NAME]\n"
                              "Pass 0 (blocksize=512) STATUS_FIND_OFFSET\nPass 1 (blocksize=512) STATUS_EXT2_OFF\n"
                              "Pass 1 +1 file\nmov: 1/1 recovered\nTotal: 1 file found\n";

} // namespace

TEST_P(LetzteZeile, nenntDenLetztenDurchgangUndAlleSektoren) {
    EXPECT_EQ(Suchlauf::letzteZeile(GetParam().schirm, GetParam().log, GetParam().sektoren),
              QByteArray(GetParam().zeile));
}

INSTANTIATE_TEST_SUITE_P(
    Faelle, LetzteZeile,
    ::testing::Values(
        Fall{"karteAusDemLog", "", kartenLog, 999, "Pass 1 - Reading sector     131072/131072, 1 files found"},
        Fall{"abbildOhneEtikett", "",
             "   P Unknown                  0   0  1     1   5  4      16384\nPass 1 +3 files\nTotal: 3 files found\n",
             std::nullopt, "Pass 1 - Reading sector      16384/16384, 3 files found"},
        // A source without any partition line: its size counts.
        Fall{"nurDieGroesse", "", "PhotoRec exited normally.\n", 32768,
             "Pass 1 - Reading sector      32768/32768, 0 files found"},
        // What the screen showed last names the whole; the log knows the final count.
        Fall{"schirmUndLog", "Pass 1 - Reading sector       1000/2097152, 2 files found", "Total: 3 files found\n", 4,
             "Pass 1 - Reading sector    2097152/2097152, 3 files found"},
        Fall{"nichtsBekannt", "", "", std::nullopt, ""}),
    [](const auto& fall) { return std::string(fall.param.name); });

// A search that ended early: its log may show PhotoRec further on than the last status line the pane showed.
TEST(ErreichteZeile, nenntDenSektorDenDasLogZeigt) {
    const struct {
        const char* name;
        const char* schirm;
        qint64 reichweite;
        std::optional<qint64> sektoren;
        const char* zeile;
    } faelle[] = {
        {"weiterAlsDerSchirm", "Pass 1 - Reading sector      10000/400000, 2 files found", 16000, 1,
         "Pass 1 - Reading sector      16000/400000, 2 files found"},
        {"nichtWeiter", "Pass 2 - Reading sector      10000/400000, 2 files found", 9000, std::nullopt, ""},
        {"ohneSchirmZaehltDieGroesse", "", 5000, 131072, "Pass 1 - Reading sector       5000/131072, 0 files found"},
        {"nieUeberDasGanze", "Pass 1 - Reading sector         10/400, 0 files found", 900, std::nullopt,
         "Pass 1 - Reading sector        400/400, 0 files found"},
        {"nichtsBekannt", "", 5000, std::nullopt, ""},
        {"nichtsGelesen", "", 0, 131072, ""},
    };
    for (const auto& fall : faelle) {
        SCOPED_TRACE(fall.name);
        EXPECT_EQ(Suchlauf::erreichteZeile(fall.schirm, fall.reichweite, fall.sektoren), QByteArray(fall.zeile));
    }
}
