// The sequence reader: numbering width, count, order, fit, reading and its failures.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/cancel_token.h"
#include "base/error.h"
#include "imaging/codecs/codec.h"
#include "imaging/colour_management.h"
#include "imaging/image_ops.h"
#include "imaging/view_colour.h"
#include "seq2print/sequence/readim.h"
#include "seq2print/sequence/view_shape.h"
#include "support/codec_fixtures.h"
#include "support/pixel_test_util.h"
#include "support/test_support.h"

namespace trelmo {
namespace {

using test::kRGB8;

// Both the exception text and the message of the error box are compared with this string character
// for character, so a rewording in the reader has to be matched here.
const char* const kNoImages = "No sequence images in folder! Check images format.";

// Creates empty files with the given names (their content is never read here).
void touch(const test::TempDir& dir, const std::vector<std::string>& names) {
    for (const std::string& n : names) {
        test::write_file(dir.file(n), "x");
    }
}

// i written with at least `digits` digits.
std::string padded(int i, int digits) {
    char buf[32];
    // The star takes the minimum width from the digits argument, so padded(7, 2) is "07" while
    // padded(100, 2) stays "100". Longer numbers are not cut, which lets a two-digit sequence run
    // past 99.
    std::snprintf(buf, sizeof buf, "%0*d", digits, i);
    return buf;
}

// Both ends are included: numbered(1, 3, 2, "png") gives 01.png, 02.png and 03.png. A from above
// to gives an empty list.
std::vector<std::string> numbered(int from, int to, int digits, const std::string& ext) {
    std::vector<std::string> v;
    for (int i = from; i <= to; ++i) {
        v.push_back(padded(i, digits) + "." + ext);
    }
    return v;
}

// The expected value is one less than the number of digits in the name of file 1: 1.png gives 0,
// 01.png gives 1, 001.png gives 2. When several of these exist the shortest name wins, and without
// one of the three there is no width at all.
TEST(ReadimNumbering, WidthIsSetByTheFirstFileNameThatExists) {
    struct Case {
        std::vector<std::string> files;
        std::vector<std::string> folders;
        std::optional<int> nod;
    };
    const std::vector<Case> cases = {
        {{"1.png"}, {}, 0},
        {{"01.png"}, {}, 1},
        {{"001.png"}, {}, 2},
        {{"1.png", "01.png", "001.png"}, {}, 0},
        {{"01.png", "001.png"}, {}, 1},
        {{}, {}, std::nullopt},
        {{"1.jpg", "2.jpg"}, {}, std::nullopt},  // another extension is not seen
        {{"0001.png"}, {}, std::nullopt},
        {{"01.png"}, {"1.png"}, 1},  // a folder named like a file does not count
        {{}, {"1.png", "01.png"}, std::nullopt},
    };
    for (const Case& c : cases) {
        test::TempDir dir;
        touch(dir, c.files);
        // Directories are made after the files, in the same fresh folder, so a case can offer
        // 1.png as a directory next to 01.png as a real file. The expected width 1 then shows that
        // the search went on past the directory.
        for (const std::string& f : c.folders) {
            std::filesystem::create_directory(dir.path() / f);
        }
        // The label guards against an empty list because files[0] on an empty vector would be
        // undefined, and two of the cases have no files.
        EXPECT_EQ(numbering_width(dir.path().string(), "png"), c.nod)
            << (c.files.empty() ? "" : c.files[0]);
    }
}

// The width is a minimum of nod + 1 digits, filled with zeros on the left: 9 at nod 2 becomes
// "009", while 1000 at nod 2 has more digits than asked for and is left whole.
TEST(ReadimNumbering, StemsOfEachWidth) {
    struct Case {
        std::int64_t i;
        int nod;
        std::string stem;
    };
    const std::vector<Case> cases = {
        {1, 0, "1"},    {9, 0, "9"},     {10, 0, "10"},    {123, 0, "123"}, {9, 1, "09"},
        {10, 1, "10"},  {99, 1, "99"},   {100, 1, "100"},  {9, 2, "009"},   {10, 2, "010"},
        {99, 2, "099"}, {100, 2, "100"}, {1000, 2, "1000"}};
    for (const Case& c : cases) {
        EXPECT_EQ(lex(c.i, c.nod), c.stem) << c.i << " " << c.nod;
    }
    // The path joins folder, stem and extension; nod 1 means two digits, so 7 becomes 07. The
    // extension is passed without its dot.
    EXPECT_EQ(sequence_file_path("/seq", 7, 1, "tif"), "/seq/07.tif");
}

// Counting starts at 1 and looks for each next number under the width already chosen. A file
// beyond a gap, or one written with another width, adds nothing, and without file 1 the count is 0
// whatever follows.
TEST(ReadimNumbering, CountStopsAtTheFirstGap) {
    struct Case {
        std::vector<std::string> files;
        int nod;
        std::int64_t count;
    };
    // Files 01 to 12 and then 14: the missing 13 ends the count at 12.
    std::vector<std::string> twelve_and_fourteen = numbered(1, 12, 2, "png");
    twelve_and_fourteen.push_back("14.png");
    std::vector<std::string> nine_and_ten = numbered(1, 9, 3, "png");
    nine_and_ten.push_back("10.png");  // not "010"
    // The names run 01 to 99 and then 100 and 101, since padding is a minimum. The expected count
    // of 101 shows that a two-digit sequence does not end at 99.
    std::vector<std::string> to_hundred_and_one = numbered(1, 101, 2, "png");
    const std::vector<Case> cases = {
        {{"1.png", "2.png", "3.png", "5.png"}, 0, 3},
        {twelve_and_fourteen, 1, 12},
        {nine_and_ten, 2, 9},
        {to_hundred_and_one, 1, 101},
        {numbered(1, 120, 3, "png"), 2, 120},
        {{"1.png", "2.PNG", "3.png"}, 0, 1},
        {{"2.png", "3.png"}, 0, 0},
    };
    for (const Case& c : cases) {
        test::TempDir dir;
        touch(dir, c.files);
        EXPECT_EQ(count_sequence(dir.path().string(), "png", c.nod), c.count) << c.files.size();
    }
}

// File numbers are the elements and the position is the place in the strip. With four files "LR"
// puts file 4 at element 0, and "RL" puts file 1 there; a single file gives the same list either
// way.
TEST(ReadimOrder, LeftToRightStartsWithTheHighestNumber) {
    EXPECT_EQ(sequence_order(4, "LR"), (std::vector<std::int64_t>{4, 3, 2, 1}));
    EXPECT_EQ(sequence_order(4, "RL"), (std::vector<std::int64_t>{1, 2, 3, 4}));
    EXPECT_EQ(sequence_order(1, "LR"), (std::vector<std::int64_t>{1}));
}

TEST(ReadimOrder, UnknownDirectionCodesAreRefusedByName) {
    // The codes are matched exactly: lower case, a trailing space and the spelled-out direction
    // are refused like nonsense. The message has to quote the code as given, which makes the stray
    // space in "LR " visible, and has to name both accepted codes.
    for (const std::string code : {"XY", "", "lr", "Left to right", "LR "}) {
        try {
            sequence_order(3, code);
            FAIL() << "accepted \"" << code << "\"";
        } catch (const Error& e) {
            const std::string m = e.what();
            EXPECT_NE(m.find("\"" + code + "\""), std::string::npos) << m;
            EXPECT_NE(m.find("\"LR\""), std::string::npos) << m;
            EXPECT_NE(m.find("\"RL\""), std::string::npos) << m;
        }
    }
}

TEST(ReadimOrder, AnUnknownDirectionOfAMegabyteIsQuotedShort) {
    try {
        // A million characters go in and 40 come back, followed by three dots inside the quotes,
        // so the message stays readable however long the bad value is. The whole text is compared,
        // which fixes the cut at exactly 40.
        sequence_order(3, std::string(1000000, 'L'));
        FAIL() << "accepted";
    } catch (const Error& e) {
        EXPECT_EQ(std::string(e.what()), "Unknown sequence direction \"" + std::string(40, 'L') +
                                             "...\": use \"LR\" (left to right) or \"RL\" "
                                             "(right to left).");
    }
}

TEST(ReadimFit, SizesOfTheWorkedExample) {
    struct Case {
        std::size_t w, h;
        std::int64_t cells, rows;
    };
    const std::vector<Case> cases = {
        {400, 300, 21, 39},  // height-limited
        {300, 200, 24, 39},
        {300, 100, 31, 26},  // width-limited
        {200, 100, 31, 39},  // the tie is width-limited
    };
    for (const Case& c : cases) {
        const FittedSize s = fit_picture(20, 10, 40, 100, ImageSize{c.w, c.h}, "1.png");
        EXPECT_EQ(s.width, c.cells) << c.w << "x" << c.h;
        EXPECT_EQ(s.height, c.rows) << c.w << "x" << c.h;
    }
}

// The longer side still fills the frame while the shorter one rounds to nothing. A 100000 x 1
// picture takes 31 cells across, but its height of 0.0002 mm is far below half a row, so the
// result is 0 rows and the fit is refused instead of returning an empty size.
TEST(ReadimFit, ZeroPixelPicturesAreRefusedNamingTheSizes) {
    struct Case {
        std::size_t w, h;
        std::string fitted;
    };
    const std::vector<Case> cases = {
        {100000, 1, "31 x 0 pixels"},  // far too wide: no row left
        {1, 100000, "0 x 39 pixels"},  // far too tall: no cell left
        {0, 10, "0 x 10 pixels"},
    };
    for (const Case& c : cases) {
        try {
            fit_picture(20, 10, 40, 100, ImageSize{c.w, c.h}, "/seq/1.png");
            FAIL() << c.w << "x" << c.h << " was fitted";
        } catch (const Error& e) {
            const std::string m = e.what();
            EXPECT_NE(m.find("/seq/1.png"), std::string::npos) << m;
            EXPECT_NE(m.find(std::to_string(c.w) + " x " + std::to_string(c.h)), std::string::npos)
                << m;
            // A picture of zero width has no proportions to fit, so for that case the test asks
            // just for the path and the source size in the message; the fitted text in its table
            // row is not compared.
            if (c.w != 0) {
                EXPECT_NE(m.find(c.fitted), std::string::npos) << m;
                EXPECT_NE(m.find("20.0 x 10.0 mm"), std::string::npos) << m;
            }
        }
    }
}

// A sequence folder of solid PNG images whose red sample is the file number * 10.
void write_sequence(const test::TempDir& dir, int n, std::size_t w, std::size_t h,
                    const std::string& ext = "png", int digits = 1) {
    for (int i = 1; i <= n; ++i) {
        const std::string stem = padded(i, digits);
        // Ten times the file number makes each file recognisable after fitting: file 3 is red 30.
        // The value has to stay within an 8-bit sample, which holds up to file 25.
        const auto v = static_cast<std::uint16_t>(i * 10);
        write_image(dir.file(stem + "." + ext), Image(w, h, kRGB8, Color{v, 0, 0, 0}),
                    WriteOptions{});
    }
}

// Guards: turned views were decoded whole, expanded to 8 bits and rotated before the fit
// (3.4 GB for a 7.6 KB CCITT file of 30000 x 60000), and interlaced PNGs were held expanded.
// They are now fitted from their rows as they are decoded; the fit must stay that of the
// whole upright image, byte for byte.
TEST(Readim, TurnedAndInterlacedViewsFitAsTheWholeUprightImageDoes) {
    // Sides of 61 and 23 differ, so a quarter turn that is missed or applied twice shows up in the
    // size as well as in the pixels.
    const Image rgb = test::random_image(61, 23, kRGB8, 4);
    for (int o = 1; o <= 8; ++o) {
        SCOPED_TRACE("orientation " + std::to_string(o));
        struct View {
            const char* ext;
            std::function<void(const std::string&)> write;
        };
        const View views[] = {
            {"tif",
             [&](const std::string& path) {
                 // The steps differ in x and y and a diagonal starts at the top left corner, so
                 // the pattern does not look the same after being mirrored or turned, and a wrong
                 // orientation cannot pass by symmetry.
                 test::write_g4_tiff(path, 61, 23, o, [](std::uint32_t x, std::uint32_t y) {
                     return (x / 3 + y / 2) % 4 == 0 || x == y;
                 });
             }},
            {"jpg",
             [&](const std::string& path) {
                 write_image(path, rgb, WriteOptions{});
                 // The JPEG is written first without an orientation and then read back as bytes,
                 // so that an Exif segment can be spliced in by hand.
                 const std::string jpeg = test::read_file(path);
                 // One directory entry: Orientation (0x0112), a SHORT of value o.
                 const std::string exif =
                     std::string("Exif\0\0MM", 8) + test::be16(42) + test::be32(8) + test::be16(1) +
                     test::be16(0x0112) + test::be16(3) + test::be32(1) +
                     test::be16(static_cast<std::uint32_t>(o)) + test::be16(0) + test::be32(0);
                 // The segment goes straight after the two-byte start marker. Its length field
                 // counts itself but not the marker: the Exif block is 8 + 2 + 4 + 2 + 12 + 4 = 32
                 // bytes, so the field holds 34. The explicit length 8 given to the first string
                 // keeps its two zero bytes, where a plain C string would end.
                 test::write_file(
                     path, jpeg.substr(0, 2) + "\xFF\xE1" +
                               test::be16(static_cast<std::uint32_t>(exif.size() + 2)) + exif +
                               jpeg.substr(2));
             }},
        };
        for (const View& v : views) {
            SCOPED_TRACE(v.ext);
            test::TempDir dir;
            v.write(dir.file(std::string("1.") + v.ext));
            v.write(dir.file(std::string("2.") + v.ext));
            test::ScriptedPrompt prompt;
            const std::string first = dir.file(std::string("1.") + v.ext);
            // Orientations 5 to 8 swap the sides, so the stored 61 x 23 has to come back 23 wide.
            // This is checked first: if the orientation tag were ignored, the comparison below
            // could agree on two images that were both never turned.
            ASSERT_EQ(read_image(first).image.width(), o >= 5 ? 23u : 61u);
            const SequenceImages seq =
                readim(20, 10, 40, 100, v.ext, "RL", dir.path().string(), prompt);
            ASSERT_EQ(seq.images.size(), 2u);
            const Image& fitted = seq.images[0];
            // The reference is resized to the size that came back, so this compares pixels and
            // leaves the choice of size to the fit tests. "RL" makes element 0 file 1, the file
            // decoded here.
            EXPECT_EQ(fitted,
                      resize_bicubic(read_image(first).image, fitted.width(), fitted.height()));
        }
    }
    // An interlaced 1-bit palette PNG: held at one bit a pixel until its last pass.
    std::vector<std::string> rows;
    // Each row is 64 pixels at one bit, hence 8 bytes. The byte depends on both the row and the
    // column, for instance 29 + 142 = 171 at row 1, byte 2, so rows or columns put in the wrong
    // place by an interlace pass change the picture.
    for (std::uint32_t y = 0; y < 37; ++y) {
        std::string row(8, '\0');
        for (std::size_t i = 0; i < row.size(); ++i) {
            row[i] = static_cast<char>((y * 29 + i * 71) & 0xFF);
        }
        rows.push_back(row);
    }
    test::TempDir dir;
    test::write_file(dir.file("1.png"),
                     test::png_written_by_libpng(64, 37, 1, 3, true, false, rows));
    test::ScriptedPrompt prompt;
    const SequenceImages seq = readim(20, 10, 40, 100, "png", "RL", dir.path().string(), prompt);
    ASSERT_EQ(seq.images.size(), 1u);
    EXPECT_EQ(seq.images[0], resize_bicubic(read_image(dir.file("1.png")).image,
                                            seq.images[0].width(), seq.images[0].height()));
}

TEST(Readim, AReadingAskedToStopEndsAtTheNextRow) {
    // A view of many rows read while its token is cancelled: the reader stops at its next row
    // rather than decoding the rest, and nothing of the sequence comes back.
    test::TempDir dir;
    // Orientation 6 turns the stored 40 x 3000 picture into an upright view 3000 wide and 40 high,
    // which fits as 31 cells by 1 row. Left unturned it would round to 0 cells and be refused for
    // its size before the cancelling could be tested.
    test::write_g4_tiff(dir.file("1.tif"), 40, 3000, 6,
                        [](std::uint32_t x, std::uint32_t y) { return (x + y) % 5 == 0; });
    // The token is cancelled from inside the progress callback, so the stop falls in the middle of
    // decoding without any timing. The counter is atomic because reports may come from reading
    // threads, and the comparison with exactly 3 cancels once.
    struct CancelOnProgress final : Progress {
        CancelToken token;
        std::atomic<int> reports{0};
        void update(double) noexcept override {
            if (++reports == 3) {
                token.cancel();
            }
        }
    } progress;
    test::ScriptedPrompt prompt;
    EXPECT_THROW(readim(20, 10, 40, 100, "tif", "RL", dir.path().string(), prompt, {}, progress,
                        progress.token),
                 Cancelled);
    // Cancelled at the third report; the next row stops it: a report or two later, not the
    // 1024 of the whole view.
    EXPECT_LE(progress.reports.load(), 5);
    // A token cancelled before the call must also end in Cancelled, not in a finished sequence; no
    // progress report is needed for the stop to be noticed.
    CancelToken stopped;
    stopped.cancel();
    EXPECT_THROW(readim(20, 10, 40, 100, "tif", "RL", dir.path().string(), prompt, {},
                        no_progress(), stopped),
                 Cancelled);
}

TEST(Readim, ReadsFitsAndOrdersTheSequence) {
    test::TempDir dir;
    write_sequence(dir, 3, 400, 300);
    for (const std::string dir_code : {"LR", "RL"}) {
        test::ScriptedPrompt prompt;
        const SequenceImages seq =
            readim(20, 10, 40, 100, "png", dir_code, dir.path().string(), prompt);
        ASSERT_EQ(seq.images.size(), 3u);
        for (std::size_t k = 0; k < 3; ++k) {
            const Image& im = seq.images[k];
            EXPECT_EQ(im.width(), 21u);
            EXPECT_EQ(im.height(), 39u);
            EXPECT_EQ(im.format(), kRGB8);
            // File number expected at element k of three: "LR" gives 3, 2, 1 and "RL" gives 1, 2,
            // 3. A solid colour is unchanged by the resize, so the red sample of a middle pixel
            // names the file exactly.
            const int number = dir_code == "LR" ? 3 - static_cast<int>(k) : static_cast<int>(k) + 1;
            EXPECT_EQ(test::pixel_at(im, 10, 20), (std::vector<int>{number * 10, 0, 0}))
                << dir_code << " element " << k;
        }
        EXPECT_TRUE(prompt.errors.empty());
    }
}

// File 1 is 300 x 100 and fits as 31 x 26. The other two have quite different proportions, 50 x
// 400 and 7 x 7, and still come out 31 x 26: they are stretched to that size, not fitted on their
// own. Grey, colour and alpha formats are kept side by side.
TEST(Readim, FileOneDecidesTheSizeAndEveryImageKeepsItsFormat) {
    test::TempDir dir;
    write_image(dir.file("01.png"), Image(300, 100, kRGB8, Color{1, 2, 3, 0}), WriteOptions{});
    write_image(dir.file("02.png"), Image(50, 400, test::kL8, Color{90, 0, 0, 0}), WriteOptions{});
    write_image(dir.file("03.png"), Image(7, 7, test::kRGBA8, Color{5, 6, 7, 8}), WriteOptions{});
    test::ScriptedPrompt prompt;
    const SequenceImages seq = readim(20, 10, 40, 100, "png", "RL", dir.path().string(), prompt);
    ASSERT_EQ(seq.images.size(), 3u);
    const std::vector<PixelFormat> formats = {kRGB8, test::kL8, test::kRGBA8};
    for (std::size_t k = 0; k < 3; ++k) {
        EXPECT_EQ(seq.images[k].width(), 31u);
        EXPECT_EQ(seq.images[k].height(), 26u);
        EXPECT_EQ(seq.images[k].format(), formats[k]);
    }
    EXPECT_EQ(test::pixel_at(seq.images[1], 3, 3), (std::vector<int>{90}));
}

// Element 0 depends on the direction: with two files "LR" starts at file 2, which carries the
// profile, and "RL" starts at file 1, which has none. The same folder therefore gives a profile
// one way and an empty one the other way.
TEST(Readim, KeepsTheColourProfileOfElementZero) {
    test::TempDir dir;
    const std::vector<std::uint8_t> profile = srgb_profile();
    write_image(dir.file("1.tif"), Image(20, 10, kRGB8, Color{1, 1, 1, 0}), WriteOptions{});
    WriteOptions with_profile;
    with_profile.icc_profile = profile;
    write_image(dir.file("2.tif"), Image(20, 10, kRGB8, Color{2, 2, 2, 0}), with_profile);
    test::ScriptedPrompt prompt;
    const std::string path = dir.path().string();
    EXPECT_EQ(readim(20, 10, 40, 100, "tif", "LR", path, prompt).icc_profile, profile);
    EXPECT_TRUE(readim(20, 10, 40, 100, "tif", "RL", path, prompt).icc_profile.empty());
}

TEST(Readim, NoImagesShowsTheErrorOnceAndEnds) {
    // Four ways to have no file 1 of the wanted extension: nothing at all, a sequence that starts
    // at 2, another extension, and a name that merely contains the extension in capitals.
    const std::vector<std::vector<std::string>> folders = {
        {}, {"2.png", "3.png"}, {"1.jpg"}, {"1.PNG.txt"}};
    for (const auto& files : folders) {
        test::TempDir dir;
        touch(dir, files);
        test::ScriptedPrompt prompt;
        // The message goes to the prompt once and then travels in EndRequest. The exact count of
        // one box matters, because a second box would tell the user the same thing twice.
        try {
            readim(20, 10, 40, 100, "png", "LR", dir.path().string(), prompt);
            FAIL() << "no error for a folder without images";
        } catch (const EndRequest& e) {
            EXPECT_EQ(std::string(e.what()), kNoImages);
        }
        ASSERT_EQ(prompt.errors.size(), 1u);
        EXPECT_EQ(prompt.errors[0].first, "Error");
        EXPECT_EQ(prompt.errors[0].second, kNoImages);
    }
}

TEST(Readim, UnknownDirectionIsRefusedBeforeAnythingIsRead) {
    test::TempDir dir;
    write_sequence(dir, 2, 40, 30);
    test::ScriptedPrompt prompt;
    // EndRequest is caught ahead of Error so that it cannot be mistaken for the plain error
    // expected here. The folder holds two readable files, so the direction is the one reason for
    // the refusal, and the prompt must stay silent.
    try {
        readim(20, 10, 40, 100, "png", "XY", dir.path().string(), prompt);
        FAIL();
    } catch (const EndRequest&) {
        FAIL() << "an unknown direction is not an end request";
    } catch (const Error& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Unknown sequence direction \"XY\": use \"LR\" (left to right) or \"RL\" (right "
                  "to left).");
    }
    EXPECT_TRUE(prompt.errors.empty());
}

TEST(Readim, AFileThatCannotBeDecodedIsAnErrorWithoutABox) {
    test::TempDir dir;
    write_sequence(dir, 2, 40, 30);
    // The file exists under the next number, so it is counted as part of the sequence and fails
    // only when decoded. Unlike an empty folder, this gives an Error for the caller to show and
    // leaves the prompt unused.
    test::write_file(dir.file("3.png"), "not an image at all");
    test::ScriptedPrompt prompt;
    EXPECT_THROW(readim(20, 10, 40, 100, "png", "RL", dir.path().string(), prompt), Error);
    EXPECT_TRUE(prompt.errors.empty());
}

// Read in steps while another thread follows the rows: whenever wait_rows(r) returns, rows
// [0, r) of every view are already their final pixels; a reader that cannot stream (a CMYK
// view among RGB ones is converted whole) says so and reads like readim.
TEST(SequenceReader, RowsAreFinalWhenTheWaitForThemEnds) {
    test::TempDir dir;
    for (int i = 1; i <= 5; ++i) {
        write_image(dir.file(std::to_string(i) + ".png"),
                    test::random_image(160, 120, kRGB8, static_cast<std::uint32_t>(i)), {});
    }
    test::ScriptedPrompt prompt;
    SequenceReader reader(20, 10, 40, 100, "png", "LR", dir.path().string(), prompt);
    // The order of calls matters: prepare_streaming() comes before images(), whose elements then
    // already have their final size and format. The copies below are allocated from them, before a
    // single row is read.
    ASSERT_TRUE(reader.prepare_streaming());
    const std::vector<Image>& images = reader.images();
    const std::size_t height = images.front().height();
    std::vector<Image> seen;
    for (const Image& im : images) {
        seen.emplace_back(im.width(), im.height(), im.format());
    }
    // The follower copies each row as soon as its wait returns, while read_all() is still writing
    // later rows. It takes no lock of its own and relies on the promise of wait_rows(r), which
    // counts rows from 1, so row r - 1 is the newest one allowed. A row changed after its wait
    // ended would leave an old copy in seen and fail the comparison.
    std::thread follower([&] {
        for (std::size_t r = 1; r <= height; ++r) {
            reader.wait_rows(r);
            for (std::size_t k = 0; k < images.size(); ++k) {
                std::memcpy(seen[k].row(r - 1), images[k].row(r - 1), images[k].row_bytes());
            }
        }
    });
    reader.read_all();
    // The follower is joined before take() hands the images over, because it holds a reference to
    // the reader's own list and copies from it until its last row.
    follower.join();
    const SequenceImages done = reader.take();
    ASSERT_EQ(done.images.size(), 5u);
    for (std::size_t k = 0; k < 5; ++k) {
        EXPECT_EQ(seen[k], done.images[k]) << "view " << k;
    }
    test::ScriptedPrompt again;
    EXPECT_EQ(readim(20, 10, 40, 100, "png", "LR", dir.path().string(), again).images, done.images);

    // The CMYK picture is written as TIFF and then renamed over 3.png, since PNG has no CMYK form.
    // The reader goes by the content, so this view joins the sequence under the png extension.
    write_image(dir.file("3.tif"), test::random_image(160, 120, PixelFormat{ColorType::CMYK, 8}, 3),
                {});
    std::filesystem::rename(dir.file("3.tif"), dir.file("3.png"));
    SequenceReader converting(20, 10, 40, 100, "png", "LR", dir.path().string(), prompt);
    // A refusal to stream is an answer, not an error: the same reader can still be used, and
    // read() returns the five images.
    EXPECT_FALSE(converting.prepare_streaming());
    EXPECT_EQ(converting.read().images.size(), 5u);
}

// A view that fails while others are waited for ends every wait with ReadingStopped, and
// read_all() gives that view's error; stop_waiting() ends waits too.
TEST(SequenceReader, AFailureEndsTheWaitsAndComesBackFromTheRead) {
    test::TempDir dir;
    for (int i = 1; i <= 4; ++i) {
        write_image(dir.file(std::to_string(i) + ".png"),
                    test::random_image(160, 120, kRGB8, static_cast<std::uint32_t>(i)), {});
    }
    // File 3 keeps its header and loses the second half of its data.
    const std::string third = dir.file("3.png");
    const std::string whole = test::read_file(third);
    // With its header whole, file 3 still tells its size and format, so prepare_streaming()
    // succeeds and the failure comes in the middle of reading, when another thread may already be
    // waiting.
    test::write_file(third, whole.substr(0, whole.size() / 2));
    test::ScriptedPrompt prompt;
    SequenceReader reader(20, 10, 40, 100, "png", "LR", dir.path().string(), prompt);
    ASSERT_TRUE(reader.prepare_streaming());
    bool stopped = false;
    // The waiter asks for the last row, which needs all four views and so can never be reached
    // with file 3 cut short. Without the wake-up on failure this thread would hang and the join
    // below with it. The plain bool is read after the join, so it needs no atomic.
    std::thread waiter([&] {
        try {
            reader.wait_rows(reader.images().front().height());
        } catch (const ReadingStopped&) {
            stopped = true;
        }
    });
    const std::string message = test::error_of([&] { reader.read_all(); });
    waiter.join();
    EXPECT_TRUE(stopped);
    EXPECT_NE(message.find(third), std::string::npos) << message;
    // The stop is lasting: a wait begun after the failure ends the same way, even for the first
    // row.
    EXPECT_THROW(reader.wait_rows(1), ReadingStopped);

    test::write_file(third, whole);
    SequenceReader stopping(20, 10, 40, 100, "png", "LR", dir.path().string(), prompt);
    ASSERT_TRUE(stopping.prepare_streaming());
    // No reading is started on this reader, so without stop_waiting() the wait for row 1 would
    // never end. The file is made whole again beforehand, so that the stop is the one cause of the
    // exception.
    stopping.stop_waiting();
    EXPECT_THROW(stopping.wait_rows(1), ReadingStopped);
}

TEST(Readim, AnImageTooWideForTheFrameIsRefused) {
    test::TempDir dir;
    // At 8000 x 1 the width fills the 20 mm frame and the height is 0.0025 mm, about 0.01 of a
    // row, which rounds to 0. The refusal seen in the fit tests has to come through readim as
    // well.
    write_image(dir.file("1.png"), Image(8000, 1, kRGB8, Color{0, 0, 0, 0}), WriteOptions{});
    test::ScriptedPrompt prompt;
    EXPECT_THROW(readim(20, 10, 40, 100, "png", "LR", dir.path().string(), prompt), Error);
}

// Views of every pixel format, of several sizes, stored as TIFF, JPEG, PNG and interlaced PNG
// under the one extension (the decoder goes by the content): reading them concurrently, each
// streamed into its fit, gives exactly the images of decoding each whole and resizing it,
// for fits that reduce and that enlarge.
TEST(Readim, EqualsDecodingEachViewWholeAndResizingIt) {
    test::TempDir dir;
    const std::vector<PixelFormat> formats = test::all_formats();
    const int n = 14;
    for (int i = 1; i <= n; ++i) {
        const PixelFormat f = formats[static_cast<std::size_t>(i) % formats.size()];
        // File 1 has a fixed 300 x 200 shape, which sets the fitted size for all. The others run
        // from 214 x 242 for file 2 to 418 x 134 for file 14, so each view is scaled by its own
        // factors.
        const std::size_t w = i == 1 ? 300 : 180 + 17 * static_cast<std::size_t>(i);
        const std::size_t h = i == 1 ? 200 : 260 - 9 * static_cast<std::size_t>(i);
        const Image im = test::random_image(w, h, f, static_cast<std::uint32_t>(i));
        const std::string path = dir.file(std::to_string(i) + ".tif");
        // The remainder picks the container in turn: 1 JPEG, 2 PNG, 3 interlaced PNG, 0 TIFF.
        // Files 1, 5, 9 and 13 are JPEG, for example, while all names end in .tif.
        switch (i % 4) {
            case 0:
                write_image(path, im, WriteOptions{});
                break;
            case 1: {
                // The JPEG is kept to 8-bit grey or RGB, so the random image is first brought to
                // one of these by paste(). The comparison later reads the file itself, so this
                // conversion and the JPEG loss do not disturb it.
                const PixelFormat jpeg_format{
                    f.colour_channels() == 1 ? ColorType::L : ColorType::RGB, 8};
                Image converted(w, h, jpeg_format);
                paste(converted, im, 0, 0);
                write_image(dir.file("view.jpg"), converted, WriteOptions{});
                std::filesystem::rename(dir.file("view.jpg"), path);
                break;
            }
            case 2:
                write_image(dir.file("view.png"), im, WriteOptions{});
                std::filesystem::rename(dir.file("view.png"), path);
                break;
            default: {
                // PNG colour types by channel count: 0 is grey, 4 grey with alpha, 2 RGB and 6 RGB
                // with alpha. The 1 passed after the colour type asks for interlacing, and the
                // scanlines have to be laid out in passes to match.
                const int colour_type = f.channels() == 1   ? 0
                                        : f.channels() == 2 ? 4
                                        : f.channels() == 3 ? 2
                                                            : 6;
                test::write_file(
                    path,
                    test::png_file(static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h),
                                   f.bits, colour_type, 1, test::png_scanlines(im, true)));
                break;
            }
        }
    }
    struct Fit {
        double lpic;
        double vppi;
    };
    // File 1 fits as 24 x 39, then 354 x 394, then 24 x 394. From 300 x 200 that is a reduction
    // both ways, an enlargement both ways, and a mix that shrinks the width while it enlarges the
    // height.
    for (const Fit fit : {Fit{40, 100}, Fit{600, 1000}, Fit{40, 1000}}) {
        for (const std::string dir_code : {"LR", "RL"}) {
            SCOPED_TRACE(dir_code + " at " + std::to_string(fit.lpic) + " lpi, " +
                         std::to_string(fit.vppi) + " ppi");
            test::ScriptedPrompt prompt;
            const SequenceImages seq =
                readim(20, 10, fit.lpic, fit.vppi, "tif", dir_code, dir.path().string(), prompt);
            ASSERT_EQ(seq.images.size(), static_cast<std::size_t>(n));
            // Element k must come from file order[k], so the same loop checks the strip order
            // along with the pixels.
            const std::vector<std::int64_t> order = sequence_order(n, dir_code);
            for (std::size_t k = 0; k < order.size(); ++k) {
                const DecodedImage whole = read_image(dir.file(std::to_string(order[k]) + ".tif"));
                const Image& got = seq.images[k];
                EXPECT_TRUE(got == resize_bicubic(whole.image, got.width(), got.height()))
                    << "element " << k << " (file " << order[k] << ")";
            }
        }
    }
}

