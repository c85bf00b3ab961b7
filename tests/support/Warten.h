// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QTest>

#include <utility>

// Runs the event loop until `bedingung` holds or `ms` have passed; whether it held.
template <typename F> bool warteBis(F bedingung, int ms = 10000) {
    return QTest::qWaitFor(std::move(bedingung), ms);
}
