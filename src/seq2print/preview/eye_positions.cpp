// The eye's positions across the cell on grids of steps.
#include "seq2print/preview/eye_positions.h"

#include <algorithm>
#include <cmath>

namespace trelmo {

// Needs `steps` above 0. The half step keeps the eye off both ends of the cell: step 0 of 24 lies
// at about 0.021 and step 23 at about 0.979.
double eye_at_step(std::int64_t step, std::int64_t steps) {
    return (static_cast<double>(step) + 0.5) / static_cast<double>(steps);
}

std::int64_t step_at_eye(double t, std::int64_t steps) {
    // Undoes eye_at_step. At t = 0 the value is -0.5, which lround takes away from zero to -1, so
    // the clamp below is needed even for t within [0, 1].
    const auto s = static_cast<std::int64_t>(std::lround(t * static_cast<double>(steps) - 0.5));
    return std::clamp<std::int64_t>(s, 0, std::max<std::int64_t>(0, steps - 1));
}

std::int64_t view_at_eye(double t, std::int64_t views) {
    // The cast cuts off the fraction, so each view owns an equal share of [0, 1]. t = 1 gives
    // `views` itself and is clamped to the last view.
    const auto k = static_cast<std::int64_t>(t * static_cast<double>(views));
    return std::clamp<std::int64_t>(k, 0, std::max<std::int64_t>(0, views - 1));
}

std::int64_t strip_centre_step(std::int64_t k, std::int64_t per_view) {
    return k * per_view + per_view / 2;
}

std::optional<std::int64_t> next_strip_centre(std::int64_t step, std::int64_t per_view,
                                              std::int64_t views, int direction) {
    const std::int64_t from = step - per_view / 2;  // steps past view 0's centre
    std::int64_t k = 0;
    if (direction > 0) {
        // Division truncates toward zero, so a step before view 0's centre needs its own case:
        // with 4 steps per view, step 1 gives from = -1, and -1 / 4 + 1 would skip view 0.
        k = from >= 0 ? from / per_view + 1 : 0;
    } else {
        k = from <= 0 ? -1 : (from % per_view == 0 ? from / per_view - 1 : from / per_view);
    }
    if (k < 0 || k >= views) {
        return std::nullopt;
    }
    return k;
}

std::int64_t sweep_steps(std::int64_t views) {
    return std::clamp<std::int64_t>(2 * views, 24, 48);
}

std::vector<double> sweep_eye_positions(std::int64_t views) {
    const std::int64_t per_sweep = sweep_steps(views);
    std::vector<double> eyes;
    for (std::int64_t f = 0; f < per_sweep; ++f) {
        eyes.push_back(eye_at_step(f, per_sweep));
    }
    // Starting at per_sweep - 2 and ending at 1 keeps a looped animation from pausing on its end
    // frames: 24 steps make 24 + 22 = 46 positions.
    for (std::int64_t f = per_sweep - 2; f >= 1; --f) {
        eyes.push_back(eye_at_step(f, per_sweep));
    }
    return eyes;
}

}  // namespace trelmo