// Two damaged files: the error names the first of them in strip order, whichever direction.
TEST(Readim, TheFirstDamagedFileInStripOrderIsReported) {
    test::TempDir dir;
    write_sequence(dir, 9, 60, 40);
    test::write_file(dir.file("3.png"), "not an image at all");
    // This file has a proper PNG signature and fails after it, while file 3 is no picture from its
    // first byte. In "RL" order file 3 comes first, in "LR" order file 7 does, and the report must
    // follow that order even if the other file fails sooner.
    test::write_file(dir.file("7.png"), "\x89PNG\r\n\x1a\n and then nothing");
    for (const auto& [dir_code, bad] :
         std::vector<std::pair<std::string, std::string>>{{"RL", "3.png"}, {"LR", "7.png"}}) {
        test::ScriptedPrompt prompt;
        try {
            readim(20, 10, 40, 100, "png", dir_code, dir.path().string(), prompt);
            // ADD_FAILURE lets the loop go on to the second direction, where FAIL would leave the
            // test.
            ADD_FAILURE() << "no error";
        } catch (const Error& e) {
            const std::string message = e.what();
            EXPECT_NE(message.find(dir.file(bad)), std::string::npos)
                << dir_code << ": " << message;
        }
        EXPECT_TRUE(prompt.errors.empty());
    }
}

