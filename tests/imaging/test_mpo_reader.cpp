// The multi-picture reader: the views of an MPO file in viewpoint order, each decoded as the
// JPEG reader decodes the same stream as a file; thumbnails skipped; damaged files refused
// with a message naming the file.
#include <gtest/gtest.h>

#include "imaging/codecs/codec.h"
#include "imaging/codecs/mpo_reader.h"
#include "support/codec_fixtures.h"
#include "support/mpo_fixture.h"
#include "support/test_support.h"

namespace trelmo {
namespace {

using test::MpoImage;

// Different seeds give different pictures, so a view in the wrong place shows up in a comparison
// of pixels. The default 40 x 24 serves for the views, and callers pass 8 x 6 for thumbnails.
std::string jpeg_of(std::uint32_t seed, std::size_t w = 40, std::size_t h = 24) {
    return test::jpeg_file(test::random_image(w, h, PixelFormat{ColorType::RGB, 8}, seed), {});
}

// The reference for a view: the same bytes stored as a file of their own and read through the
// ordinary read_image.
DecodedImage decoded_file(const test::TempDir& dir, const std::string& name,
                          const std::string& bytes) {
    test::write_file(dir.file(name), bytes);
    return read_image(dir.file(name));
}

// Runs once for each byte order of the index, since every number in it is read differently in the
// two. The expected order a, b, c matches neither the entry order nor its reverse.
TEST(MpoReader, ViewsComeInViewpointOrderWithThumbnailsLeftOut) {
    for (bool big : {true, false}) {
        const std::string a = jpeg_of(1), b = jpeg_of(2), c = jpeg_of(3), thumb = jpeg_of(4, 8, 6);
        // Entry order: c (viewpoint 3), a thumbnail, a (1), b (2).
        const std::vector<MpoImage> images{
            {c, 0x020002, 3}, {thumb, 0x010001, 0}, {a, 0x020002, 1}, {b, 0x020002, 2}};
        test::TempDir dir;
        test::write_file(dir.file("shot.mpo"), test::mpo_file(images, big));
        EXPECT_TRUE(has_mpo_index(dir.file("shot.mpo")));
        const std::vector<DecodedImage> views = read_mpo_views(dir.file("shot.mpo"));
        // Asserted, not merely expected, because the lines below index the vector.
        ASSERT_EQ(views.size(), 3u);
        EXPECT_EQ(views[0].image, decoded_file(dir, "a.jpg", a).image);
        EXPECT_EQ(views[1].image, decoded_file(dir, "b.jpg", b).image);
        EXPECT_EQ(views[2].image, decoded_file(dir, "c.jpg", c).image);
    }
}

// With both viewpoint numbers zero there is nothing to sort by. The streams are compared with
// those cut out of the finished file, byte for byte, and not with the JPEGs handed to the fixture.
TEST(MpoReader, WithoutViewpointNumbersTheEntryOrderHolds) {
    const std::string a = jpeg_of(5), b = jpeg_of(6);
    test::TempDir dir;
    const std::string mpo = test::mpo_file({{a, 0x020002, 0}, {b, 0x020002, 0}});
    test::write_file(dir.file("pair.mpo"), mpo);
    const auto streams = read_mpo_view_streams(dir.file("pair.mpo"));
    ASSERT_EQ(streams.size(), 2u);
    EXPECT_EQ(std::string(streams[0].begin(), streams[0].end()), test::mpo_stream(mpo, 0));
    EXPECT_EQ(std::string(streams[1].begin(), streams[1].end()), test::mpo_stream(mpo, 1));
    // A stream written out as a file of its own decodes to the same view.
    EXPECT_EQ(read_mpo_views(dir.file("pair.mpo"))[1].image,
              decoded_file(dir, "b.jpg", test::mpo_stream(mpo, 1)).image);
}

// Only the first view carries a profile, so a profile carried over from one view to the next would
// show in the second.
TEST(MpoReader, KeepsEachViewsProfile) {
    const std::vector<std::uint8_t> profile = test::icc_profile(false, 3000);
    const std::string plain = jpeg_of(7, 40, 24);
    const std::string with_icc =
        test::jpeg_with_icc_chunks(plain, {{1, 1, std::string(profile.begin(), profile.end())}});
    test::TempDir dir;
    test::write_file(dir.file("p.mpo"),
                     test::mpo_file({{with_icc, 0x020002, 1}, {plain, 0x020002, 2}}));
    const std::vector<DecodedImage> views = read_mpo_views(dir.file("p.mpo"));
    ASSERT_EQ(views.size(), 2u);
    EXPECT_EQ(views[0].icc_profile, profile);
    EXPECT_TRUE(views[1].icc_profile.empty());
    EXPECT_EQ(views[0].image, decoded_file(dir, "icc.jpg", with_icc).image);
}

// Bytes of a good two-view file changed by `damage`, and the message they must give.
struct DamageCase {
    const char* what;
    // A plain function pointer, so the lambdas below may capture nothing. The file comes by value,
    // which leaves the good one intact for the next case.
    std::string (*damage)(std::string mpo);
    const char* message_part;
};

// The length 4 is given because the marker ends in a zero byte, at which a plain C string would
// stop. The result is the place just after the marker, from which the offsets below count; the
// file must hold the marker.
std::size_t mpf_header_at(const std::string& mpo) {
    return mpo.find(std::string("MPF\0", 4)) + 4;
}

// Overwrites four bytes, most significant first, and so keeps the file's length and all other
// offsets. 60000 is 0xEA60 and becomes 00 00 EA 60. The caller keeps at + 3 inside the string.
std::string put_be32(std::string s, std::size_t at, std::uint32_t v) {
    s[at] = static_cast<char>(v >> 24);
    s[at + 1] = static_cast<char>(v >> 16 & 0xFF);
    s[at + 2] = static_cast<char>(v >> 8 & 0xFF);
    s[at + 3] = static_cast<char>(v & 0xFF);
    return s;
}

// Offsets inside the index of a big-endian file made by mpo_file.
constexpr std::size_t kCountValue = 8 + 2 + 12 + 8;       // NumberOfImages' value
// 8 bytes of header, 2 of entry count, three directory entries of 12 bytes and 4 for the next
// directory's offset: 50. The MP entries of 16 bytes each follow, so the second one's size lies at
// 70 and its offset at 74.
constexpr std::size_t kEntries = 8 + 2 + 3 * 12 + 4;      // the first MP entry
constexpr std::size_t kSecondSize = kEntries + 16 + 4;    // the second entry's size
constexpr std::size_t kSecondOffset = kEntries + 16 + 8;  // the second entry's offset

TEST(MpoReader, DamagedFilesAreRefusedWithAClearMessage) {
    // Each case breaks one thing. The first puts the two-byte start marker before another JPEG's
    // remainder, which leaves a valid picture without an index; the count case claims 5 images
    // where the list holds 2.
    const DamageCase cases[] = {
        {"no index",
         [](std::string m) { return test::mpo_stream(m, 1).substr(0, 2) + jpeg_of(9).substr(2); },
         "not a multi-picture (MPO) file"},
        {"index cut short", [](std::string m) { return put_be32(m, mpf_header_at(m) + 4, 60000); },
         "the multi-picture index is damaged"},
        {"count and list disagree",
         [](std::string m) { return put_be32(m, mpf_header_at(m) + kCountValue, 5); },
         "the multi-picture index is damaged"},
        {"entry past the end",
         [](std::string m) { return put_be32(m, mpf_header_at(m) + kSecondOffset, 0x7FFFFFF0); },
         "image 2 of the multi-picture index lies outside the file"},
        {"size past the end",
         [](std::string m) { return put_be32(m, mpf_header_at(m) + kSecondSize, 0x7FFFFFF0); },
         "lies outside the file"},
        {"file cut", [](std::string m) { return m.substr(0, m.size() - 100); },
         "lies outside the file"},
        {"one view",
         [](std::string) {
             return test::mpo_file({{jpeg_of(1), 0x020002, 1}, {jpeg_of(2, 8, 6), 0x010001, 0}});
         },
         "holds one view (of 2 images)"},
        {"views share a number",
         [](std::string) {
             return test::mpo_file({{jpeg_of(1), 0x020002, 1}, {jpeg_of(2), 0x020002, 1}});
         },
         "two views have viewpoint number 1"},
    };
    // Must stay big-endian, as the offsets above and put_be32 assume.
    const std::string good = test::mpo_file({{jpeg_of(1), 0x020002, 1}, {jpeg_of(2), 0x020002, 2}});
    for (const DamageCase& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempDir dir;
        const std::string path = dir.file("bad.mpo");
        test::write_file(path, c.damage(good));
        const std::string message = test::error_of([&] { (void)read_mpo_views(path); });
        // Both parts are looked for: the path, so that the user knows which file is meant, and the
        // reason.
        EXPECT_NE(message.find("Cannot read image \"" + path + "\""), std::string::npos) << message;
        EXPECT_NE(message.find(c.message_part), std::string::npos) << message;
    }
}

// The first view is whole and only the second is cut, so the number in the message has to come
// from the failing view, counted from 1.
TEST(MpoReader, ADamagedViewIsNamed) {
    const std::string b = test::jpeg_cut_and_closed(jpeg_of(2), 0.3);
    test::TempDir dir;
    test::write_file(dir.file("v.mpo"),
                     test::mpo_file({{jpeg_of(1), 0x020002, 1}, {b, 0x020002, 2}}));
    const std::string message = test::error_of([&] { (void)read_mpo_views(dir.file("v.mpo")); });
    // rfind from position 0 matches only at the very start of the message.
    EXPECT_EQ(message.rfind("View 2 of the multi-picture file: Cannot read image", 0), 0u)
        << message;
}

TEST(MpoReader, APlainJpegHasNoIndex) {
    test::TempDir dir;
    test::write_file(dir.file("a.jpg"), jpeg_of(1));
    EXPECT_FALSE(has_mpo_index(dir.file("a.jpg")));
    // This file is never made: a file that cannot be opened answers false and does not throw.
    EXPECT_FALSE(has_mpo_index(dir.file("missing.jpg")));
    EXPECT_EQ(mpo_view_count(dir.file("a.jpg")), 0u);
}

TEST(MpoReader, ACameraJpegWithOnlyThumbnailsInItsIndexIsAPicture) {
    // A camera's JPEG: its primary image and a large thumbnail, no views.
    test::TempDir dir;
    test::write_file(dir.file("IMG_1.JPG"),
                     test::mpo_file({{jpeg_of(1), 0x030000, 0}, {jpeg_of(2, 8, 6), 0x010001, 0}}));
    EXPECT_TRUE(has_mpo_index(dir.file("IMG_1.JPG")));
    EXPECT_EQ(mpo_view_count(dir.file("IMG_1.JPG")), 0u);
    test::write_file(dir.file("stereo.JPG"),
                     test::mpo_file({{jpeg_of(1), 0x020002, 1}, {jpeg_of(2), 0x020002, 2}}));
    // The counterpart with two real views shows that the entries' types decide the count, not the
    // file's .JPG ending.
    EXPECT_EQ(mpo_view_count(dir.file("stereo.JPG")), 2u);
}

}  // namespace
}  // namespace trelmo
