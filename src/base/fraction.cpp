// Exact fractions of decimal text and their best approximations with a bounded denominator.
//
// A double's shortest decimal text has at most 17 significant digits but an exponent of up to
// about ±324, so its exact fraction needs integers wider than 64 bits: GMP's rationals hold
// it, and the continued-fraction expansion below works on them.
#include "base/fraction.h"

#include <gmpxx.h>

#include <charconv>
#include <cmath>
#include <cstddef>
#include <string>
#include <string_view>

#include "base/error.h"
#include "base/number_text.h"

namespace trelmo {

namespace {

// The exact value of the shortest decimal text of |value|, in lowest terms.
mpq_class exact_decimal(double value) {
    char buf[64];
    const auto res =
        std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::scientific);
    const std::string_view sci(buf, static_cast<std::size_t>(res.ptr - buf));
    const std::size_t e_pos = sci.find('e');
    std::string digits;
    for (char c : sci.substr(0, e_pos)) {
        if (c != '.') {
            digits.push_back(c);
        }
    }
    std::string_view exp_text = sci.substr(e_pos + 1);
    if (exp_text.front() == '+') {
        exp_text.remove_prefix(1);
    }
    int exponent = 0;
    std::from_chars(exp_text.data(), exp_text.data() + exp_text.size(), exponent);
    const long shift = exponent - (static_cast<long>(digits.size()) - 1);
    mpz_class scale;
    mpz_ui_pow_ui(scale.get_mpz_t(), 10, static_cast<unsigned long>(shift < 0 ? -shift : shift));
    mpq_class q(mpz_class(digits, 10), 1);
    if (shift >= 0) {
        q *= scale;
    } else {
        q /= scale;
    }
    q.canonicalize();
    return q;
}

bool fits_int64(const mpz_class& v) {
    static const mpz_class lo(std::to_string(INT64_MIN));
    static const mpz_class hi(std::to_string(INT64_MAX));
    return v >= lo && v <= hi;
}

std::int64_t to_int64(const mpz_class& v) {
    return std::stoll(v.get_str());
}

void check_finite(double value) {
    if (!std::isfinite(value)) {
        throw Error("Cannot take the fraction of " + format_number(value) + ".");
    }
}

}  // namespace

std::optional<Fraction> exact_fraction(double value) {
    check_finite(value);
    const mpq_class q = exact_decimal(value);
    if (!fits_int64(q.get_num()) || !fits_int64(q.get_den())) {
        return std::nullopt;
    }
    const std::int64_t n = to_int64(q.get_num());
    return Fraction{value < 0 ? -n : n, to_int64(q.get_den())};
}

Fraction closest_fraction(double value, std::int64_t max_denominator) {
    check_finite(value);
    if (max_denominator < 1) {
        throw Error("The largest denominator of a fraction must be at least 1, not " +
                    std::to_string(max_denominator) + ".");
    }
    const mpq_class x = exact_decimal(value);
    const mpz_class bound(std::to_string(max_denominator));

    // Continued-fraction expansion of num / den. (h1, k1) is the last convergent, (h2, k2) the
    // one before it; the expansion stops at the first convergent whose denominator would
    // exceed the bound.
    mpz_class h2 = 0, k2 = 1, h1 = 1, k1 = 0;
    mpz_class p = x.get_num();
    mpz_class q = x.get_den();
    bool exact = false;
    for (;;) {
        mpz_class a, r;
        mpz_fdiv_qr(a.get_mpz_t(), r.get_mpz_t(), p.get_mpz_t(), q.get_mpz_t());
        const mpz_class k = a * k1 + k2;
        if (k > bound) {
            break;
        }
        const mpz_class h = a * h1 + h2;
        h2 = h1;
        k2 = k1;
        h1 = h;
        k1 = k;
        if (r == 0) {
            exact = true;
            break;
        }
        p = q;
        q = r;
    }

    // The best fraction within the bound is the last convergent or the largest
    // semiconvergent that the bound admits, whichever lies closer; a tie goes to the
    // convergent, whose denominator is the smaller one (for equal denominators, which only
    // happens with a bound of 1, it is the one nearer zero).
    mpz_class best_h = h1;
    mpz_class best_k = k1;
    if (!exact) {
        const mpz_class t = (bound - k2) / k1;
        const mpq_class conv(h1, k1);
        const mpq_class semi(t * h1 + h2, t * k1 + k2);
        if (abs(x - semi) < abs(x - conv)) {
            best_h = t * h1 + h2;
            best_k = t * k1 + k2;
        }
    }
    if (!fits_int64(best_h)) {
        throw Error("The number " + format_number(value) + " is too large for a fraction.");
    }
    const std::int64_t n = to_int64(best_h);
    return Fraction{value < 0 ? -n : n, to_int64(best_k)};
}

}  // namespace trelmo