// A failing view ends the reading after the messages of the views before it in strip order,
// as reading them one after another would, and none of the views after it. A view is said to
// be stretched to file 1's shape only once file 1 has been read ("LR": file 1 comes last).
TEST(Readim, TheViewsBeforeAFailingOneAreReportedAndThoseAfterItAreNot) {
    test::TempDir dir;
    write_sequence(dir, 6, 60, 40);
    for (const char* narrow : {"2.png", "5.png"}) {
        write_image(dir.file(narrow), Image(30, 40, kRGB8, Color{1, 2, 3, 0}), WriteOptions{});
    }
    test::write_file(dir.file("4.png"), "not an image at all");
    // The expected line is built by the same function the reader's wording comes from, so this
    // test checks which views are reported and when, not how the sentence reads.
    const std::string view2 =
        stretched_view_warning(dir.file("2.png"), {30, 40}, dir.file("1.png"), {60, 40});
    struct Case {
        std::string dir_code;
        std::vector<std::string> heard;
    };
    // "RL" reads 1, 2, 3, 4: the narrow file 2 is reported, file 4 fails, and file 5 after it
    // stays unmentioned. "LR" reads 6, 5, 4: file 5 is narrow too and comes before the failure,
    // but file 1 has not been reached, so nothing is said.
    for (const Case& c : {Case{"RL", {view2}}, Case{"LR", {}}}) {
        SCOPED_TRACE(c.dir_code);
        std::vector<std::string> warnings;
        ReadingReport report;
        report.warning = [&](const std::string& t) { warnings.push_back(t); };
        test::ScriptedPrompt prompt;
        const std::string message = test::error_of([&] {
            readim(20, 10, 40, 100, "png", c.dir_code, dir.path().string(), prompt, report);
        });
        EXPECT_NE(message.find(dir.file("4.png")), std::string::npos) << message;
        EXPECT_EQ(warnings, c.heard);
    }
}

