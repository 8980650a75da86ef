// The warp's four bicubic taps are the engine's filter at the four distances.
#include "views/keys_taps.h"

#include <gtest/gtest.h>

#include "imaging/bicubic.h"

namespace trelmo {
namespace {

TEST(KeysTaps, AreTheEngineFilterAtTheFourDistances) {
    for (const double f : {0.0, 0.001, 0.25, 0.3, 0.5, 0.618, 0.75, 0.999}) {
        const KeysTaps t = keys_taps(static_cast<float>(f));
        EXPECT_NEAR(t.w[0], keys_cubic(1.0 + f), 1e-6) << f;
        EXPECT_NEAR(t.w[1], keys_cubic(f), 1e-6) << f;
        EXPECT_NEAR(t.w[2], keys_cubic(1.0 - f), 1e-6) << f;
        EXPECT_NEAR(t.w[3], keys_cubic(2.0 - f), 1e-6) << f;
    }
}

}  // namespace
}  // namespace trelmo
