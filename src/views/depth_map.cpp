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

// Opens a map as a stream of rows, and separately samples the pixels around one point to get a
// single depth. neighbourhood() fixes the window, depths_on() and alphas_on() fill arrays in the
// same order, so equal indices mean the same pixel, and median() reduces values to one. Both
// samplers open a stream of their own and read it from the top.
std::string size_text(std::size_t w, std::size_t h) {
    return std::to_string(w) + " x " + std::to_string(h);
}

// The map's pixel that the picture's pixel p of `n` falls on, for a map of `m`.
std::size_t nearest(std::size_t p, std::size_t n, std::size_t m) {
    // Maps pixel centres: with n = 4 and m = 2, p = 1 gives 0.75, so pixel 0, and p = 2 gives
    // 1.25, so pixel 1.
    const double c =
        (static_cast<double>(p) + 0.5) * static_cast<double>(m) / static_cast<double>(n);
    // The cap keeps a quotient rounded up to m inside the map.
    return std::min(m - 1, static_cast<std::size_t>(c));
}

}  // namespace

std::unique_ptr<RowStream> open_depth_map(const std::string& path, std::size_t width,
                                          std::size_t height, const ViewMessages& messages,
                                          const std::string& scratch_folder) {
    auto map = std::make_unique<RowStream>(path, 256, scratch_folder);
    if (depth_map_is_colour(map->format())) {
        messages.tell_warning("the depth map " + quoted_path_for_message(path) +
                              " is in colour; its luma is taken as the depth");
    }
    if (map->width() == width && map->height() == height) {
        return map;
    }
    messages.tell_note("The depth map " + quoted_path_for_message(path) + " (" +
                       size_text(map->width(), map->height()) + ") is resized to the picture's " +
                       size_text(width, height) + " by the nearest pixel.");
    // The stream still has the map's own size here; its reader must do the resizing.
    return map;
}

Neighbourhood neighbourhood(std::size_t width, std::size_t height, std::size_t x, std::size_t y) {
    Neighbourhood n;
    // Compared before subtracting, since an unsigned x below 2 would wrap. For a width of 10, x =
    // 1 gives [0, 4) and x = 9 gives [7, 10).
    n.x0 = x >= 2 ? x - 2 : 0;
    n.x1 = std::min(width, x + 3);
    n.y0 = y >= 2 ? y - 2 : 0;
    n.y1 = std::min(height, y + 3);
    return n;
}

std::vector<float> depths_on(const std::string& path, std::size_t width, std::size_t height,
                             const Neighbourhood& n, bool invert) {
    RowStream map(path);
    const std::size_t mw = map.width();
    const std::size_t mh = map.height();
    std::vector<std::uint8_t> row(map.row_bytes());
    std::vector<float> depth(mw);
    std::vector<float> values(n.size());
    DepthSamples samples(map.format(), mw, invert);
    // The map's rows in order, each kept for the neighbourhood's rows that fall on it.
    std::size_t read = 0;
    for (std::size_t y = n.y0; y < n.y1; ++y) {
        const std::size_t my = nearest(y, height, mh);
        // The wanted row never moves back as y grows, so one forward pass is enough. When a small
        // map gives the same row again, nothing is read and `row` still holds it.
        while (read <= my) {
            map.read(1, row.data());
            ++read;
        }
        samples.convert(row.data(), depth.data());
        for (std::size_t x = n.x0; x < n.x1; ++x) {
            values[(y - n.y0) * (n.x1 - n.x0) + (x - n.x0)] = depth[nearest(x, width, mw)];
        }
    }
    return values;
}

std::vector<float> alphas_on(const std::string& path, const Neighbourhood& n) {
    RowStream image(path);
    const PixelFormat f = image.format();
    std::vector<std::uint8_t> row(image.row_bytes());
    // Starts opaque, so pixels outside the image keep 1 as well.
    std::vector<float> values(n.size(), 1.0f);
    if (!f.has_alpha()) {
        return values;
    }
    const std::size_t a = static_cast<std::size_t>(f.channels() - 1);
    // Starts at row 0, not n.y0, because the rows above the window must be read to get past them.
    for (std::size_t y = 0; y < std::min(n.y1, image.height()); ++y) {
        image.read(1, row.data());
        if (y < n.y0) {
            continue;
        }
        for (std::size_t x = n.x0; x < std::min(n.x1, image.width()); ++x) {
            const std::size_t i = x * static_cast<std::size_t>(f.channels()) + a;
            const float v =
                f.bits == 16 ? reinterpret_cast<const std::uint16_t*>(row.data())[i] : row[i];
            values[(y - n.y0) * (n.x1 - n.x0) + (x - n.x0)] = v / static_cast<float>(f.max_value());
        }
    }
    return values;
}

float median(std::vector<float> values) {
    // For an even count this is the upper of the two middle values: 0.1, 0.2, 0.8, 0.9 gives 0.8.
    // The list must not be empty, or `middle` would point at no element.
    const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}

}  // namespace trelmo
