// Number text: what the reader takes as a number, and the job file's written form.
#include <gtest/gtest.h>

#include <algorithm>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>

#include "base/number_text.h"

namespace trelmo {
namespace {

// Pins number text in both directions with tables of text and value. parse_number turns text into
// a double or nothing, and has_number_syntax tells text that is no number from a number too large
// for a double. format_number writes the shortest text that reads back as the same double, which a
// run over random bit patterns confirms by feeding its output to parse_number. decimals_text is
// the rounded form with a fixed maximum of decimals, so it need not read back exactly.
struct ReadCase {
    std::string text;
    double value;
};

TEST(ParseNumber, ReadsDecimalFloatingPointText) {
    // White space around the number is accepted, and digits may be missing on one side of the
    // point. The last rows reach the largest double and the smallest subnormal one.
    const ReadCase cases[] = {
        {"960", 960.0},
        {" 300 ", 300.0},
        {"\t1.5\r\n", 1.5},
        {"\v\f2\n", 2.0},
        {".5", 0.5},
        {"5.", 5.0},
        {"-2", -2.0},
        {"+2", 2.0},
        {"+.5", 0.5},
        {"-5.", -5.0},
        {"1e3", 1000.0},
        {"1E3", 1000.0},
        {"1e+3", 1000.0},
        {"2.5e-3", 0.0025},
        {"-.5E1", -5.0},
        {"00012", 12.0},
        {"0.1", 0.1},
        {"62.3", 62.3},
        {"-1e-10", -1e-10},
        {"0.1000000000000000055511151231257827", 0.1},
        {"1.7976931348623157e308", std::numeric_limits<double>::max()},
        {"5e-324", std::numeric_limits<double>::denorm_min()},
    };
    for (const ReadCase& c : cases) {
        const std::optional<double> v = parse_number(c.text);
        ASSERT_TRUE(v.has_value()) << '"' << c.text << '"';
        // Exact equality is meant: the reader must give the nearest double, as the compiler does
        // for the literal, so no tolerance is allowed.
        EXPECT_EQ(*v, c.value) << '"' << c.text << '"';
    }
}

TEST(ParseNumber, RefusesEverythingElse) {
    const char* const cases[] = {
        "",
        " ",
        ".",
        "e5",
        "1e",
        "1e+",
        "1,5",
        "0x1A",
        "0x1p3",
        "inf",
        "-inf",
        "nan",
        "infinity",
        "+",
        "-",
        "+-1",
        "--1",
        "1.2.3",
        "1 2",
        "12abc",
        ".e1",
        "1_000",
        "5e1.5",
        "1e400",
        "-1e400",
        "e",
        "1..",
        "1.7976931348623159e308",
        "\xef\xbc\x91",  // a full-width digit one
    };
    // Of these, only the magnitudes beyond a double have the syntax of a number.
    const std::string out_of_range[] = {"1e400", "-1e400", "1.7976931348623159e308"};
    for (const char* c : cases) {
        EXPECT_FALSE(parse_number(c).has_value()) << '"' << c << '"';
        // The list holds std::string so that std::find compares characters; two const char* would
        // compare addresses.
        const bool beyond = std::find(std::begin(out_of_range), std::end(out_of_range), c) !=
                            std::end(out_of_range);
        EXPECT_EQ(has_number_syntax(c), beyond) << '"' << c << '"';
    }
    // The length of 2 keeps the NUL in the text. It must cause a refusal, not end the text early
    // and let "1" through.
    EXPECT_FALSE(parse_number(std::string("1\0", 2)).has_value());
    EXPECT_FALSE(has_number_syntax(std::string("1\0", 2)));
    EXPECT_TRUE(has_number_syntax(" 1.5e3 "));
}

TEST(ParseNumber, MagnitudeBelowTheSmallestDoubleReadsAsZeroWithItsSign) {
    const std::optional<double> pos = parse_number("1e-400");
    const std::optional<double> neg = parse_number("-1e-400");
    ASSERT_TRUE(pos && neg);
    EXPECT_EQ(*pos, 0.0);
    // 0.0 == -0.0 holds, so only the sign bit tells the two results apart.
    EXPECT_FALSE(std::signbit(*pos));
    EXPECT_EQ(*neg, 0.0);
    EXPECT_TRUE(std::signbit(*neg));
    // A very long exponent does not wrap around.
    EXPECT_EQ(parse_number("1e-99999999999999999999999"), 0.0);
    EXPECT_FALSE(parse_number("1e99999999999999999999999").has_value());
    // The digits and the exponent count together: 0.0001e-400 is 1e-404, far below the smallest
    // double.
    EXPECT_EQ(parse_number("0.0001e-400"), 0.0);
}

TEST(ParseNumber, NegativeZeroKeepsItsSign) {
    const std::optional<double> v = parse_number("-0");
    ASSERT_TRUE(v.has_value());
    EXPECT_TRUE(std::signbit(*v));
}

struct WriteCase {
    double value;
    const char* text;
};

TEST(FormatNumber, WritesTheShortestRoundTripTextInTheJobFileForm) {
    // Magnitudes from 0.0001 up to, but not including, 1e16 are written in full, with ".0" when
    // whole; others take an exponent with a sign and at least two digits. So 9999999999999998.0
    // stays in full and 1e16 becomes "1e+16". Infinity and NaN get a text too, but parse_number
    // refuses it.
    const WriteCase cases[] = {
        {960.0, "960.0"},
        {5.0, "5.0"},
        {0.5, "0.5"},
        {0.0001, "0.0001"},
        {0.00012345, "0.00012345"},
        {0.0, "0.0"},
        {-0.0, "-0.0"},
        {-2.5, "-2.5"},
        {62.3, "62.3"},
        {0.1 + 0.2, "0.30000000000000004"},
        {1e15, "1000000000000000.0"},
        {9999999999999998.0, "9999999999999998.0"},
        {123456.789, "123456.789"},
        {0.00001, "1e-05"},
        {1.5e-5, "1.5e-05"},
        {1.2345e-7, "1.2345e-07"},
        {1.5e20, "1.5e+20"},
        {1e16, "1e+16"},
        {-1e16, "-1e+16"},
        {1e100, "1e+100"},
        {-1e-100, "-1e-100"},
        {123456789012345680.0, "1.2345678901234568e+17"},
        {std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
        {std::numeric_limits<double>::denorm_min(), "5e-324"},
        {std::numeric_limits<double>::infinity(), "inf"},
        {-std::numeric_limits<double>::infinity(), "-inf"},
        {std::numeric_limits<double>::quiet_NaN(), "nan"},
    };
    for (const WriteCase& c : cases) {
        EXPECT_EQ(format_number(c.value), c.text) << c.text;
    }
}

TEST(FormatNumber, EveryFiniteDoubleReadsBackBitForBit) {
    // The fixed seed gives the same values in each run, so a failure can be repeated.
    std::mt19937_64 rng(20240611);
    for (int i = 0; i < 20000; ++i) {
        // Random bits rather than random values spread the test over all exponents and both signs.
        const double v = std::bit_cast<double>(static_cast<std::uint64_t>(rng()));
        // Patterns with all exponent bits set are infinities or NaNs, about 1 in 2048, and have no
        // text that reads back.
        if (!std::isfinite(v)) {
            continue;
        }
        const std::string text = format_number(v);
        const std::optional<double> back = parse_number(text);
        ASSERT_TRUE(back.has_value()) << text;
        // Comparing bits also catches a lost sign of zero, which == would miss.
        ASSERT_EQ(std::bit_cast<std::uint64_t>(*back), std::bit_cast<std::uint64_t>(v)) << text;
    }
}

TEST(DecimalsText, RoundsAndDropsTheZerosThatEndIt) {
    const struct {
        double value;
        int decimals;
        const char* text;
    } cases[] = {
        {2.5, 2, "2.5"},
        {3.0, 2, "3"},
        {0.254, 2, "0.25"},
        {0.255001, 2, "0.26"},
        {-0.001, 2, "0"},
        {-1.5, 1, "-1.5"},
        {1200.0, 0, "1200"},
        {0.0, 3, "0"},
        {841.889764, 4, "841.8898"},
        {1e20, 1, "100000000000000000000"},
        {-2.0, 3, "-2"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(decimals_text(c.value, c.decimals), c.text) << c.text;
    }
}

}  // namespace
}  // namespace trelmo
