// Decimal ranges FROM:TO:STEP: the values a range gives, counted without binary drift, and
// the ranges that are refused.
#include <gtest/gtest.h>

#include <charconv>
#include <string>
#include <vector>

#include "base/decimal_range.h"
#include "base/error.h"
#include "support/test_support.h"

namespace trelmo {
namespace {

// Checks how decimal_range turns FROM:TO:STEP text and a limit on the count into values that each
// hold a text and a double. The accepted ranges sit in one table: their texts are compared first,
// through a helper that drops the doubles, then each double is compared with its own text. The
// refused ranges sit in a second table, where test::error_of gives the failure's message as a
// string. The tests between them pin the end value and the limit, which is 200 throughout.
std::vector<std::string> texts(const std::vector<DecimalValue>& values) {
    std::vector<std::string> t;
    for (const DecimalValue& v : values) {
        t.push_back(v.text);
    }
    return t;
}

struct RangeCase {
    const char* range;
    // Trailing zeros are part of the expected text, so the number of decimals is checked along
    // with the values.
    std::vector<std::string> expected;
};

TEST(DecimalRange, GivesEveryStepUpToTheEndInclusiveWithoutDrift) {
    // The values of a range share one number of decimals, and spare zeros in the input add none: a
    // step of 0.050 gives 59.85, not 59.850. The end appears when a step lands on it: 60:61:0.3
    // stops at 60.9, since 61.2 would pass 61. A zero with a huge exponent is still plain zero.
    const RangeCase cases[] = {
        {"59.8:60.4:0.05",
         {"59.80", "59.85", "59.90", "59.95", "60.00", "60.05", "60.10", "60.15", "60.20", "60.25",
          "60.30", "60.35", "60.40"}},
        // Summing the double 0.1 three times passes 0.3 and would lose the last value.
        {"0.1:0.3:0.1", {"0.1", "0.2", "0.3"}},
        {"0.7:1.0:0.1", {"0.7", "0.8", "0.9", "1.0"}},
        {"60:61:0.3", {"60.0", "60.3", "60.6", "60.9"}},
        {"59.80:60.00:0.050", {"59.80", "59.85", "59.90", "59.95", "60.00"}},
        {" 59.9 : 60.1\t: 0.1 ", {"59.9", "60.0", "60.1"}},
        {"1e1:2e1:5", {"10", "15", "20"}},
        {"+39.5:40.5:.5", {"39.5", "40.0", "40.5"}},
        {"-1:1:0.5", {"-1.0", "-0.5", "0.0", "0.5", "1.0"}},
        {"60:60.2:0.15", {"60.00", "60.15"}},
        {"40:40.000003:0.000001", {"40.000000", "40.000001", "40.000002", "40.000003"}},
        {"0e999999999:1:1", {"0", "1"}},
    };
    for (const RangeCase& c : cases) {
        const std::vector<DecimalValue> values = decimal_range(c.range, 200);
        EXPECT_EQ(texts(values), c.expected) << c.range;
        for (const DecimalValue& v : values) {
            // from_chars rounds to the nearest double, so exact equality is right here. A value
            // built by adding steps would fail: 0.1 + 0.1 + 0.1 is 0.30000000000000004, not 0.3.
            double nearest = 0;
            std::from_chars(v.text.data(), v.text.data() + v.text.size(), nearest);
            EXPECT_EQ(v.value, nearest) << c.range << ": " << v.text;
        }
    }
}

TEST(DecimalRange, TheLastValueIsTheEndItself) {
    const std::vector<DecimalValue> values = decimal_range("59.8:60.4:0.05", 200);
    // The distance 0.6 holds 12 steps of 0.05, and both ends count, which makes 13. Index 4 is
    // 59.8 + 4 * 0.05 = 60.0.
    ASSERT_EQ(values.size(), 13u);
    EXPECT_EQ(values.front().value, 59.8);
    EXPECT_EQ(values[4].value, 60.0);
    EXPECT_EQ(values.back().value, 60.4);
    const std::vector<DecimalValue> tenths = decimal_range("0.1:0.3:0.1", 200);
    ASSERT_EQ(tenths.size(), 3u);
    EXPECT_EQ(tenths.back().value, 0.3);
}

TEST(DecimalRange, AtMostTheGivenCount) {
    EXPECT_EQ(decimal_range("1:200:1", 200).size(), 200u);
    // 1.99 / 0.01 is 199 steps, so 200 values: exactly the limit, which is still allowed.
    EXPECT_EQ(decimal_range("59:60.99:0.01", 200).size(), 200u);
    EXPECT_EQ(test::error_of([] { decimal_range("1:201:1", 200); }),
              "The range \"1:201:1\" gives 201 values; at most 200 are allowed.");
    // A count far beyond any loop is refused at once.
    EXPECT_NE(test::error_of([] {
                  // About 1e600 values, more than a double can hold. The test matches the end of
                  // the message and leaves open how the count itself is written.
                  decimal_range("1:1e300:1e-300", 200);
              }).find("values; at most 200 are allowed."),
              std::string::npos);
}

struct BadRange {
    const char* range;
    // The whole message, compared character for character, so a change of wording must be made
    // here too.
    const char* message;
};

TEST(DecimalRange, RefusesWhatIsNotARangeWithAMessageNamingIt) {
    // FROM and TO are compared by value, not as text: 60 and 60.0 are equal and therefore refused.
    // An empty field between colons counts as a field that is not a number, while a wrong number
    // of colons is reported for the range as a whole.
    const BadRange cases[] = {
        {"", "The range \"\" is not FROM:TO:STEP (three numbers separated by colons)."},
        {"60", "The range \"60\" is not FROM:TO:STEP (three numbers separated by colons)."},
        {"60:61", "The range \"60:61\" is not FROM:TO:STEP (three numbers separated by colons)."},
        {"60:61:0.1:2",
         "The range \"60:61:0.1:2\" is not FROM:TO:STEP (three numbers separated by colons)."},
        {"a:61:1",
         "The range \"a:61:1\" is not FROM:TO:STEP: its FROM \"a\" is not a decimal "
         "number."},
        {"60::1", "The range \"60::1\" is not FROM:TO:STEP: its TO \"\" is not a decimal number."},
        {"60:61:",
         "The range \"60:61:\" is not FROM:TO:STEP: its STEP \"\" is not a decimal "
         "number."},
        {"59,8:60:0.1",
         "The range \"59,8:60:0.1\" is not FROM:TO:STEP: its FROM \"59,8\" is not "
         "a decimal number."},
        {"60:61:0x1",
         "The range \"60:61:0x1\" is not FROM:TO:STEP: its STEP \"0x1\" is not a "
         "decimal number."},
        {"60:inf:1",
         "The range \"60:inf:1\" is not FROM:TO:STEP: its TO \"inf\" is not a decimal "
         "number."},
        // A number beyond a double is out of range (guards: it said "not a decimal number").
        {"60:1e400:1",
         "The range \"60:1e400:1\" cannot be used: its TO \"1e400\" is out of range."},
        {"-1e400:60:1",
         "The range \"-1e400:60:1\" cannot be used: its FROM \"-1e400\" is out of range."},
        {"61:60:0.1", "The range \"61:60:0.1\" cannot be used: FROM must be less than TO."},
        {"60:60.0:0.1", "The range \"60:60.0:0.1\" cannot be used: FROM must be less than TO."},
        {"60:61:0", "The range \"60:61:0\" cannot be used: STEP must be greater than 0."},
        {"60:61:-0.1", "The range \"60:61:-0.1\" cannot be used: STEP must be greater than 0."},
        // A tiny exponent would ask for a power of ten of a billion digits.
        {"1e-999999999:1:1",
         "The range \"1e-999999999:1:1\" cannot be used: its FROM has more "
         "than 1000 decimals."},
    };
    for (const BadRange& c : cases) {
        EXPECT_EQ(test::error_of([&] { decimal_range(c.range, 200); }), c.message) << c.range;
    }
}

}  // namespace
}  // namespace trelmo
