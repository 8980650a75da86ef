// The packed-lane bicubic passes give exactly the results of the plain reference loops: on
// random rows (full of overshoots that the clamp must catch) and on rows of hard edges, for
// every pixel format, reductions and enlargements, and odd widths that leave partly filled
// vectors at the end of a row.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "imaging/bicubic.h"
#include "support/test_support.h"

namespace trelmo {
namespace {

struct Resize {
    std::size_t in;
    std::size_t out;
};

const std::vector<Resize> kResizes = {
    {2000, 490},   // the sequence fit's row pass
    {1500, 4252},  // its column pass
    {37, 11},     {11, 37}, {101, 99}, {99, 101}, {5, 1}, {1, 5}, {3, 2}, {2, 3}, {997, 13}, {7, 7},
};

// Rows alternating between black and white every `period` samples: the largest overshoots.
Image edges(std::size_t width, std::size_t height, PixelFormat f, std::size_t period) {
    Image im(width, height, f);
    const std::size_t samples = width * static_cast<std::size_t>(f.channels());
    for (std::size_t y = 0; y < height; ++y) {
        for (std::size_t i = 0; i < samples; ++i) {
            const bool high = ((i + y) / period) % 2 == 0;
            if (f.bits == 16) {
                const std::uint16_t v = high ? 65535 : 0;
                std::memcpy(im.row(y) + 2 * i, &v, 2);
            } else {
                im.row(y)[i] = high ? 255 : 0;
            }
        }
    }
    return im;
}

TEST(BicubicLanes, RowPassEqualsTheReferenceLoop) {
    std::uint32_t seed = 1;
    for (PixelFormat f : test::formats_with_cmyk()) {
        for (const Resize& r : kResizes) {
            SCOPED_TRACE(f.name() + " " + std::to_string(r.in) + " to " + std::to_string(r.out));
            const ResampleWeights w = bicubic_weights(r.in, r.out);
            BicubicRowPass pass(w, f);
            for (const Image& in : {test::random_image(r.in, 3, f, seed++), edges(r.in, 2, f, 1),
                                    edges(r.in, 2, f, 3)}) {
                Image got(r.out, 1, f);
                Image want(r.out, 1, f);
                for (std::size_t y = 0; y < in.height(); ++y) {
                    pass.run(in.row(y), got.row(0));
                    resample_row_reference(in.row(y), want.row(0), w, f);
                    ASSERT_EQ(0, std::memcmp(got.row(0), want.row(0), got.row_bytes()))
                        << "row " << y;
                }
            }
        }
    }
}

TEST(BicubicLanes, ColumnPassEqualsTheReferenceLoop) {
    std::uint32_t seed = 100;
    for (PixelFormat f : test::formats_with_cmyk()) {
        // Row lengths that leave every remainder after the sixteen- and four-sample steps.
        for (std::size_t width : {1u, 3u, 5u, 6u, 7u, 17u, 490u, 1001u}) {
            for (const Resize& r : kResizes) {
                if (r.out * width > 200000) {
                    continue;  // the long cases are covered at smaller widths
                }
                SCOPED_TRACE(f.name() + " width " + std::to_string(width) + ", " +
                             std::to_string(r.in) + " rows to " + std::to_string(r.out));
                const ResampleWeights w = bicubic_weights(r.in, r.out);
                const Image in = (seed % 3 == 0) ? edges(width, r.in, f, 2)
                                                 : test::random_image(width, r.in, f, seed);
                ++seed;
                const std::size_t samples = width * static_cast<std::size_t>(f.channels());
                Image got(width, 1, f);
                Image want(width, 1, f);
                std::vector<const std::uint8_t*> rows(w.taps);
                for (std::size_t y = 0; y < r.out; ++y) {
                    for (std::size_t k = 0; k < w.taps; ++k) {
                        rows[k] = in.row(w.first[y] + k);
                    }
                    const float* wy = &w.weights[y * w.taps];
                    resample_column_row(rows.data(), got.row(0), samples, wy, w.taps, f);
                    resample_column_row_reference(rows.data(), want.row(0), samples, wy, w.taps, f);
                    ASSERT_EQ(0, std::memcmp(got.row(0), want.row(0), got.row_bytes()))
                        << "output row " << y;
                }
            }
        }
    }
}

}  // namespace
}  // namespace trelmo
