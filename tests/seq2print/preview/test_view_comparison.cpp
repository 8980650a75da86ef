// Views against the images they should show: the mean difference on worked values, and the
// view that shows another image than its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "base/error.h"
#include "seq2print/preview/view_comparison.h"
#include "support/pixel_test_util.h"
#include "support/test_support.h"

namespace trelmo {
namespace {

using test::kRGB8;

Image rgb_pixels(const std::vector<std::uint8_t>& samples) {
    Image im(samples.size() / 3, 1, kRGB8);
    std::copy(samples.begin(), samples.end(), im.row(0));
    return im;
}

Image solid(PixelFormat f, std::uint16_t r, std::uint16_t g, std::uint16_t b) {
    return Image(4, 3, f, Color{r, g, b, 0});
}

TEST(MeanDifference, OverTheColourSamplesOnEightBits) {
    // |0 - 3| + |30 - 0| over six samples.
    EXPECT_DOUBLE_EQ(
        mean_difference(rgb_pixels({0, 0, 0, 10, 20, 30}), rgb_pixels({3, 0, 0, 10, 20, 0})), 5.5);
    // Grey is compared as the RGB it pastes as, 16 bits as 8 bits.
    EXPECT_DOUBLE_EQ(mean_difference(solid(test::kL8, 100, 0, 0), solid(kRGB8, 100, 100, 100)),
                     0.0);
    EXPECT_DOUBLE_EQ(mean_difference(solid(test::kRGB16, 257 * 40, 0, 0), solid(kRGB8, 10, 0, 0)),
                     10.0);
    EXPECT_THROW(mean_difference(solid(kRGB8, 0, 0, 0), Image(3, 3, kRGB8)), Error);
}

TEST(CompareViews, NamesTheNearestOtherImageAndAViewShowingAnother) {
    const std::vector<Image> expected = {solid(kRGB8, 0, 0, 0), solid(kRGB8, 60, 60, 60),
                                         solid(kRGB8, 90, 90, 90)};
    // View 1 shows image 2 but a little off; view 2 is its own image exactly.
    const std::vector<Image> views = {solid(kRGB8, 6, 6, 6), solid(kRGB8, 84, 84, 84),
                                      solid(kRGB8, 90, 90, 90)};
    const std::vector<ViewMatch> m = compare_views(views, expected);
    ASSERT_EQ(m.size(), 3u);
    EXPECT_DOUBLE_EQ(m[0].own, 6.0);
    EXPECT_EQ(m[0].nearest, 1u);
    EXPECT_DOUBLE_EQ(m[0].nearest_difference, 54.0);
    EXPECT_FALSE(m[0].other_is_nearer());
    EXPECT_DOUBLE_EQ(m[1].own, 24.0);
    EXPECT_EQ(m[1].nearest, 2u);
    EXPECT_DOUBLE_EQ(m[1].nearest_difference, 6.0);
    EXPECT_TRUE(m[1].other_is_nearer());
    EXPECT_DOUBLE_EQ(m[2].own, 0.0);
    EXPECT_EQ(m[2].nearest, 1u);
    EXPECT_FALSE(m[2].other_is_nearer());
    // A single view has no other image to be near.
    const std::vector<ViewMatch> one = compare_views({views[0]}, {expected[0]});
    EXPECT_FALSE(one[0].nearest.has_value());
    EXPECT_FALSE(one[0].other_is_nearer());
}

}  // namespace
}  // namespace trelmo
