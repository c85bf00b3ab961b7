// SPDX-License-Identifier: GPL-3.0-or-later
// GoogleTest main for widget tests, run under the offscreen platform.
#include "support/TestUmgebung.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    setzeTestUmgebung();
    // What the program remembers between runs stays out of the home of whoever runs the tests, and so does
    // what a window started by a test remembers.
    const QTemporaryDir einstellungen;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(einstellungen.path()));
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
