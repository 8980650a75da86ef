// Quoting a user's text and paths in a message: short values unchanged, long ones cut (paths in
// the middle), control bytes shown as "?".
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/message_text.h"

namespace trelmo {
namespace {

// Pins how user text and paths appear inside one-line messages. Short text passes through
// quoted_for_message unchanged between quotes, while longer text keeps its first kQuotedTextMax
// bytes and gains "..." before the closing quote. path_for_message instead cuts in the middle, and
// its "..." counts towards kPathInMessageMax; quoted_path_for_message is expected to give the same
// result in quotes. Both forms replace control and direction characters with "?" and cut only
// between UTF-8 characters.
TEST(QuotedForMessage, ShortTextIsQuotedAsItIs) {
    EXPECT_EQ(quoted_for_message(""), "\"\"");
    EXPECT_EQ(quoted_for_message("6o"), "\"6o\"");
    EXPECT_EQ(quoted_for_message("1,5"), "\"1,5\"");
    const std::string forty(kQuotedTextMax, 'x');
    EXPECT_EQ(quoted_for_message(forty), "\"" + forty + "\"");
}

TEST(QuotedForMessage, LongTextIsCutAndMarked) {
    const std::string megabyte(1000000, '9');
    EXPECT_EQ(quoted_for_message(megabyte), "\"" + std::string(kQuotedTextMax, '9') + "...\"");
    // One byte over the limit is already cut, although the three dots make the result longer than
    // the text it shortens.
    EXPECT_EQ(quoted_for_message(std::string(kQuotedTextMax + 1, 'a')),
              "\"" + std::string(kQuotedTextMax, 'a') + "...\"");
}

TEST(QuotedForMessage, ACutNeverSplitsAUtf8Character) {
    // 39 ASCII bytes, then "é" (two bytes) across the limit: the whole character goes.
    const std::string text = std::string(kQuotedTextMax - 1, 'a') + "\xC3\xA9" + "tail";
    EXPECT_EQ(quoted_for_message(text), "\"" + std::string(kQuotedTextMax - 1, 'a') + "...\"");
    // The limit counts bytes, not characters: kQuotedTextMax - 2 letters and a two-byte "é" fill
    // it exactly, so nothing is cut.
    const std::string fits = std::string(kQuotedTextMax - 2, 'a') + "\xC3\xA9";
    EXPECT_EQ(quoted_for_message(fits), "\"" + fits + "\"");
}

TEST(QuotedForMessage, ControlBytesBecomeQuestionMarks) {
    // The explicit length of 8 carries the bytes past the NUL, where a plain literal would end.
    // Only the escape byte of "\x1b[2J" is replaced; its printable rest stays.
    EXPECT_EQ(quoted_for_message(std::string("a\0b\x1b[2J\x7f", 8)), "\"a?b?[2J?\"");
    EXPECT_EQ(quoted_for_message("tab\there"), "\"tab?here\"");
}

TEST(PathForMessage, PathsAreShownWithControlBytesAsQuestionMarks) {
    struct Case {
        std::string path;
        std::string shown;
    };
    const std::vector<Case> cases = {
        {"/prints/a b/1.png", "/prints/a b/1.png"},
        {"/prints/two\nlines/1.png", "/prints/two?lines/1.png"},
        {"/prints/\x1b]0;title\x07\x1b[2J/1.png", "/prints/?]0;title??[2J/1.png"},
        {"/prints/caf\xC3\xA9/1.png", "/prints/caf\xC3\xA9/1.png"},
        {std::string(kPathInMessageMax, 'p'), std::string(kPathInMessageMax, 'p')},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(path_for_message(c.path), c.shown);
        EXPECT_EQ(quoted_path_for_message(c.path), "\"" + c.shown + "\"");
    }
}

TEST(PathForMessage, C1ControlsAndDirectionMarksBecomeQuestionMarks) {
    struct Case {
        const char* path;
        const char* shown;
    };
    const Case cases[] = {
        {"/prints/\xc2\x9b"
         "2J/1.png",
         "/prints/?2J/1.png"},                                // U+009B, the C1 CSI
        {"/a\xc2\x80z\xc2\x9f.png", "/a?z?.png"},             // U+0080, U+009F
        {"/prints/\xe2\x80\xaegnp.exe", "/prints/?gnp.exe"},  // U+202E
        {"/\xe2\x80\xaa\xe2\x80\x8e\xe2\x81\xa6\xe2\x81\xa9\xd8\x9c", "/?????"},  // and kin
        {"/caf\xc3\xa9/\xc2\xa0\xe2\x80\x94.png", "/caf\xc3\xa9/\xc2\xa0\xe2\x80\x94.png"},  // kept
    };
    for (const Case& c : cases) {
        EXPECT_EQ(path_for_message(c.path), c.shown) << c.path;
        EXPECT_EQ(quoted_for_message(c.path), std::string("\"") + c.shown + "\"") << c.path;
    }
}

TEST(PathForMessage, ALongPathKeepsItsStartAndItsFileName) {
    const std::string path = "/srv/shared/" + std::string(1000000, 'd') + "/views/0042.png";
    const std::string shown = path_for_message(path);
    EXPECT_EQ(shown.size(), kPathInMessageMax);
    EXPECT_EQ(shown.rfind("/srv/shared/ddd", 0), 0u) << shown;
    EXPECT_EQ(shown.substr(shown.size() - 15), "/views/0042.png") << shown;
    EXPECT_NE(shown.find("..."), std::string::npos) << shown;
    // Neither cut splits a character: only whole two-byte characters remain.
    std::string accented(1, '/');
    accented.append(200, 'a');
    accented += "\xC3\xA9\xC3\xA9\xC3\xA9";
    // The leading "/" puts every "é" at an odd offset. In these 307 bytes, a head of 60 bytes ends
    // inside a character, and a tail of 97 bytes, starting at offset 210, begins inside one.
    std::string wide(1, '/');
    for (int i = 0; i < 150; ++i) {
        wide += "\xC3\xA9";
    }
    wide += "/1.png";
    for (const std::string& p : {accented, wide}) {
        const std::string s = path_for_message(p);
        // An upper bound rather than an equality, since dropping a whole character at a cut can
        // leave the result shorter than the limit.
        EXPECT_LE(s.size(), kPathInMessageMax);
        std::size_t continuation = 0;
        std::size_t leads = 0;
        for (const char c : s) {
            const auto u = static_cast<unsigned char>(c);
            // A two-byte character adds one to each count, while ASCII bytes, the dots included,
            // add to neither.
            continuation += (u & 0xC0) == 0x80 ? 1 : 0;
            leads += u >= 0xC0 ? 1 : 0;
        }
        EXPECT_EQ(continuation, leads) << s;
    }
}

}  // namespace
}  // namespace trelmo
