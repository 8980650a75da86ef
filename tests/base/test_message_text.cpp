// Quoting a user's text in a message: short values unchanged, long ones cut, control bytes
// shown as "?".
#include <gtest/gtest.h>

#include <string>

#include "base/message_text.h"

namespace trelmo {
namespace {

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
    EXPECT_EQ(quoted_for_message(std::string(kQuotedTextMax + 1, 'a')),
              "\"" + std::string(kQuotedTextMax, 'a') + "...\"");
}

TEST(QuotedForMessage, ACutNeverSplitsAUtf8Character) {
    // 39 ASCII bytes, then "é" (two bytes) across the limit: the whole character goes.
    const std::string text = std::string(kQuotedTextMax - 1, 'a') + "\xC3\xA9" + "tail";
    EXPECT_EQ(quoted_for_message(text), "\"" + std::string(kQuotedTextMax - 1, 'a') + "...\"");
    const std::string fits = std::string(kQuotedTextMax - 2, 'a') + "\xC3\xA9";
    EXPECT_EQ(quoted_for_message(fits), "\"" + fits + "\"");
}

TEST(QuotedForMessage, ControlBytesBecomeQuestionMarks) {
    EXPECT_EQ(quoted_for_message(std::string("a\0b\x1b[2J\x7f", 8)), "\"a?b?[2J?\"");
    EXPECT_EQ(quoted_for_message("tab\there"), "\"tab?here\"");
}

}  // namespace
}  // namespace trelmo
