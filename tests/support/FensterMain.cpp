// SPDX-License-Identifier: GPL-3.0-or-later
// GoogleTest main for widget tests, run under the offscreen platform.
#include "support/TestUmgebung.h"

#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    setzeTestUmgebung();
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
