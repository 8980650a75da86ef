// The reduced scene and its views in memory.
#include "views/wobble_preview.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "base/parallel.h"
#include "imaging/image_ops.h"
#include "views/depth_map.h"
#include "views/depth_row.h"
#include "views/depth_rows.h"
#include "views/hole_fill.h"
#include "views/row_stream.h"
#include "views/row_warp.h"
#include "views/view_samples.h"

namespace trelmo {

namespace {

const PixelFormat kRGB8{ColorType::RGB, 8};
constexpr int kChannels = 3;
// Rows of one view that one task makes.
constexpr std::size_t kTaskRows = 16;

// The warped floats to 8-bit samples, rounded to nearest and clamped, as float_samples does
// for 8-bit formats, in one pass the compiler vectorises (the preview's views are shown, not
// written).
void to_bytes(const float* src, std::size_t count, std::uint8_t* dst) {
    for (std::size_t i = 0; i < count; ++i) {
        const float v = std::clamp(src[i], 0.0f, 255.0f) + 0.5f;
        dst[i] = static_cast<std::uint8_t>(v);
    }
}

std::size_t reduced_width(std::size_t width, std::size_t max_width) {
    return std::max<std::size_t>(1, std::min(width, max_width));
}

std::size_t reduced_height(std::size_t width, std::size_t height, std::size_t to_width) {
    const double h =
        static_cast<double>(height) * static_cast<double>(to_width) / static_cast<double>(width);
    return std::max<std::size_t>(1, static_cast<std::size_t>(std::lround(h)));
}

// The scene from the reduced picture (any format) and the map (any grey or colour format)
// already at the copy's size.
// The scene's picture and colours from the reduced picture (any format); its depths are
// filled by the caller.
WobbleScene scene_of_picture(const Image& reduced, std::size_t full_width,
                             std::size_t full_height) {
    WobbleScene s;
    s.full_width = full_width;
    s.full_height = full_height;
    s.picture = Image(reduced.width(), reduced.height(), kRGB8);
    paste(s.picture, reduced, 0, 0);
    const std::size_t w = s.width();
    const std::size_t h = s.height();
    s.colours.resize(w * h * kChannels);
    s.depths.resize(w * h);
    parallel_rows(h, kTaskRows, [&](std::size_t y0, std::size_t y1) {
        for (std::size_t y = y0; y < y1; ++y) {
            colour_floats(s.picture.row(y), kRGB8, w, s.colours.data() + y * w * kChannels);
        }
    });
    return s;
}

// The scene from the reduced picture and the map (any grey or colour format) already at the
// copy's size.
WobbleScene make_scene(const Image& reduced, const Image& map, bool invert, std::size_t full_width,
                       std::size_t full_height) {
    WobbleScene s = scene_of_picture(reduced, full_width, full_height);
    const std::size_t w = s.width();
    parallel_rows(s.height(), kTaskRows, [&](std::size_t y0, std::size_t y1) {
        DepthSamples samples(map.format(), w, invert);
        for (std::size_t y = y0; y < y1; ++y) {
            samples.convert(map.row(y), s.depths.data() + y * w);
        }
    });
    return s;
}

}  // namespace

WobbleScene reduce_scene(const std::string& picture, const std::string& depth_map, bool invert,
                         std::size_t max_width, const ViewMessages& messages,
                         const CancelToken& cancel) {
    // The views' own readers: the picture upright (and out of Lab) as the views are made from
    // it, the map at the picture's size with the views' notes and warnings about it.
    Image reduced;
    std::size_t fw = 0;
    std::size_t fh = 0;
    {
        RowStream pic(picture);
        fw = pic.width();
        fh = pic.height();
        Image whole(fw, fh, pic.format());
        for (std::size_t y = 0; y < fh; y += kTaskRows) {
            cancel.check();
            pic.read(std::min(kTaskRows, fh - y), whole.row(y));
        }
        reduced = resize_bicubic(whole, reduced_width(fw, max_width),
                                 reduced_height(fw, fh, reduced_width(fw, max_width)));
    }
    cancel.check();
    WobbleScene scene = scene_of_picture(reduced, fw, fh);
    // The map's depths at the copy's size by the views' own reader: resized by the nearest
    // pixel as its rows are read (no new depths at edges), one row of the map held at a time.
    const std::unique_ptr<RowStream> map = open_depth_map(depth_map, fw, fh, messages);
    DepthRows depths(*map, scene.width(), scene.height(), invert);
    for (std::size_t y = 0; y < scene.height(); ++y) {
        if (y % kTaskRows == 0) {
            cancel.check();
        }
        depths.next(scene.depths.data() + y * scene.width());
    }
    return scene;
}

WobbleScene scene_from_images(const Image& picture, const Image& depth, bool invert,
                              std::size_t max_width) {
    const std::size_t w = reduced_width(picture.width(), max_width);
    const std::size_t h = reduced_height(picture.width(), picture.height(), w);
    return make_scene(resize_bicubic(picture, w, h), resize_nearest(depth, w, h), invert,
                      picture.width(), picture.height());
}

std::vector<Image> wobble_views(const WobbleScene& scene, const ViewShift& shift,
                                const CancelToken& cancel) {
    const std::size_t w = scene.width();
    const std::size_t h = scene.height();
    ViewShift reduced = shift;
    reduced.parallax = shift.parallax * scene.scale();
    const float jump = edge_jump(reduced.parallax);
    const auto focus = static_cast<float>(reduced.focus);

    // Depth edges widened towards the far side where the colours show it, once for all
    // views, as the view maker does.
    std::vector<float> wide(w * h);
    parallel_rows(h, kTaskRows, [&](std::size_t y0, std::size_t y1) {
        for (std::size_t y = y0; y < y1; ++y) {
            const std::size_t above = y > 0 ? y - 1 : y;
            const std::size_t below = y + 1 < h ? y + 1 : y;
            const std::size_t rows[3] = {above, y, below};
            EdgeRows e{};
            for (int i = 0; i < 3; ++i) {
                e.depths[i] = scene.depths.data() + rows[i] * w;
                e.colours[i] = scene.colours.data() + rows[i] * w * kChannels;
            }
            widen_mixed_edges(e, w, kChannels, jump, wide.data() + y * w);
        }
    });

    std::vector<Image> views;
    views.reserve(reduced.views);
    for (std::size_t v = 1; v <= reduced.views; ++v) {
        views.emplace_back(w, h, kRGB8);
    }
    const std::size_t parts = (h + kTaskRows - 1) / kTaskRows;
    parallel_tasks(reduced.views * parts, [&](std::size_t task) {
        const std::size_t v = task / parts + 1;
        if (cancel.cancelled()) {
            return;
        }
        const auto coefficient = static_cast<float>(reduced.coefficient(v));
        const std::size_t y0 = (task % parts) * kTaskRows;
        const std::size_t y1 = std::min(h, y0 + kTaskRows);
        std::vector<float> scratch(w);
        std::vector<float> out(w * kChannels);
        std::vector<float> z(w);
        Image& view = views[v - 1];
        for (std::size_t y = y0; y < y1; ++y) {
            warp_row(scene.colours.data() + y * w * kChannels, wide.data() + y * w, w, kChannels,
                     coefficient, focus, scratch.data(), out.data(), z.data());
            fill_holes(out.data(), z.data(), w, kChannels, jump);
            to_bytes(out.data(), w * kChannels, view.row(y));
        }
    });
    cancel.check();
    return views;
}

double focus_at(const std::string& depth_map, std::size_t full_width, std::size_t full_height,
                std::size_t x, std::size_t y, bool invert) {
    return median(depths_on(depth_map, full_width, full_height,
                            neighbourhood(full_width, full_height, x, y), invert));
}

}  // namespace trelmo
