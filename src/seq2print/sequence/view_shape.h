// Whether a view of a sequence is stretched: every view is fitted to the picture size that
// file 1 gives, so a view of another shape than view 1 is stretched or squeezed to it. A
// difference within rounding is not a stretch; the warning names both views and their sizes.
#pragma once

#include <string>

#include "imaging/codecs/image_file.h"

namespace trelmo {

// True when `view` (upright) is of another shape than `first` (view 1's, upright): their
// aspects differ by more than 1 %, or bringing the view to view 1's aspect would move a side
// of it by more than one pixel (whichever side moves least). Views of one aspect at another
// size are scaled alike and not stretched.
bool stretched_to(ImageSize view, ImageSize first);

// The warning for a view stretched to view 1's shape; paths as the user gave them.
std::string stretched_view_warning(const std::string& view_path, ImageSize view,
                                   const std::string& first_path, ImageSize first);

}  // namespace trelmo
