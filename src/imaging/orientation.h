// The Orientation tag of EXIF and TIFF (values 1 ... 8): how the stored rows and columns are
// turned to show the picture upright. 1 is as stored; 2 mirrored left to right; 3 turned
// 180 degrees; 4 mirrored top to bottom; 5 transposed (mirrored about the main diagonal);
// 6 turned 90 degrees clockwise; 7 transversed (mirrored about the other diagonal); 8 turned
// 90 degrees anticlockwise. Values 5 to 8 swap the width and the height.
#pragma once

#include <cstddef>

#include "imaging/image.h"

namespace trelmo {

// True for the orientations that swap width and height (5 to 8).
bool orientation_transposes(int orientation);

// The image as it is shown upright. Unknown values (0, 9 and above) leave it as stored.
Image apply_orientation(Image image, int orientation);

}  // namespace trelmo
