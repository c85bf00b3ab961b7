// SPDX-License-Identifier: GPL-3.0-or-later
// GoogleTest main for tests of the core: a QGuiApplication gives them an event loop and image plugins.
#include "support/TestUmgebung.h"

#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    setzeTestUmgebung();
    // What the program remembers between runs stays out of the home of whoever runs the tests, and so does
    // what a window started by a test remembers.
    const QTemporaryDir einstellungen;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(einstellungen.path()));
    ::testing::InitGoogleTest(&argc, argv);
    QGuiApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
