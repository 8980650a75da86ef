// Depth maps opened at the picture's size, and the focus depth around a pixel.
#include "views/depth_map.h"

#include <algorithm>
#include <vector>

#include "base/message_text.h"
#include "imaging/codecs/codec.h"
#include "imaging/image_ops.h"
#include "views/depth_row.h"

namespace trelmo {

namespace {

std::string size_text(std::size_t w, std::size_t h) {
    return std::to_string(w) + " x " + std::to_string(h);
}

// The map's pixel that the picture's pixel p of `n` falls on, for a map of `m`.
std::size_t nearest(std::size_t p, std::size_t n, std::size_t m) {
    const double c = (static_cast<double>(p) + 0.5) * static_cast<double>(m) / static_cast<double>(n);
    return std::min(m - 1, static_cast<std::size_t>(c));
}

}  // namespace

std::unique_ptr<RowStream> open_depth_map(const std::string& path, std::size_t width,
                                          std::size_t height, const ViewMessages& messages) {
    auto map = std::make_unique<RowStream>(path);
    if (depth_map_is_colour(map->format())) {
        messages.tell_warning("the depth map " + quoted_path_for_message(path) +
                              " is in colour; its luma is taken as the depth");
    }
    if (map->width() == width && map->height() == height) {
        return map;
    }
    messages.tell_note("The depth map " + quoted_path_for_message(path) + " (" +
                       size_text(map->width(), map->height()) +
                       ") is resized to the picture's " + size_text(width, height) +
                       " by the nearest pixel.");
    map.reset();
    DecodedImage resized;
    resized.image = resize_nearest(read_image(path).image, width, height);
    return std::make_unique<RowStream>(std::move(resized));
}

double depth_around(const std::string& path, std::size_t width, std::size_t height,
                    std::size_t x, std::size_t y, bool invert) {
    RowStream map(path);
    const std::size_t mw = map.width();
    const std::size_t mh = map.height();
    const std::size_t mx = nearest(x, width, mw);
    const std::size_t my = nearest(y, height, mh);
    const std::size_t x0 = mx >= 2 ? mx - 2 : 0;
    const std::size_t x1 = std::min(mw, mx + 3);
    const std::size_t y0 = my >= 2 ? my - 2 : 0;
    const std::size_t y1 = std::min(mh, my + 3);
    std::vector<std::uint8_t> row(map.row_bytes());
    std::vector<float> depth(mw);
    std::vector<float> values;
    DepthSamples samples(map.format(), mw, invert);
    for (std::size_t r = 0; r < y1; ++r) {
        map.read(1, row.data());
        if (r < y0) {
            continue;
        }
        samples.convert(row.data(), depth.data());
        values.insert(values.end(), depth.begin() + static_cast<std::ptrdiff_t>(x0),
                      depth.begin() + static_cast<std::ptrdiff_t>(x1));
    }
    const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}

}  // namespace trelmo
