// The layer file: its lines, comments, paths, and the lines it refuses by number.
#include "views/layer_file.h"

#include <gtest/gtest.h>

#include <string>

#include "support/test_support.h"

namespace trelmo {
namespace {

TEST(LayerFile, ReadsDepthsMapsAndFileNamesWithSpaces) {
    const auto layers = parse_layer_file(
        "# far to near\n"
        "0 sky.png\n"
        "\n"
        "0.35   house front.png   # the house\r\n"
        "maps/tree-depth.png tree.png\n"
        "1 /abs/person.tif\n",
        "/work/scene/layers.txt");
    // The comment line and the blank line give no entry, and the other four keep the order of the
    // text.
    ASSERT_EQ(layers.size(), 4u);
    EXPECT_EQ(layers[0].depth, 0.0);
    EXPECT_EQ(layers[0].file, "/work/scene/sky.png");
    // Compared exactly, so a depth rounded through float on the way would fail here.
    EXPECT_EQ(layers[1].depth, 0.35);
    // The space inside the name stays, while the blanks before the #, the comment and the carriage
    // return are dropped.
    EXPECT_EQ(layers[1].file, "/work/scene/house front.png");
    // Counted from 1 with comment and blank lines included: comment 1, sky 2, blank 3, house 4.
    EXPECT_EQ(layers[1].line, 4u);
    // A first field that is no number is taken as the path of a depth map, and the depth stays
    // empty.
    EXPECT_FALSE(layers[2].depth.has_value());
    EXPECT_EQ(layers[2].depth_map, "/work/scene/maps/tree-depth.png");
    EXPECT_EQ(layers[2].file, "/work/scene/tree.png");
    EXPECT_EQ(layers[3].file, "/abs/person.tif");
}

TEST(LayerFile, RefusesLinesThatAreNotDepthAndFileByTheirNumber) {
    using namespace std::string_literals;  // "..."s keeps a NUL byte inside the text
    struct Case {
        std::string text;
        const char* message;
    };
    // Words like nan, and 1e400, which overflows a double, must be refused as depths and not pass
    // for map names.
    const Case cases[] = {
        {"0 a.png\n0.5\n"s, "layers.txt, line 2: expected DEPTH FILE"},
        {"0 a.png\n# c\n1.5 b.png\n"s, "layers.txt, line 3: the depth \"1.5\" is outside 0 .. 1"},
        {"-0.1 a.png\n"s, "layers.txt, line 1: the depth \"-0.1\" is outside 0 .. 1"},
        {"# nothing\n\n"s, "layers.txt: no layers"},
        {"nan a.png\n"s, "layers.txt, line 1: the depth \"nan\" is not a number from 0 to 1"},
        {"0 a.png\n-INF b.png\n"s, "layers.txt, line 2: the depth \"-INF\" is not a number"},
        {"Infinity a.png\n"s, "layers.txt, line 1: the depth \"Infinity\" is not a number"},
        {"1e400 a.png\n"s, "layers.txt, line 1: the depth \"1e400\" is not a number from 0 to 1"},
        {"0 a.png\n1 b\0.png\n"s, "layers.txt, line 2: the line holds a NUL byte"},
        {"maps/d\0.png a.png\n"s, "layers.txt, line 1: the line holds a NUL byte"},
    };
    for (const Case& c : cases) {
        const std::string e = test::error_of([&] { parse_layer_file(c.text, "layers.txt"); });
        // Searching from position 0 matches only at the start, so a case may give just the
        // beginning of its message.
        EXPECT_EQ(e.rfind(c.message, 0), 0u) << e;
    }
}

TEST(LayerFile, AFileThatCannotBeReadIsNamed) {
    test::TempDir dir;
    // The folder is new and nothing is written to it, so the open must fail.
    const std::string e = test::error_of([&] { read_layer_file(dir.file("none.txt")); });
    EXPECT_NE(e.find("none.txt"), std::string::npos) << e;
}

}  // namespace
}  // namespace trelmo
