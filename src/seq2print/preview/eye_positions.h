// Where the eye is as it moves across the lens cell: positions t in [0, 1] from the far left
// to the far right on a grid of equal steps (a slider, the frames of an animation), the view
// seen at a position, the steps of the strip centres, and the sweep of the preview animation.
// Every front end of the preview places the eye with these, so a view count, a slider step
// and an animation frame mean the same position everywhere.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace trelmo {

// The eye position of step `step` of `steps`: the centre of the step, (step + 0.5) / steps.
double eye_at_step(std::int64_t step, std::int64_t steps);

// The step of `steps` whose centre is nearest eye position t (clamped to the grid).
std::int64_t step_at_eye(double t, std::int64_t steps);

// The view (from 0, in the order the eye meets them moving right) at eye position t.
std::int64_t view_at_eye(double t, std::int64_t views);

// On a grid of `per_view` steps per view: the step of view k's strip centre.
std::int64_t strip_centre_step(std::int64_t k, std::int64_t per_view);

// The view whose strip centre comes next from step `step` moving right (direction > 0) or
// left (direction < 0), from a centre to the next one and from between two centres to the
// nearer one in that direction; nothing beyond the first or the last view.
std::optional<std::int64_t> next_strip_centre(std::int64_t step, std::int64_t per_view,
                                              std::int64_t views, int direction);

// The steps of one way of the preview's sweep across the cell: two per view, 24 to 48.
std::int64_t sweep_steps(std::int64_t views);

// The eye positions of the preview's sweep: from the far left to the far right on a grid of
// sweep_steps(views), then back, the two ends not repeated.
std::vector<double> sweep_eye_positions(std::int64_t views);

}  // namespace trelmo
