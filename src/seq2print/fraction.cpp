// Exact fractions of decimal text and their best approximations with a bounded denominator.
//
// A double's shortest decimal text has at most 17 significant digits but an exponent of up to
// about ±324, so its exact fraction needs integers wider than 64 bits. The small unsigned
// big integer below does just the arithmetic the continued-fraction expansion needs.
#include "seq2print/fraction.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "seq2print/error.h"
#include "seq2print/number_text.h"

namespace trelmo {

namespace {

// An unsigned integer of any size: 32-bit limbs, least significant first, no leading zero
// limbs (zero has none).
class BigUnsigned {
  public:
    BigUnsigned() = default;
    explicit BigUnsigned(std::uint64_t v) {
        while (v != 0) {
            limbs_.push_back(static_cast<std::uint32_t>(v));
            v >>= 32;
        }
    }

    bool is_zero() const { return limbs_.empty(); }

    bool fits_int64() const {
        return limbs_.size() < 2 || (limbs_.size() == 2 && limbs_[1] < 0x80000000u);
    }
    std::int64_t to_int64() const {
        std::uint64_t v = 0;
        for (std::size_t i = limbs_.size(); i-- > 0;) {
            v = (v << 32) | limbs_[i];
        }
        return static_cast<std::int64_t>(v);
    }

    friend std::strong_ordering operator<=>(const BigUnsigned& a, const BigUnsigned& b) {
        if (a.limbs_.size() != b.limbs_.size()) {
            return a.limbs_.size() <=> b.limbs_.size();
        }
        for (std::size_t i = a.limbs_.size(); i-- > 0;) {
            if (a.limbs_[i] != b.limbs_[i]) {
                return a.limbs_[i] <=> b.limbs_[i];
            }
        }
        return std::strong_ordering::equal;
    }
    friend bool operator==(const BigUnsigned& a, const BigUnsigned& b) {
        return a.limbs_ == b.limbs_;
    }

    friend BigUnsigned operator+(const BigUnsigned& a, const BigUnsigned& b) {
        BigUnsigned r;
        const std::size_t n = std::max(a.limbs_.size(), b.limbs_.size());
        std::uint64_t carry = 0;
        for (std::size_t i = 0; i < n; ++i) {
            carry += static_cast<std::uint64_t>(a.limb(i)) + b.limb(i);
            r.limbs_.push_back(static_cast<std::uint32_t>(carry));
            carry >>= 32;
        }
        if (carry != 0) {
            r.limbs_.push_back(static_cast<std::uint32_t>(carry));
        }
        return r;
    }

    // a - b for a >= b.
    friend BigUnsigned operator-(const BigUnsigned& a, const BigUnsigned& b) {
        BigUnsigned r = a;
        std::int64_t borrow = 0;
        for (std::size_t i = 0; i < r.limbs_.size(); ++i) {
            std::int64_t d = static_cast<std::int64_t>(r.limbs_[i]) - b.limb(i) - borrow;
            borrow = d < 0 ? 1 : 0;
            r.limbs_[i] = static_cast<std::uint32_t>(d + (borrow << 32));
        }
        r.trim();
        return r;
    }

    friend BigUnsigned operator*(const BigUnsigned& a, const BigUnsigned& b) {
        BigUnsigned r;
        if (a.is_zero() || b.is_zero()) {
            return r;
        }
        r.limbs_.assign(a.limbs_.size() + b.limbs_.size(), 0);
        for (std::size_t i = 0; i < a.limbs_.size(); ++i) {
            std::uint64_t carry = 0;
            for (std::size_t j = 0; j < b.limbs_.size(); ++j) {
                carry += static_cast<std::uint64_t>(a.limbs_[i]) * b.limbs_[j] + r.limbs_[i + j];
                r.limbs_[i + j] = static_cast<std::uint32_t>(carry);
                carry >>= 32;
            }
            r.limbs_[i + b.limbs_.size()] = static_cast<std::uint32_t>(carry);
        }
        r.trim();
        return r;
    }

    // Quotient and remainder of a / b for b > 0, by binary long division: the numbers here
    // are a few hundred bits at most.
    static std::pair<BigUnsigned, BigUnsigned> divmod(const BigUnsigned& a, const BigUnsigned& b) {
        BigUnsigned q;
        BigUnsigned r;
        q.limbs_.assign(a.limbs_.size(), 0);
        for (std::size_t bit = a.limbs_.size() * 32; bit-- > 0;) {
            r.shift_in((a.limbs_[bit / 32] >> (bit % 32)) & 1u);
            if (r >= b) {
                r = r - b;
                q.limbs_[bit / 32] |= 1u << (bit % 32);
            }
        }
        q.trim();
        return {q, r};
    }

