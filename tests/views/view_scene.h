// Scenes for the view maker's tests: pictures, depth maps and layers written to a folder, the
// views made from them and read back, and the reference of a shifted row.
#pragma once

#include <cmath>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "imaging/bicubic.h"
#include "imaging/codecs/codec.h"
#include "imaging/image.h"
#include "support/test_support.h"
#include "views/depth_views.h"
#include "views/layer_views.h"

namespace trelmo::test {

inline std::vector<std::string> view_paths(const TempDir& dir, std::size_t n,
                                           const std::string& ext) {
    std::vector<std::string> paths;
    for (std::size_t i = 1; i <= n; ++i) {
        paths.push_back(dir.file("view" + std::to_string(i) + "." + ext));
    }
    return paths;
}

inline std::vector<Image> read_views(const std::vector<std::string>& paths) {
    std::vector<Image> views;
    for (const std::string& p : paths) {
        views.push_back(read_image(p).image);
    }
    return views;
}

// The views of `picture` with depth map `map`, made through files of `dir`.
inline std::vector<Image> depth_views(const TempDir& dir, const Image& picture, const Image& map,
                                      const ViewShift& shift, std::size_t crop = 0,
                                      ViewMessages messages = {}) {
    write_image(dir.file("picture.png"), picture, WriteOptions{});
    write_image(dir.file("depth.png"), map, WriteOptions{});
    DepthViewsJob job;
    job.picture = dir.file("picture.png");
    job.depth_map = dir.file("depth.png");
    job.shift = shift;
    job.crop = crop;
    job.outputs = view_paths(dir, shift.views, "png");
    make_depth_views(job, messages);
    return read_views(job.outputs);
}

// The views of layers (each a picture and its one depth), made through files of `dir`.
inline std::vector<Image> layer_views(const TempDir& dir,
                                      const std::vector<std::pair<Image, double>>& layers,
                                      const ViewShift& shift, ViewMessages messages = {}) {
    LayerViewsJob job;
    for (std::size_t k = 0; k < layers.size(); ++k) {
        LayerEntry e;
        e.file = dir.file("layer" + std::to_string(k) + ".png");
        e.depth = layers[k].second;
        write_image(e.file, layers[k].first, WriteOptions{});
        job.layers.push_back(e);
    }
    job.shift = shift;
    job.outputs = view_paths(dir, shift.views, "png");
    make_layer_views(job, messages);
    return read_views(job.outputs);
}

// The depth that the view maker reads for map value v of a format with maximum `max`.
inline double map_depth(unsigned v, unsigned max) {
    return static_cast<double>(static_cast<float>(v) * (1.0f / static_cast<float>(max)));
}

// Channel c of row y of `image` moved right by `shift` pixels: the bicubic filter's taps at
// the exact position, the picture's edge pixels repeated beyond it, and beyond the centres of
// the edge pixels their colours; not rounded, not clamped.
inline std::vector<double> shifted_row(const Image& image, std::size_t y, int c, double shift) {
    const auto w = static_cast<long>(image.width());
    const int channels = image.format().channels();
    std::vector<double> row(image.width());
    for (long x = 0; x < w; ++x) {
        const double u = static_cast<double>(x) - shift;
        const long i = static_cast<long>(std::floor(u));
        if (u <= 0.0 || u >= static_cast<double>(w - 1)) {
            const long end = u <= 0.0 ? 0 : w - 1;
            const std::size_t at = static_cast<std::size_t>(end * channels + c);
            row[static_cast<std::size_t>(x)] =
                image.format().bits == 16 ? reinterpret_cast<const std::uint16_t*>(image.row(y))[at]
                                          : image.row(y)[at];
            continue;
        }
        double sum = 0.0;
        for (long k = i - 1; k <= i + 2; ++k) {
            const long kk = std::min(std::max(k, 0L), w - 1);
            const std::size_t at = static_cast<std::size_t>(kk * channels + c);
            const double v = image.format().bits == 16
                                 ? reinterpret_cast<const std::uint16_t*>(image.row(y))[at]
                                 : image.row(y)[at];
            sum += keys_cubic(static_cast<double>(k) - u) * v;
        }
        row[static_cast<std::size_t>(x)] = sum;
    }
    return row;
}

inline int sample(const Image& image, std::size_t x, std::size_t y, int c) {
    const std::size_t at =
        x * static_cast<std::size_t>(image.format().channels()) + static_cast<std::size_t>(c);
    return image.format().bits == 16 ? reinterpret_cast<const std::uint16_t*>(image.row(y))[at]
                                     : image.row(y)[at];
}

}  // namespace trelmo::test
