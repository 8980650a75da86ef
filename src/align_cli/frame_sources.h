// Where trelmo-align's frames come from, in left-to-right order: a folder's image files in
// natural name order (numbers compared as numbers: a camera's IMG_9.JPG before IMG_10.JPG),
// turned round by the folder's indicator RL.txt or by --order; two files of a pair; the views
// of an MPO file (in viewpoint order, its JPEG streams held in memory).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "align_cli/align_options.h"
#include "base/cancel_token.h"
#include "imaging/codecs/image_file.h"

namespace trelmo {

struct FrameSource {
    std::string name;                  // for the report and messages
    std::string path;                  // the file (for an MPO view, the MPO file)
    std::vector<std::uint8_t> stream;  // an MPO view's JPEG stream; empty for a file
};

// True when a sorts before b in natural name order.
bool natural_less(const std::string& a, const std::string& b);

// The frames the options name, left to right. Throws Error for a folder without frames, a
// folder that holds an MPO file, and what the MPO reader refuses.
std::vector<FrameSource> list_frames(const AlignOptions& o);

// The frame decoded and turned upright, with its colour profile.
DecodedImage load_frame(const FrameSource& source, const CancelToken& cancel);

}  // namespace trelmo
