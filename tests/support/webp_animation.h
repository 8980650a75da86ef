// An animated WebP file decoded in a test: its canvas, loop count and every frame.
#pragma once

#include <webp/demux.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "support/test_support.h"

namespace trelmo::test {

// One frame: when it ends (milliseconds from the start) and its RGBA pixels.
struct DecodedFrame {
    int timestamp = 0;
    std::vector<std::uint8_t> rgba;
};

struct DecodedAnimation {
    int width = 0, height = 0, loops = -1;
    std::vector<DecodedFrame> frames;
};

// The animation in the file at `path` as RGBA frames; no frames when it cannot be decoded.
inline DecodedAnimation decode_animation(const std::string& path) {
    const std::string bytes = read_file(path);
    WebPData data{reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()};
    WebPAnimDecoderOptions options;
    WebPAnimDecoderOptionsInit(&options);
    options.color_mode = MODE_RGBA;
    WebPAnimDecoder* dec = WebPAnimDecoderNew(&data, &options);
    DecodedAnimation a;
    if (dec == nullptr) {
        return a;
    }
    WebPAnimInfo info;
    WebPAnimDecoderGetInfo(dec, &info);
    a.width = static_cast<int>(info.canvas_width);
    a.height = static_cast<int>(info.canvas_height);
    a.loops = static_cast<int>(info.loop_count);
    while (WebPAnimDecoderHasMoreFrames(dec)) {
        std::uint8_t* rgba = nullptr;
        DecodedFrame f;
        if (!WebPAnimDecoderGetNext(dec, &rgba, &f.timestamp)) {
            break;
        }
        f.rgba.assign(rgba, rgba + static_cast<std::size_t>(a.width) * a.height * 4);
        a.frames.push_back(std::move(f));
    }
    WebPAnimDecoderDelete(dec);
    return a;
}

}  // namespace trelmo::test
