// The eye's positions on grids of steps: the centres of the steps, the view at a position,
// stepping from strip centre to strip centre, and the sweep of the preview animation.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "seq2print/preview/eye_positions.h"

namespace trelmo {
namespace {

// Step s of n has its centre at (s + 0.5) / n, so step 3 of 4 lies at 3.5 / 4 = 0.875. Each step
// must survive the way there and back.
TEST(EyePositions, StepsAreTheirCentresAndComeBackFromThem) {
    EXPECT_DOUBLE_EQ(eye_at_step(0, 4), 0.125);
    EXPECT_DOUBLE_EQ(eye_at_step(3, 4), 0.875);
    for (const std::int64_t steps : {1, 2, 15, 45}) {
        for (std::int64_t s = 0; s < steps; ++s) {
            EXPECT_EQ(step_at_eye(eye_at_step(s, steps), steps), s) << s << " of " << steps;
        }
    }
    // Both ends belong to the range: 1.0 * 4 is 4, one past the last step, and must be held at 3.
    EXPECT_EQ(step_at_eye(0.0, 4), 0);
    EXPECT_EQ(step_at_eye(1.0, 4), 3);
    EXPECT_EQ(step_at_eye(0.5, 4), 2);  // between steps 1 and 2: the later one
}

TEST(EyePositions, TheViewAtAPosition) {
    struct Case {
        double t;
        std::int64_t views, view;
    };
    // The view is t * views rounded down: 0.33 * 3 = 0.99 is still view 0, 0.34 * 3 = 1.02 is view
    // 1.
    for (const Case& c : {Case{0.0, 3, 0}, Case{0.33, 3, 0}, Case{0.34, 3, 1}, Case{0.999, 3, 2},
                          Case{1.0, 3, 2}, Case{0.5, 1, 0}, Case{0.5, 12, 6}}) {
        EXPECT_EQ(view_at_eye(c.t, c.views), c.view) << c.t << " of " << c.views;
    }
}

// Three views on 15 steps each: their centres are steps 7, 22 and 37.
TEST(EyePositions, StepsGoFromStripCentreToStripCentre) {
    EXPECT_EQ(strip_centre_step(0, 15), 7);
    EXPECT_EQ(strip_centre_step(2, 15), 37);
    struct Case {
        std::int64_t step;
        int direction;
        std::optional<std::int64_t> view;
    };
    // The centre must lie strictly beyond the step: from 7 forwards comes view 1 at step 22, not
    // view 0 again. Past the last centre the result is empty; it does not wrap round.
    const std::vector<Case> cases = {
        {7, +1, 1},  {0, +1, 0},  {10, +1, 1}, {22, +1, 2}, {36, +1, 2}, {37, +1, {}}, {44, +1, {}},
        {22, -1, 0}, {25, -1, 1}, {37, -1, 1}, {44, -1, 2}, {8, -1, 0},  {7, -1, {}},  {3, -1, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(next_strip_centre(c.step, 15, 3, c.direction), c.view)
            << "from " << c.step << " towards " << c.direction;
    }
}

TEST(EyePositions, TheSweepGoesAcrossAndBackWithoutRepeatingItsEnds) {
    // These agree with two steps per view held between 24 and 48: 6 is raised to 24, 36 stays, 400
    // is cut to 48.
    EXPECT_EQ(sweep_steps(3), 24);
    EXPECT_EQ(sweep_steps(18), 36);
    EXPECT_EQ(sweep_steps(200), 48);
    for (const std::int64_t views : {3, 18, 200}) {
        const std::int64_t n = sweep_steps(views);
        const std::vector<double> eyes = sweep_eye_positions(views);
        // n positions out and n - 2 back: 46 for n = 24, ending on step 1, so a loop back to step
        // 0 shows neither end twice running.
        ASSERT_EQ(eyes.size(), static_cast<std::size_t>(2 * n - 2));
        EXPECT_DOUBLE_EQ(eyes.front(), 0.5 / static_cast<double>(n));
        EXPECT_DOUBLE_EQ(eyes[static_cast<std::size_t>(n - 1)], 1.0 - 0.5 / static_cast<double>(n));
        EXPECT_DOUBLE_EQ(eyes.back(), 1.5 / static_cast<double>(n));
        for (std::size_t i = 1; i < eyes.size(); ++i) {
            const bool out = i < static_cast<std::size_t>(n);
            EXPECT_EQ(eyes[i] > eyes[i - 1], out) << i;
        }
    }
}

}  // namespace
}  // namespace trelmo
