// Letting go of a large image off the window's thread: returning gigabytes to the system takes
// long enough to hold up the screen that comes next. The next job waits for it before it
// weighs the free memory.
#pragma once

#include "imaging/image.h"

namespace trelmo {

// Frees `image` on a thread of its own.
void release_in_background(Image&& image);

// Returns once every image handed to release_in_background has been freed.
void wait_for_releases();

}  // namespace trelmo
