// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The evaluation pool of a test process, as the program has one, and the door a search uses to evaluate a find.
#include "fund/AuswertungsPool.h"
#include "fund/Fund.h"

#include <QCoreApplication>

#include <memory>

// Made with the standard settings on first use; its workers end just before the application object.
inline std::shared_ptr<AuswertungsPool> testPool() {
    static const std::shared_ptr<AuswertungsPool> pool = [] {
        qAddPostRoutine([] { testPool()->beende(); });
        return std::make_shared<AuswertungsPool>(AuswertungsPool::standard());
    }();
    return pool;
}

// Starts the one evaluation of `fund` on that pool, as a search does.
inline void werteAus(Fund& fund) {
    testPool()->werteAus(fund);
}
