// GoogleTest main for tests of the core: a QGuiApplication gives them an event loop and image plugins.
#include <QGuiApplication>
#include <gtest/gtest.h>

#include <ctime>

int main(int argc, char** argv) {
    // CTest lists the tests before it applies their environment; no display is needed for that either.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Every machine gives the tests the same clock and the same number formats.
    qputenv("TZ", "Europe/Berlin");
    tzset();
    qputenv("LC_ALL", "C.UTF-8");
    ::testing::InitGoogleTest(&argc, argv);
    QGuiApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
