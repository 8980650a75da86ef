// Exact fractions: the fraction that a double's shortest decimal text denotes, and the
// closest fraction to it with a bounded denominator, in lowest terms.
#pragma once

#include <cstdint>
#include <optional>

namespace trelmo {

struct Fraction {
    std::int64_t numerator = 0;
    std::int64_t denominator = 1;
    bool operator==(const Fraction&) const = default;
};

// The exact value of the shortest decimal text of `value` in lowest terms (720.3 -> 7203/10),
// or nothing when its numerator or denominator does not fit 64 bits. Throws Error for a value
// that is not finite.
std::optional<Fraction> exact_fraction(double value);

// The closest fraction with a denominator of at most `max_denominator` to the exact value of
// the shortest decimal text of `value` (1.5 -> 3/2, 0.35 -> 1/3, 2.7 -> 27/10, 1.04 -> 1/1).
// Throws Error for a value that is not finite.
Fraction closest_fraction(double value, std::int64_t max_denominator);

}  // namespace trelmo
