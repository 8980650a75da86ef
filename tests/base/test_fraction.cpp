// Closest fractions with a bounded denominator, taken from a double's shortest decimal text.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "base/error.h"
#include "base/fraction.h"

namespace trelmo {
namespace {

// Checks that closest_fraction finds the fraction nearest to a double's shortest decimal text
// among those whose denominator stays within a bound. A table of value, bound and result covers
// ordinary input. The later tests compare whole Fraction values for the cases where a rule
// decides: text against binary value, ties, extreme exponents and refused input, which throws
// Error.
struct FractionCase {
    double value;
    std::int64_t max_den;
    Fraction expected;
};

TEST(ClosestFraction, FindsTheClosestFractionInLowestTerms) {
    // With a bound of 10, 0.35 gives 1/3, which is off by about 0.017, while 3/8 is off by 0.025
    // and 2/5 by 0.05. Negative zero gives a plain 0/1, and a negative value keeps its sign in the
    // numerator.
    const FractionCase cases[] = {
        {1.0, 10, {1, 1}},
        {1.5, 10, {3, 2}},
        {0.35, 10, {1, 3}},
        {2.7, 10, {27, 10}},
        {1.04, 10, {1, 1}},
        {0.5, 10, {1, 2}},
        {2.5, 10, {5, 2}},
        {0.15, 10, {1, 7}},
        {0.0, 10, {0, 1}},
        {-0.0, 10, {0, 1}},
        {-1.5, 10, {-3, 2}},
        {3.14159, 10, {22, 7}},
        {3.14159, 1000, {355, 113}},
        {123456.789, 1000, {123456789, 1000}},
        {0.123456789, 100000, {10, 81}},
        {2.718281828459045, 1000000000, {2461716355, 905614837}},
        {1e-5, 100000, {1, 100000}},
        {1e-5, 99999, {1, 99999}},
        {1.2345678901234567e-5, 1000000, {1, 81000}},
        {98765.4321, 7, {691358, 7}},
        {1e18, 10, {1000000000000000000, 1}},
    };
    for (const FractionCase& c : cases) {
        const Fraction f = closest_fraction(c.value, c.max_den);
        // Both parts are compared, so an unreduced result such as 5/10 for 0.5 fails although its
        // value is right.
        EXPECT_EQ(f.numerator, c.expected.numerator) << c.value << " / " << c.max_den;
        EXPECT_EQ(f.denominator, c.expected.denominator) << c.value << " / " << c.max_den;
    }
}

TEST(ClosestFraction, UsesTheDecimalTextNotTheBinaryValue) {
    // 0.1 as a double is 3602879701896397 / 2^55; its shortest text is exactly 1/10.
    const std::int64_t big = 1000000000000000000;
    EXPECT_EQ(closest_fraction(0.1, big), (Fraction{1, 10}));
    EXPECT_EQ(closest_fraction(0.35, big), (Fraction{7, 20}));
    // The text has sixteen digits, so its exact fraction needs the denominator 5000000000000000.
    // That is beyond a bound of 10^12, where 2/3 is nearest, but within 10^18, where the exact
    // fraction wins.
    EXPECT_EQ(closest_fraction(0.6666666666666666, 1000000000000), (Fraction{2, 3}));
    EXPECT_EQ(closest_fraction(0.6666666666666666, big),
              (Fraction{3333333333333333, 5000000000000000}));
}

TEST(ClosestFraction, ATieGoesToTheSmallerDenominator) {
    // 0.05 lies halfway between 0/1 and 1/10.
    EXPECT_EQ(closest_fraction(0.05, 10), (Fraction{0, 1}));
    // 0.125 lies halfway between 0/1 and 1/4.
    EXPECT_EQ(closest_fraction(0.125, 4), (Fraction{0, 1}));
    // 0.75 lies halfway between 1/2 and 1/1.
    EXPECT_EQ(closest_fraction(0.75, 2), (Fraction{1, 1}));
    // A bound of 4 admits 3/4 itself, so there is no tie left to settle.
    EXPECT_EQ(closest_fraction(0.75, 4), (Fraction{3, 4}));
    // With a bound of 1 the two whole neighbours share the denominator: the one nearer zero.
    EXPECT_EQ(closest_fraction(1.5, 1), (Fraction{1, 1}));
    EXPECT_EQ(closest_fraction(2.5, 1), (Fraction{2, 1}));
    // Nearer zero means -1 here; rounding down would give -2.
    EXPECT_EQ(closest_fraction(-1.5, 1), (Fraction{-1, 1}));
    EXPECT_EQ(closest_fraction(2.6, 1), (Fraction{3, 1}));
}

TEST(ClosestFraction, VeryLargeAndVerySmallExponentsAreExact) {
    const std::int64_t big = 1000000000000000000;
    // Written exactly, this value needs a denominator of 10^300, far beyond 64 bits, yet it must
    // give zero and not an error.
    EXPECT_EQ(closest_fraction(1e-300, 10), (Fraction{0, 1}));
    EXPECT_EQ(closest_fraction(1e-300, big), (Fraction{0, 1}));
    EXPECT_EQ(closest_fraction(5e-324, big), (Fraction{0, 1}));
    // 5e-19 is halfway between 0 and 1e-18; 6e-19 is nearer 1e-18.
    EXPECT_EQ(closest_fraction(5e-19, big), (Fraction{0, 1}));
    EXPECT_EQ(closest_fraction(6e-19, big), (Fraction{1, big}));
    EXPECT_EQ(closest_fraction(-6e-19, big), (Fraction{-1, big}));
}

TEST(ClosestFraction, RefusesWhatCannotBeAFraction) {
    EXPECT_THROW(closest_fraction(std::numeric_limits<double>::infinity(), 10), Error);
    EXPECT_THROW(closest_fraction(std::numeric_limits<double>::quiet_NaN(), 10), Error);
    EXPECT_THROW(closest_fraction(1.5, 0), Error);
    EXPECT_THROW(closest_fraction(1.5, -3), Error);
    // A numerator beyond 64 bits.
    EXPECT_THROW(closest_fraction(1e19, 10), Error);
    // The exponent alone puts this numerator out of reach, whatever the denominator. The largest
    // 64-bit value is about 9.2e18, so 1e18 in the table above still fits.
    EXPECT_THROW(closest_fraction(1e300, 1), Error);
}

}  // namespace
}  // namespace trelmo
