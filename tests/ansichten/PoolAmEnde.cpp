// Evaluations still running when the tests end use Qt's image plugins, which go with the application object
// when main returns; the pool is drained while that object still lives.
#include "fund/AuswertungsPool.h"

#include <QThreadPool>

#include <gtest/gtest.h>

namespace {

class PoolAmEnde : public ::testing::Environment {
public:
    void TearDown() override {
        auswertungsPool().clear();
        auswertungsPool().waitForDone();
    }
};

[[maybe_unused]] const ::testing::Environment* const poolAmEnde =
    ::testing::AddGlobalTestEnvironment(new PoolAmEnde);

} // namespace
