// How far each simulated view is from the sequence image it should show, and which other
// image is nearest: a view that shows another image than its own (a wrong sequence direction,
// a broken print) is found at once.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "imaging/image.h"

namespace trelmo {

// The mean absolute difference of two images of one size over their colour samples, both
// taken as 8-bit RGB (by the rules of paste), on 0-255. Throws Error for images of
// different sizes.
double mean_difference(const Image& a, const Image& b);

struct ViewMatch {
    double own = 0.0;                    // the difference from the view's own image
    std::optional<std::size_t> nearest;  // the nearest of the other images, when there are any
    double nearest_difference = 0.0;     // and its difference
    // True when another image is nearer than the view's own.
    bool other_is_nearer() const { return nearest && nearest_difference < own; }
};

// View k against every image of `expected`, whose element k is the image view k should show
// (all of one size); the differences are computed in parallel. The nearest other image is
// the first of the smallest difference.
std::vector<ViewMatch> compare_views(const std::vector<Image>& views,
                                     const std::vector<Image>& expected);

}  // namespace trelmo