    static BigUnsigned abs_diff(const BigUnsigned& a, const BigUnsigned& b) {
        return a >= b ? a - b : b - a;
    }

  private:
    std::uint32_t limb(std::size_t i) const { return i < limbs_.size() ? limbs_[i] : 0; }

    void trim() {
        while (!limbs_.empty() && limbs_.back() == 0) {
            limbs_.pop_back();
        }
    }

    // *this = *this * 2 + bit.
    void shift_in(std::uint32_t bit) {
        std::uint32_t carry = bit;
        for (std::uint32_t& l : limbs_) {
            const std::uint32_t out = l >> 31;
            l = (l << 1) | carry;
            carry = out;
        }
        if (carry != 0) {
            limbs_.push_back(carry);
        }
    }

    std::vector<std::uint32_t> limbs_;
};

BigUnsigned pow10(int n) {
    BigUnsigned r(1);
    const BigUnsigned ten(10);
    for (int i = 0; i < n; ++i) {
        r = r * ten;
    }
    return r;
}

// The exact value of the shortest decimal text of |value|, as numerator / denominator.
std::pair<BigUnsigned, BigUnsigned> exact_decimal(double value) {
    char buf[64];
    const auto res =
        std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::scientific);
    const std::string_view sci(buf, static_cast<std::size_t>(res.ptr - buf));
    const std::size_t e_pos = sci.find('e');
    std::uint64_t digits = 0;
    int count = 0;
    for (char c : sci.substr(0, e_pos)) {
        if (c != '.') {
            digits = digits * 10 + static_cast<std::uint64_t>(c - '0');
            ++count;
        }
    }
    std::string_view exp_text = sci.substr(e_pos + 1);
    if (exp_text.front() == '+') {
        exp_text.remove_prefix(1);
    }
    int exponent = 0;
    std::from_chars(exp_text.data(), exp_text.data() + exp_text.size(), exponent);
    const int shift = exponent - (count - 1);
    if (shift >= 0) {
        return {BigUnsigned(digits) * pow10(shift), BigUnsigned(1)};
    }
    return {BigUnsigned(digits), pow10(-shift)};
}

}  // namespace

Fraction closest_fraction(double value, std::int64_t max_denominator) {
    if (!std::isfinite(value)) {
        throw Error("Cannot take the fraction of " + format_number(value) + ".");
    }
    if (max_denominator < 1) {
        throw Error("The largest denominator of a fraction must be at least 1, not " +
                    std::to_string(max_denominator) + ".");
    }
    const auto [num, den] = exact_decimal(value);
    const BigUnsigned bound(static_cast<std::uint64_t>(max_denominator));

    // Continued-fraction expansion of num / den. (h1, k1) is the last convergent, (h2, k2) the
    // one before it; the expansion stops at the first convergent whose denominator would
    // exceed the bound.
    BigUnsigned h2(0);
    BigUnsigned k2(1);
    BigUnsigned h1(1);
    BigUnsigned k1(0);
    BigUnsigned p = num;
    BigUnsigned q = den;
    bool exact = false;
    for (;;) {
        auto [a, r] = BigUnsigned::divmod(p, q);
        BigUnsigned k = a * k1 + k2;
        if (k > bound) {
            break;
        }
        BigUnsigned h = a * h1 + h2;
        h2 = std::move(h1);
        k2 = std::move(k1);
        h1 = std::move(h);
        k1 = std::move(k);
        if (r.is_zero()) {
            exact = true;
            break;
        }
        p = std::move(q);
        q = std::move(r);
    }

    // The best fraction within the bound is the last convergent or the largest
    // semiconvergent that the bound admits, whichever lies closer; a tie goes to the
    // convergent, whose denominator is the smaller one (for equal denominators, which only
    // happens with a bound of 1, it is the one nearer zero).
    BigUnsigned best_h = h1;
    BigUnsigned best_k = k1;
    if (!exact) {
        const BigUnsigned t = BigUnsigned::divmod(bound - k2, k1).first;
        const BigUnsigned hs = t * h1 + h2;
        const BigUnsigned ks = t * k1 + k2;
        // |num/den - h/k| = |num*k - h*den| / (den*k): compare cross-multiplied.
        const BigUnsigned conv_dist = BigUnsigned::abs_diff(num * k1, h1 * den) * ks;
        const BigUnsigned semi_dist = BigUnsigned::abs_diff(num * ks, hs * den) * k1;
        if (semi_dist < conv_dist) {
            best_h = hs;
            best_k = ks;
        }
    }
    if (!best_h.fits_int64()) {
        throw Error("The number " + format_number(value) + " is too large for a fraction.");
    }
    const std::int64_t n = best_h.to_int64();
    return Fraction{value < 0 ? -n : n, best_k.to_int64()};
}

}  // namespace trelmo
