// The layer view maker: every layer warped by its depth, then composited far to near.
#include "views/layer_views.h"

#include <algorithm>
#include <array>
#include <memory>
#include <optional>

#include "base/error.h"
#include "base/message_text.h"
#include "base/parallel.h"
#include "imaging/codecs/codec.h"
#include "imaging/image_ops.h"
#include "views/depth_band.h"
#include "views/depth_map.h"
#include "views/depth_row.h"
#include "views/hole_fill.h"
#include "views/row_stream.h"
#include "views/row_warp.h"
#include "views/view_files.h"
#include "views/view_render.h"
#include "views/view_samples.h"

namespace trelmo {

namespace {

// Below this alpha (0 .. 1) a composited pixel counts as covered by no layer.
constexpr float kCovered = 0.5f / 65535.0f;

std::string size_text(std::size_t w, std::size_t h) {
    return std::to_string(w) + " x " + std::to_string(h);
}

// The limit protects the compositing in make_layer_views, whose order array has kMaxLayers entries
// and stores layer indices in 8 bits. layer_size calls this, and both other entry points go
// through layer_size first.
void check_layer_count(const std::vector<LayerEntry>& layers) {
    if (layers.size() > kMaxLayers) {
        throw Error("There are " + std::to_string(layers.size()) + " layers; at most " +
                    std::to_string(kMaxLayers) + " can be composited.");
    }
}

// One layer as a stream of premultiplied float rows, with its depth rows.
struct Layer {
    std::unique_ptr<RowStream> picture;
    PixelFormat work;  // the layer's rows converted to the views' colours, with alpha
    std::vector<std::uint8_t> bytes;
    std::vector<std::uint8_t> converted;
    std::vector<float> samples;  // the band's rows, premultiplied
    std::unique_ptr<RowStream> map;
    std::unique_ptr<DepthRows> map_depths;
    // Holds a reference to *map. The map lives on the heap, so its address stays the same when a
    // Layer is moved, and being declared after it, this member is destroyed first.
    std::unique_ptr<DepthBand> depth;
    std::vector<float> flat;  // the one depth of a layer without a map, for a whole row
};

// A view row that no layer covers anywhere has no far side to fill it from: it shows the
// farthest layer's own colours there (straight, as if opaque), where the layers stand.
// `colours` (width colour samples) and `farthest` (width) are scratch.
void fill_uncovered_row(const std::vector<Layer>& layers, std::size_t y, std::size_t band_row,
                        std::size_t width, float* colours, float* farthest, float* out) {
    const PixelFormat work = layers.front().work;
    const std::size_t channels = static_cast<std::size_t>(work.colour_channels());
    std::fill_n(farthest, width, kNoSurface);
    for (const Layer& l : layers) {
        const float* d = l.depth ? l.depth->row(y) : l.flat.data();
        colour_floats(l.converted.data() + band_row * width * work.bytes_per_pixel(), work, width,
                      colours);
        for (std::size_t x = 0; x < width; ++x) {
            if (farthest[x] == kNoSurface || d[x] < farthest[x]) {
                farthest[x] = d[x];
                std::copy_n(colours + x * channels, channels, out + x * channels);
            }
        }
    }
}

}  // namespace

// The first layer sets the size and each later one is compared with it. Only the sizes are probed
// here; no pixels are decoded by this function.
LayerSize layer_size(const std::vector<LayerEntry>& layers) {
    check_layer_count(layers);
    LayerSize size;
    for (std::size_t k = 0; k < layers.size(); ++k) {
        const ImageSize s = probe_image_size(layers[k].file);
        if (k == 0) {
            size = {s.width, s.height};
        } else if (s.width != size.width || s.height != size.height) {
            throw Error("The layer " + quoted_path_for_message(layers[k].file) + " is " +
                        size_text(s.width, s.height) + " pixels, not " +
                        size_text(size.width, size.height) + " like " +
                        quoted_path_for_message(layers[0].file) + "; layers must be of one size.");
        }
    }
    return size;
}

// Finds the depth seen around a pixel without warping anything: at each neighbourhood pixel the
// nearest layer that is at least half opaque counts, and the median of those depths is returned.
double layer_depth_around(const std::vector<LayerEntry>& layers, std::size_t x, std::size_t y,
                          bool invert) {
    const LayerSize size = layer_size(layers);
    const Neighbourhood n = neighbourhood(size.width, size.height, x, y);
    // Both starting values lie outside 0 .. 1: -1 loses to any depth in the maximum and later
    // shows that no layer was opaque enough, and 2 loses to any depth in the minimum.
    std::vector<float> depth(n.size(), -1.0f);
    std::vector<float> farthest(n.size(), 2.0f);
    for (const LayerEntry& layer : layers) {
        const std::vector<float> alpha = alphas_on(layer.file, n);
        // Inversion applies to depth maps alone; a number in the layer file is taken as written,
        // with 1 nearest.
        const std::vector<float> d =
            layer.depth ? std::vector<float>(n.size(), static_cast<float>(*layer.depth))
                        : depths_on(layer.depth_map, size.width, size.height, n, invert);
        for (std::size_t i = 0; i < n.size(); ++i) {
            farthest[i] = std::min(farthest[i], d[i]);
            // With an opaque layer at 0.2 and one at 0.8 whose alpha is 0.3, the pixel gets 0.2,
            // as the nearer layer is too faint to count.
            if (alpha[i] >= 0.5f) {
                depth[i] = std::max(depth[i], d[i]);
            }
        }
    }
    for (std::size_t i = 0; i < n.size(); ++i) {
        // Where no layer is opaque enough the farthest depth stands in, as for background, so the
        // median still has a value for each pixel.
        if (depth[i] < 0.0f) {
            depth[i] = farthest[i];
        }
    }
    return median(depth);
}

namespace {

// The layers opened for their rows, in the format they are composited in.
struct LayerSet {
    std::vector<Layer> layers;
    PixelFormat views;  // of the views: RGB unless every layer is grey, the deepest bits
    PixelFormat work;   // of the composited rows: the same with alpha
    std::vector<std::uint8_t> icc_profile;  // the first among the layers
};

// Opens every layer's picture and depth rows; refuses CMYK layers and layers whose upright
// size differs.
LayerSet open_layers(const LayerViewsJob& job, std::size_t width, std::size_t height, float jump,
                     const ViewMessages& messages) {
    LayerSet set;
    set.layers.resize(job.layers.size());
    bool colour = false;
    int bits = 8;
    for (std::size_t k = 0; k < set.layers.size(); ++k) {
        const LayerEntry& e = job.layers[k];
        Layer& l = set.layers[k];
        l.picture = std::make_unique<RowStream>(e.file, 256, job.scratch_folder);
        const PixelFormat f = l.picture->format();
        if (f.is_cmyk()) {
            throw Error("The layer " + quoted_path_for_message(e.file) +
                        " is CMYK; layers are grey or RGB, with or without alpha.");
        }
        if (l.picture->width() != width || l.picture->height() != height) {
            throw Error("The layer " + quoted_path_for_message(e.file) +
                        " is not of the layers' size once turned upright.");
        }
        colour = colour || f.color == ColorType::RGB || f.color == ColorType::RGBA;
        bits = std::max(bits, f.bits);
        if (set.icc_profile.empty()) {
            set.icc_profile = l.picture->icc_profile();
        }
        if (!e.depth) {
            l.map = open_depth_map(e.depth_map, width, height, messages, job.scratch_folder);
            l.map_depths = std::make_unique<DepthRows>(*l.map, width, height, job.invert_depth);
            l.depth = std::make_unique<DepthBand>(*l.map_depths, jump);
        } else {
            l.flat.assign(width, static_cast<float>(*e.depth));
        }
    }
    set.views = PixelFormat{colour ? ColorType::RGB : ColorType::L, bits};
    set.work = PixelFormat{colour ? ColorType::RGBA : ColorType::LA, bits};
    const auto lc = static_cast<std::size_t>(set.work.channels());
    for (Layer& l : set.layers) {
        l.work = set.work;
        l.bytes.resize(kViewBandRows * l.picture->row_bytes());
        l.converted.resize(kViewBandRows * width * set.work.bytes_per_pixel());
        l.samples.resize(kViewBandRows * width * lc);
    }
    return set;
}

// Reads the band of rows [y0, y1) of every layer: its pixels as premultiplied floats in the
// work format, and its depths.
void read_layer_band(std::vector<Layer>& layers, std::size_t width, std::size_t y0,
                     std::size_t y1) {
    for (Layer& l : layers) {
        l.picture->read(y1 - y0, l.bytes.data());
        const PixelFormat from = l.picture->format();
        const std::size_t lc = static_cast<std::size_t>(l.work.channels());
        parallel_rows(y1 - y0, 4, [&](std::size_t r0, std::size_t r1) {
            for (std::size_t r = r0; r < r1; ++r) {
                std::uint8_t* c = l.converted.data() + r * width * l.work.bytes_per_pixel();
                convert_row(l.bytes.data() + r * l.picture->row_bytes(), from, c, l.work, width);
                premultiplied_floats(c, l.work, width, l.samples.data() + r * width * lc);
            }
        });
        if (l.depth) {
            l.depth->read(y0, y1);
        }
    }
}

// Composites the warped rows of `count` layers (premultiplied, lc floats a pixel, with their
// depths) far to near into the view's row `out` (straight colour) and its depths `z`
// (kNoSurface where no layer covers the pixel).
void composite_row(const float* warped, const float* depths, std::size_t count, std::size_t width,
                   std::size_t lc, float max, float* out, float* z) {
    const std::size_t channels = lc - 1;
    for (std::size_t x = 0; x < width; ++x) {
        // The layers that reach this pixel, far to near (file order among equal depths).
        std::array<std::uint8_t, kMaxLayers> order{};
        std::size_t n = 0;
        for (std::size_t k = 0; k < count; ++k) {
            const float dk = depths[k * width + x];
            if (dk == kNoSurface) {
                continue;
            }
            std::size_t at = n;
            while (at > 0 && depths[order[at - 1] * width + x] > dk) {
                order[at] = order[at - 1];
                --at;
            }
            order[at] = static_cast<std::uint8_t>(k);
            ++n;
        }
        float acc[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        float alpha = 0.0f;
        float nearest = kNoSurface;
        for (std::size_t j = 0; j < n; ++j) {
            const std::size_t k = order[j];
            const float* p = warped + (k * width + x) * lc;
            // Outside a layer's opaque edge the filter's lobe gives an alpha below zero:
            // there the layer adds nothing, as a depth map's surface ends at its edge.
            // Inside it an alpha above full keeps the lobe, as a surface does against
            // the pixel beside it.
            const float a = p[channels] / max;
            if (a <= kCovered) {
                continue;
            }
            for (std::size_t c = 0; c < channels; ++c) {
                acc[c] = p[c] + acc[c] * (1.0f - a);
            }
            alpha = a + alpha * (1.0f - a);
            nearest = depths[k * width + x];
        }
        float* o = out + x * channels;
        if (alpha > kCovered) {
            for (std::size_t c = 0; c < channels; ++c) {
                o[c] = acc[c] / alpha;
            }
            z[x] = nearest == kNoSurface ? depths[order[n - 1] * width + x] : nearest;
        } else {
            z[x] = kNoSurface;
        }
    }
}

}  // namespace

std::size_t make_layer_views(const LayerViewsJob& job, const ViewMessages& messages) {
    const LayerSize size = layer_size(job.layers);
    const std::size_t width = size.width;
    const std::size_t height = size.height;
    if (2 * job.crop >= width) {
        throw Error("The layers are too narrow to crop " + std::to_string(job.crop) +
                    " columns off each side.");
    }
    ViewShift shift = job.shift;
    shift.views = job.outputs.size();
    const float jump = edge_jump(shift.parallax);
    LayerSet set = open_layers(job, width, height, jump, messages);
    std::vector<Layer>& layers = set.layers;
    const std::size_t lc = static_cast<std::size_t>(set.work.channels());  // floats per pixel
    const std::size_t count = layers.size();

    ViewRows rows;
    rows.width = width;
    rows.height = height;
    rows.crop = job.crop;
    rows.cancel = job.cancel;
    rows.progress = job.progress;
    rows.format = set.views;
    // Per task: each layer's warped row and depths, and the warp's shifts.
    rows.scratch_floats = count * width * (lc + 1) + width;
    const auto writers =
        open_view_writers(job.outputs, width - 2 * job.crop, height, rows.format, set.icc_profile);

    std::vector<float> coefficient(shift.views + 1);
    for (std::size_t v = 1; v <= shift.views; ++v) {
        coefficient[v] = static_cast<float>(shift.coefficient(v));
    }
    const auto focus = static_cast<float>(shift.focus);
    const float max = static_cast<float>(set.work.max_value());

    std::size_t band_y0 = 0;
    const auto read_band = [&](std::size_t y0, std::size_t y1) {
        read_layer_band(layers, width, y0, y1);
        band_y0 = y0;
    };
    const auto make_row = [&](std::size_t view, std::size_t y, float* scratch, float* out,
                              float* z) -> std::size_t {
        float* shifts = scratch;
        float* warped = scratch + width;              // count rows of width * lc
        float* depths = warped + count * width * lc;  // count rows of width
        for (std::size_t k = 0; k < count; ++k) {
            const Layer& l = layers[k];
            const float* d = l.depth ? l.depth->row(y) : l.flat.data();
            warp_row(l.samples.data() + (y - band_y0) * width * lc, d, width, static_cast<int>(lc),
                     coefficient[view], focus, shifts, warped + k * width * lc, depths + k * width);
        }
        composite_row(warped, depths, count, width, lc, max, out, z);
        if (std::all_of(z, z + width, [](float d) { return d == kNoSurface; })) {
            fill_uncovered_row(layers, y, y - band_y0, width, warped, shifts, out);
            return width;
        }
        return fill_holes(out, z, width, static_cast<int>(lc - 1), jump);
    };
    const std::size_t uncovered = render_views(rows, writers, read_band, make_row);
    if (uncovered > 0) {
        messages.tell_warning(std::to_string(uncovered) +
                              " pixels of the views are covered by no layer; they are filled "
                              "from the far side as uncovered background is.");
    }
    return uncovered;
}

}  // namespace trelmo
