// In-place, banded, parallel centred calibration.
#include "seq2print/calibration/calibrate_in_place.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "base/error.h"
#include "base/parallel.h"
#include "base/units.h"

namespace trelmo {

namespace {

// Per-thread scratch: `rows` extended rows whose white borders are filled once.
struct Scratch {
    std::vector<std::uint8_t> bytes;
};

}  // namespace

double calibrate_in_place(Image& image, double interden, double printden, Progress& progress) {
    const PixelFormat f = image.format();
    const CalibrationRows k(image.width(), f, interden, printden);
    const double factor = k.factor();

    const std::size_t in_w = image.width();
    const std::size_t out_w = k.plan().out_width;
    const std::size_t height = image.height();
    const std::size_t bpp = f.bytes_per_pixel();
    const std::size_t in_row = in_w * bpp;
    const std::size_t out_row = out_w * bpp;
    if (height == 0 || in_w == 0) {
        image.reshape(out_w, height);
        if (out_w != 0 && height != 0) {
            image.fill(white(f));
        }
        return factor;
    }

    // A ratio that keeps both halves as they are leaves every pixel unchanged.
    if (k.unchanged()) {
        return factor;
    }

    const bool widens = out_w > in_w;
    if (widens) {
        image.reshape(out_w, height);  // the input rows stay at their old offsets
    }
    std::uint8_t* const base = image.data();

    const std::size_t threads = worker_count();
    // A band is a few rows; a wave is one band per thread. All input rows of a wave are copied
    // out before any output row of the wave is written.
    const std::size_t band = std::clamp<std::size_t>(
        (std::size_t{4} << 20) / std::max<std::size_t>(1, 2 * in_row), 1, 16);
    const std::size_t wave = band * threads;

    std::vector<Scratch> scratch(threads);
    const std::size_t stride = k.extended_pixels() * bpp;
    for (Scratch& s : scratch) {
        s.bytes.resize(stride * band);
        for (std::size_t r = 0; r < band; ++r) {
            k.prepare(s.bytes.data() + r * stride);
        }
    }
    const std::size_t pad = k.pad() * bpp;

    const std::size_t waves = (height + wave - 1) / wave;
    for (std::size_t wi = 0; wi < waves; ++wi) {
        // Top down when narrowing, bottom up when widening.
        const std::size_t w_index = widens ? waves - 1 - wi : wi;
        const std::size_t first = w_index * wave;
        const std::size_t last = std::min(height, first + wave);
        const std::size_t bands = (last - first + band - 1) / band;
        parallel_tasks(bands, [&](std::size_t b) {
            Scratch& s = scratch[b];
            const std::size_t r0 = first + b * band;
            const std::size_t r1 = std::min(last, r0 + band);
            for (std::size_t y = r0; y < r1; ++y) {
                std::memcpy(s.bytes.data() + (y - r0) * stride + pad, base + y * in_row, in_row);
            }
        });
        parallel_tasks(bands, [&](std::size_t b) {
            Scratch& s = scratch[b];
            const std::size_t r0 = first + b * band;
            const std::size_t r1 = std::min(last, r0 + band);
            k.run_rows(s.bytes.data(), stride, r1 - r0, base + r0 * out_row, out_row);
        });
        progress.update(static_cast<double>(wi + 1) / static_cast<double>(waves));
    }
    if (!widens) {
        image.reshape(out_w, height);
    }
    return factor;
}

}  // namespace trelmo
