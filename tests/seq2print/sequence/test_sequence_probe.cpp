// The sequence probe: what a folder holds, found from file 1's header, and its failures named
// with the file's path as messages show it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "imaging/codecs/codec.h"
#include "seq2print/sequence/sequence_probe.h"
#include "support/pixel_test_util.h"
#include "support/test_support.h"

namespace trelmo {
namespace {

namespace fs = std::filesystem;
using test::kRGB8;

// Files `names` in `folder` (created), each a 40 x 30 image, or `first` for the first name.
void write_images(const fs::path& folder, const std::vector<std::string>& names,
                  const Image& first = Image(40, 30, kRGB8)) {
    fs::create_directories(folder);
    for (std::size_t k = 0; k < names.size(); ++k) {
        write_image((folder / names[k]).string(), k == 0 ? first : Image(40, 30, kRGB8),
                    WriteOptions{});
    }
}

// The frame of the worked job: 20 x 10 mm at 40 cells and 100 rows per inch.
std::optional<SequenceProbe> probe(const fs::path& folder, const std::string& format = "png") {
    return probe_sequence(folder.string(), format, 20, 10, 40, 100);
}

TEST(SequenceProbe, FindsTheNumberingTheCountFileOneAndTheFittedPicture) {
    struct Case {
        std::vector<std::string> files;
        int nod;
        std::int64_t count;
        std::string first;
    };
    const std::vector<Case> cases = {
        {{"1.png", "2.png", "3.png"}, 0, 3, "1.png"},
        {{"01.png", "02.png", "04.png"}, 1, 2, "01.png"},  // the count stops at a gap
        {{"001.png", "002.png", "1.png"}, 0, 1, "1.png"},  // the narrowest numbering wins
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.files.front());
        test::TempDir dir;
        write_images(dir.path(), c.files);
        const std::optional<SequenceProbe> p = probe(dir.path());
        ASSERT_TRUE(p.has_value());
        EXPECT_EQ(p->nod, c.nod);
        EXPECT_EQ(p->count, c.count);
        EXPECT_EQ(p->first, dir.file(c.first));
        // 40 x 30 is narrower than the 2:1 frame: 10 mm high, 13.33 mm wide; 21 cells by 39 rows.
        EXPECT_EQ(p->picture.width, 21);
        EXPECT_EQ(p->picture.height, 39);
    }
}

TEST(SequenceProbe, AFolderWithoutFileOneHoldsNoSequence) {
    test::TempDir dir;
    EXPECT_FALSE(probe(dir.path() / "missing").has_value());
    write_images(dir.path(), {"2.png", "3.png", "1.jpg"});
    EXPECT_FALSE(probe(dir.path()).has_value());
    fs::create_directory(dir.path() / "1.tif");  // a folder is no file
    EXPECT_FALSE(probe(dir.path(), "tif").has_value());
}

// The folder's name can hold control bytes: every message names file 1 as messages show
// paths, never with the raw bytes.
TEST(SequenceProbe, FailuresNameFileOneWithItsControlBytesShown) {
    test::TempDir dir;
    const fs::path odd = dir.path() / "seq\x1b[31m\x1b]0;title\x07";
    const std::string shown = dir.path().string() + "/seq?[31m?]0;title?/1.png";
    struct Case {
        const char* what;
        std::function<void()> make;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"a shape that does not fit",
         [&] {
             write_images(odd, {"1.png", "2.png"}, Image(1, 5000, kRGB8));
         },
         "The shape of the first image \"" + shown + "\" (1 x 5000 pixels) does not fit"},
        {"a file 1 that is no image",
         [&] {
             write_images(odd, {"1.png", "2.png"});
             test::write_file((odd / "1.png").string(), "not an image");
         },
         "Cannot read image \"" + shown + "\": not a JPEG, PNG or TIFF file."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(odd);
        c.make();
        const std::string message = test::error_of([&] { probe(odd); });
        EXPECT_EQ(message.rfind(c.message, 0), 0u) << message;
        EXPECT_EQ(std::count(message.begin(), message.end(), '\x1b'), 0) << message;
    }
}

}  // namespace
}  // namespace trelmo
