// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <ctime>

// Called first in every test main, before Qt reads the environment.
inline void setzeTestUmgebung() {
    // CTest lists the tests before it applies their environment; no display is needed for that either.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Every machine gives the tests the same clock and the same number formats.
    qputenv("TZ", "Europe/Berlin");
    tzset();
    qputenv("LC_ALL", "C.UTF-8");
}
