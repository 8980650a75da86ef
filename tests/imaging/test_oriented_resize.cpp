// The fit of a turned image from its stored rows equals the fit of the image turned upright
// first, byte for byte, for every orientation, pixel format and kind of resize (down, up,
// one dimension kept, both kept, to one pixel).
#include <gtest/gtest.h>

#include <string>

#include "imaging/image_ops.h"
#include "imaging/orientation.h"
#include "imaging/oriented_resize.h"
#include "support/pixel_test_util.h"
#include "support/test_support.h"

namespace trelmo {
namespace {

Image fitted_from_rows(const Image& stored, int orientation, std::size_t w, std::size_t h) {
    OrientedResize fit(stored.width(), stored.height(), stored.format(), orientation, w, h);
    for (std::size_t y = 0; y < stored.height(); ++y) {
        fit.push_row(stored.row(y));
    }
    return fit.take();
}

TEST(OrientedResize, EqualsTheFitOfTheUprightImage) {
    const PixelFormat formats[] = {test::kL8, test::kRGB8, PixelFormat{ColorType::RGBA, 16},
                                   PixelFormat{ColorType::CMYK, 8}};
    // Stored 23 x 17; sizes are of the upright image's fit.
    struct Size {
        const char* name;
        std::size_t w;
        std::size_t h;
    };
    const Size sizes[] = {{"down", 5, 4},         {"up", 41, 37},    {"down and up", 3, 40},
                          {"to one pixel", 1, 1}, {"one row", 9, 1}, {"one column", 1, 9}};
    for (const PixelFormat f : formats) {
        const Image stored = test::random_image(23, 17, f, 3);
        for (int o = 1; o <= 8; ++o) {
            const Image upright = apply_orientation(stored, o);
            const Size kept[] = {{"width kept", upright.width(), 7},
                                 {"height kept", 6, upright.height()},
                                 {"both kept", upright.width(), upright.height()}};
            for (const auto& list : {std::vector<Size>(std::begin(sizes), std::end(sizes)),
                                     std::vector<Size>(std::begin(kept), std::end(kept))}) {
                for (const Size& s : list) {
                    SCOPED_TRACE(std::string(f.name()) + ", orientation " + std::to_string(o) +
                                 ", " + s.name);
                    EXPECT_EQ(fitted_from_rows(stored, o, s.w, s.h),
                              resize_bicubic(upright, s.w, s.h));
                }
            }
        }
    }
}

TEST(OrientedResize, ATallStoredImageTurnedIsFittedFromAWindowOfRows) {
    // 9 x 300 stored, turned by 6 and 8 into 300 x 9, fitted to 7 x 2: the row pass runs down
    // the stored rows over a window much shorter than the image.
    const Image stored = test::random_image(9, 300, test::kRGB8, 8);
    for (const int o : {5, 6, 7, 8}) {
        SCOPED_TRACE(o);
        EXPECT_EQ(fitted_from_rows(stored, o, 7, 2),
                  resize_bicubic(apply_orientation(stored, o), 7, 2));
    }
}

TEST(OrientedResize, UnknownOrientationsAreTakenAsStoredAndRowsAreCounted) {
    const Image stored = test::random_image(8, 6, test::kL8, 1);
    EXPECT_EQ(fitted_from_rows(stored, 0, 3, 5), resize_bicubic(stored, 3, 5));
    EXPECT_EQ(fitted_from_rows(stored, 9, 3, 5), resize_bicubic(stored, 3, 5));
    OrientedResize fit(8, 6, test::kL8, 6, 3, 3);
    EXPECT_THROW(fit.take(), Error);
    for (std::size_t y = 0; y < 6; ++y) {
        fit.push_row(stored.row(y));
    }
    EXPECT_TRUE(fit.complete());
    EXPECT_THROW(fit.push_row(stored.row(0)), Error);
}

}  // namespace
}  // namespace trelmo
