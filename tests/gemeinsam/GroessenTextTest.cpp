// SPDX-License-Identifier: GPL-3.0-or-later
#include "gemeinsam/GroessenText.h"

#include <gtest/gtest.h>

namespace {

// Checks groessenText against a table of byte counts and their German texts, with units in steps
// of 1000 and a decimal comma.
struct Fall {
    qint64 bytes;
    const char* text;
};

class GroessenTextTest : public ::testing::TestWithParam<Fall> {};

TEST_P(GroessenTextTest, gibtDenDezimalenText) {
    EXPECT_EQ(groessenText(GetParam().bytes), QString::fromUtf8(GetParam().text));
}

INSTANTIATE_TEST_SUITE_P(Tabelle, GroessenTextTest,
                         ::testing::Values(Fall{0, "Null KB"}, Fall{1, "1 Byte"}, Fall{999, "999 Byte"},
                                           Fall{1000, "1 KB"}, Fall{1499, "1 KB"}, Fall{1500, "2 KB"},
                                           Fall{999'499, "999 KB"}, Fall{999'500, "1 MB"}, Fall{1'500'000, "1,5 MB"},
                                           Fall{12'345'678, "12,3 MB"}, Fall{999'950'000, "1 GB"},
                                           Fall{2'340'000'000, "2,34 GB"}, Fall{5'000'000'000, "5 GB"},
                                           Fall{4'294'967'296, "4,29 GB"}, Fall{1'234'567'890'123, "1,23 TB"},
                                           Fall{INT64_MAX, "9,22 EB"}),
                         [](const auto& fall) { return std::to_string(fall.param.bytes); });

} // namespace