TEST(Readim, ReportsTheShareOfTheViewsRowsRead) {
    struct Recorder final : Progress {
        std::mutex mutex;
        std::vector<double> seen;
        // Several views may report at the same moment from different threads, so the vector is
        // guarded while it grows. The test reads it without the lock after readim has returned.
        void update(double f) noexcept override {
            const std::lock_guard<std::mutex> lock(mutex);
            seen.push_back(f);
        }
    } recorder;
    test::TempDir dir;
    write_sequence(dir, 5, 60, 40);
    test::ScriptedPrompt prompt;
    readim(20, 10, 40, 100, "png", "LR", dir.path().string(), prompt, {}, recorder);
    // The views are read at once, so their reports come in any order; the stage ends at 1.
    ASSERT_FALSE(recorder.seen.empty());
    // Order among concurrent reports is not checked, only that each lies between 0 and 1 and that
    // the last one heard is exactly 1.
    EXPECT_EQ(recorder.seen.back(), 1.0);
    for (const double f : recorder.seen) {
        EXPECT_GE(f, 0.0);
        EXPECT_LE(f, 1.0);
    }
    // One view alone tells its rows as they are read, rising to 1: a view of many rows
    // (a bomb of a file) shows how far it is.
    test::TempDir one;
    // One view of 400 rows has to give more than 100 reports, so the progress moves within a view
    // and not just when a view is finished.
    write_sequence(one, 1, 60, 400);
    recorder.seen.clear();
    readim(20, 10, 40, 100, "png", "LR", one.path().string(), prompt, {}, recorder);
    EXPECT_GT(recorder.seen.size(), 100u);
    EXPECT_TRUE(std::is_sorted(recorder.seen.begin(), recorder.seen.end()));
    EXPECT_EQ(recorder.seen.back(), 1.0);
    // An interlaced PNG tells its passes too, before any of its rows can come.
    test::TempDir interlaced;
    // The height is close to a limit: 64 x 2000 in a 10 mm high frame is 0.32 mm wide, which is
    // 0.504 of a cell and rounds to 1. A picture of 2100 rows would round to 0 cells and be
    // refused.
    test::write_file(interlaced.file("1.png"),
                     test::png_written_by_libpng(64, 2000, 1, 3, true, false,
                                                 std::vector<std::string>(2000,
                                                                          "\x5A\x0F\xF0\x33"
                                                                          "\x5A\x0F\xF0\x33")));
    recorder.seen.clear();
    readim(20, 10, 40, 100, "png", "LR", interlaced.path().string(), prompt, {}, recorder);
    EXPECT_TRUE(std::is_sorted(recorder.seen.begin(), recorder.seen.end()));
    // More than 20 reports must lie strictly between 0 and 0.9. A reader that stayed silent during
    // the passes and then jumped to the end would still be sorted and finish at 1, so those two
    // checks alone would not notice it.
    EXPECT_GT(std::count_if(recorder.seen.begin(), recorder.seen.end(),
                            [](double f) { return f > 0.0 && f < 0.9; }),
              20);
    EXPECT_EQ(recorder.seen.back(), 1.0);
}

