// Animated images: a sequence of frames of one size shown one after the other, looping
// forever. Written as animated WebP with libwebp (lossy, every frame whole), which every
// current browser plays.
#pragma once

#include <string>
#include <vector>

#include "imaging/image.h"

namespace trelmo {

// Writes `frames` (all of one size, any pixel format; alpha is dropped) to `path`, each
// shown for `frame_ms` milliseconds, looping forever. The file is written atomically.
// Throws Error naming the file for no frames, frames of different sizes, a size beyond the
// format's 16383 pixels, or a failed encode or write.
void write_animation(const std::string& path, const std::vector<Image>& frames, int frame_ms);

}  // namespace trelmo
