// The test of a view's shape against view 1's, and its warning.
#include "seq2print/sequence/view_shape.h"

#include <algorithm>
#include <cmath>

#include "base/message_text.h"

namespace trelmo {

namespace {

std::string size_text(ImageSize s) {
    return std::to_string(s.width) + " x " + std::to_string(s.height) + " pixels";
}

}  // namespace

bool stretched_to(ImageSize view, ImageSize first) {
    if (view.width == 0 || view.height == 0 || first.width == 0 || first.height == 0) {
        return false;  // an empty image is refused where it is read
    }
    // In long double the products of two 32-bit sides are exact.
    const long double w = view.width, h = view.height;
    const long double w1 = first.width, h1 = first.height;
    // |w h1 - h w1| / w1 is how far the view's height is from view 1's aspect at the view's
    // width, the same over h1 its width at its height.
    const long double cross = std::fabs(w * h1 - h * w1);
    const bool aspect = cross > 0.01L * h * w1;
    const bool pixels = cross > std::max(w1, h1);
    return aspect || pixels;
}

std::string stretched_view_warning(const std::string& view_path, ImageSize view,
                                   const std::string& first_path, ImageSize first) {
    return "The view " + quoted_path_for_message(view_path) + " (" + size_text(view) +
           ") is of another shape than view 1 " + quoted_path_for_message(first_path) + " (" +
           size_text(first) + ") and is stretched to view 1's shape.";
}

}  // namespace trelmo