// CMYK views among RGB and grey ones are converted, so they take the whole-image path while
// the others stream: every element still equals decoding its file whole, bringing it into the
// print's colours and fitting it, and the report hears the same lines in strip order, each
// view's stretch to view 1's shape after its colour messages.
TEST(Readim, ViewsThatNeedConvertingEqualTheWholeImagePath) {
    test::TempDir dir;
    const PixelFormat cmyk{ColorType::CMYK, 8};
    const std::vector<PixelFormat> formats = {kRGB8, cmyk, test::kL8, cmyk, kRGB8, test::kRGB16};
    for (std::size_t i = 0; i < formats.size(); ++i) {
        // Widths grow from 90 to 125 at a constant height of 60, so no view but file 1 has file
        // 1's shape, and each of the other five has to bring a stretch warning.
        write_image(dir.file(std::to_string(i + 1) + ".tif"),
                    test::random_image(90 + 7 * i, 60, formats[i], static_cast<std::uint32_t>(i)),
                    WriteOptions{});
    }
    for (const std::string dir_code : {"RL", "LR"}) {
        SCOPED_TRACE(dir_code);
        std::vector<std::string> heard;
        ReadingReport report;
        // Notes and warnings go into one list with a prefix, so the comparison covers their order
        // relative to each other and not just the order within each kind.
        report.note = [&](const std::string& t) { heard.push_back("note: " + t); };
        report.warning = [&](const std::string& t) { heard.push_back("warning: " + t); };
        test::ScriptedPrompt prompt;
        const SequenceImages seq =
            readim(20, 10, 40, 300, "tif", dir_code, dir.path().string(), prompt, report);

        const std::vector<std::int64_t> order =
            sequence_order(static_cast<std::int64_t>(formats.size()), dir_code);
        std::vector<std::string> expected;
        ColourTarget target;
        for (std::size_t k = 0; k < order.size(); ++k) {
            const std::string path = dir.file(std::to_string(order[k]) + ".tif");
            ColourMessages messages;
            // The first view in strip order is read without a target and then defines it; the
            // later ones are converted to it. That is file 1 for "RL" and the 16-bit file 6 for
            // "LR", so the expected pixels are worked out anew for each direction.
            const DecodedImage whole = read_image(path, k == 0 ? nullptr : &target, messages);
            if (k == 0) {
                // print_colour_target() is given the same messages object, so it has to run before
                // the notes and warnings are copied out below, or what it adds for the first view
                // would be missing from the expected list.
                target = print_colour_target(whole, path, messages);
            }
            for (const auto& t : messages.notes) {
                expected.push_back("note: " + t);
            }
            for (const auto& t : messages.warnings) {
                expected.push_back("warning: " + t);
            }
            // The views are of several widths: each but file 1 is stretched to file 1's shape.
            const ImageSize size{whole.image.width(), whole.image.height()};
            if (order[k] != 1) {
                expected.push_back("warning: " +
                                   stretched_view_warning(path, size, dir.file("1.tif"), {90, 60}));
            }
            const Image& got = seq.images.at(k);
            EXPECT_TRUE(got == resize_bicubic(whole.image, got.width(), got.height()))
                << "element " << k;
        }
        EXPECT_EQ(heard, expected);
        // Two empty lists would compare equal, so this makes sure that the report callbacks were
        // really called.
        EXPECT_FALSE(heard.empty());
    }
}

}  // namespace
}  // namespace trelmo
