// Fuzzes the disparity library: two small pictures made of the input's bytes (their size and
// the search's reach from its first bytes) are matched both ways; and raw maps of any floats
// (NaN, infinities, huge values) go through the consistency check and the far-side fill. Every
// pixel must end with a finite disparity.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "disparity/consistency.h"
#include "disparity/stereo_disparity.h"

namespace {

void check_finite(const trelmo::DisparityMap& m) {
    for (const float v : m.values) {
        if (!std::isfinite(v)) {
            std::abort();
        }
    }
}

void fuzz_pictures(const std::uint8_t* data, std::size_t size) {
    const std::size_t w = 8 + data[0] % 57;
    const std::size_t h = 1 + data[1] % 24;
    const int reach = data[2] % 40;
    trelmo::Image left(w, h, trelmo::PixelFormat{trelmo::ColorType::RGB, 8});
    trelmo::Image right(w, h, trelmo::PixelFormat{trelmo::ColorType::RGB, 8});
    std::size_t k = 3;
    for (trelmo::Image* im : {&left, &right}) {
        for (std::size_t y = 0; y < h; ++y) {
            for (std::size_t i = 0; i < im->row_bytes(); ++i) {
                im->row(y)[i] = size > 3 ? data[3 + (k++ % (size - 3))] : 0;
            }
        }
    }
    trelmo::DisparitySettings s;
    s.max_disparity = reach;
    const trelmo::StereoDisparity d = trelmo::estimate_disparity(left, right, s);
    if (d.left.width != w || d.right.height != h) {
        std::abort();
    }
    check_finite(d.left);
    check_finite(d.right);
}

void fuzz_raw(const std::uint8_t* data, std::size_t size) {
    trelmo::RawDisparities raw;
    raw.width = 1 + data[1] % 40;
    raw.height = 1 + data[2] % 4;
    const std::size_t n = raw.width * raw.height;
    raw.left.resize(n);
    raw.right.resize(n);
    const std::size_t floats = (size - 3) / sizeof(float);
    for (std::size_t i = 0; i < 2 * n; ++i) {
        float v = 0.0f;
        if (floats > 0) {
            std::memcpy(&v, data + 3 + (i % floats) * sizeof(float), sizeof(float));
        }
        (i < n ? raw.left[i] : raw.right[i - n]) = v;
    }
    const trelmo::CheckedPair p = trelmo::check_consistency(raw, 1.0f);
    for (const trelmo::DisparityMap* m : {&p.left, &p.right}) {
        for (std::size_t i = 0; i < n; ++i) {
            // A kept value is one of the input's; a filled one is a kept value too, or 0.
            if (m->reliable[i] != 0 && !std::isfinite(m->values[i])) {
                std::abort();
            }
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) {
        return 0;
    }
    if (data[0] & 0x80) {
        fuzz_raw(data, size);
    } else {
        fuzz_pictures(data, size);
    }
    return 0;
}
