// SPDX-License-Identifier: GPL-3.0-or-later
// GoogleTest main for tests of the core: a QGuiApplication gives them an event loop and image plugins.
#include "support/TestUmgebung.h"

#include <QGuiApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    setzeTestUmgebung();
    ::testing::InitGoogleTest(&argc, argv);
    QGuiApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
