// Decimal ranges counted exactly.
//
// Each number is held as a whole number of units of 10^-d (59.8 is 598 tenths). The three
// numbers are brought to the finest unit among them, the count comes from one exact division,
// and every value is FROM plus k STEPs in those units: nothing is ever rounded until a value
// is turned into its double, once, from its own decimal text.
#include "base/decimal_range.h"

#include <gmpxx.h>

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <string>
#include <system_error>

#include "base/error.h"
#include "base/number_text.h"
#include "base/text_file.h"

namespace trelmo {

namespace {

// Beyond this many decimals a number is refused: no pitch needs them, and a negative exponent
// of millions would otherwise ask for a power of ten of millions of digits.
constexpr long long kMaxDecimals = 1000;

// A decimal number as `units` x 10^-`decimals`, with no trailing zero in its decimals.
struct Exact {
    mpz_class units;
    long long decimals = 0;
};

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// The exact value of number text that parse_number has accepted.
Exact exact_value(std::string_view s) {
    bool negative = false;
    std::size_t i = 0;
    if (s[i] == '+' || s[i] == '-') {
        negative = s[i] == '-';
        ++i;
    }
    std::string digits;
    long long frac_digits = 0;
    for (; i < s.size() && is_digit(s[i]); ++i) {
        digits.push_back(s[i]);
    }
    if (i < s.size() && s[i] == '.') {
        for (++i; i < s.size() && is_digit(s[i]); ++i) {
            digits.push_back(s[i]);
            ++frac_digits;
        }
    }
    long long exponent = 0;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        bool exp_negative = false;
        if (s[i] == '+' || s[i] == '-') {
            exp_negative = s[i] == '-';
            ++i;
        }
        for (; i < s.size(); ++i) {
            exponent = std::min<long long>(exponent * 10 + (s[i] - '0'), 1000000000LL);
        }
        if (exp_negative) {
            exponent = -exponent;
        }
    }
    const std::size_t first = digits.find_first_not_of('0');
    if (first == std::string::npos) {
        return Exact{0, 0};
    }
    digits.erase(0, first);
    long long decimals = frac_digits - exponent;
    while (decimals > 0 && digits.back() == '0') {
        digits.pop_back();
        --decimals;
    }
    if (decimals < 0) {
        // A positive exponent: parse_number has refused any value beyond a double, so this
        // appends at most a few hundred zeros.
        digits.append(static_cast<std::size_t>(-decimals), '0');
        decimals = 0;
    }
    if (decimals > kMaxDecimals) {
        throw Error("has more than " + std::to_string(kMaxDecimals) + " decimals");
    }
    mpz_class units(digits, 10);
    if (negative) {
        units = -units;
    }
    return Exact{units, decimals};
}

mpz_class power_of_ten(long long n) {
    mpz_class p;
    mpz_ui_pow_ui(p.get_mpz_t(), 10, static_cast<unsigned long>(n));
    return p;
}

// `units` x 10^-`decimals` in positional notation with exactly `decimals` decimals.
std::string positional(const mpz_class& units, long long decimals) {
    const bool negative = units < 0;
    std::string digits = mpz_class(abs(units)).get_str(10);
    const auto d = static_cast<std::size_t>(decimals);
    if (digits.size() <= d) {
        digits.insert(0, d + 1 - digits.size(), '0');
    }
    if (d > 0) {
        digits.insert(digits.size() - d, 1, '.');
    }
    return negative ? "-" + digits : digits;
}

double nearest_double(const std::string& text) {
    double value = 0.0;
    const auto res = std::from_chars(text.data(), text.data() + text.size(), value);
    if (res.ec != std::errc()) {
        // The three bounds are doubles, so every value between them is one too; only a
        // magnitude below the smallest double can be out of range, and its nearest is zero.
        return 0.0;
    }
    return value;
}

}  // namespace

std::vector<DecimalValue> decimal_range(std::string_view text, std::size_t max_count) {
    const std::string shown(text);
    const std::string form = "The range \"" + shown + "\" ";
    const std::size_t c1 = text.find(':');
    const std::size_t c2 = c1 == std::string_view::npos ? c1 : text.find(':', c1 + 1);
    if (c2 == std::string_view::npos || text.find(':', c2 + 1) != std::string_view::npos) {
        throw Error(form + "is not FROM:TO:STEP (three numbers separated by colons).");
    }
    const std::string_view parts[3] = {text.substr(0, c1), text.substr(c1 + 1, c2 - c1 - 1),
                                       text.substr(c2 + 1)};
    const char* const names[3] = {"FROM", "TO", "STEP"};
    Exact exact[3];
    for (int k = 0; k < 3; ++k) {
        const std::string_view part = trim_space(parts[k]);
        if (!parse_number(part)) {
            if (has_number_syntax(part)) {
                throw Error(form + "cannot be used: its " + names[k] + " \"" + std::string(part) +
                            "\" is out of range.");
            }
            throw Error(form + "is not FROM:TO:STEP: its " + names[k] + " \"" + std::string(part) +
                        "\" is not a decimal number.");
        }
        try {
            exact[k] = exact_value(part);
        } catch (const Error& e) {
            throw Error(form + "cannot be used: its " + names[k] + " " + e.what() + ".");
        }
    }
    const Exact& from = exact[0];
    const Exact& to = exact[1];
    const Exact& step = exact[2];
    if (step.units <= 0) {
        throw Error(form + "cannot be used: STEP must be greater than 0.");
    }

    // All three in the finest unit among them.
    const long long unit = std::max({from.decimals, to.decimals, step.decimals});
    const auto in_unit = [unit](const Exact& x) {
        return mpz_class(x.units * power_of_ten(unit - x.decimals));
    };
    const mpz_class f = in_unit(from);
    const mpz_class t = in_unit(to);
    const mpz_class s = in_unit(step);
    if (f >= t) {
        throw Error(form + "cannot be used: FROM must be less than TO.");
    }
    const mpz_class steps = (t - f) / s;  // both positive: the quotient rounds down
    if (steps >= max_count) {
        const mpz_class count = steps + 1;
        throw Error(form + "gives " + count.get_str(10) + " values; at most " +
                    std::to_string(max_count) + " are allowed.");
    }

    // Every value is FROM + k STEP, which needs no more decimals than FROM and STEP have.
    const long long shown_decimals = std::max(from.decimals, step.decimals);
    const mpz_class drop = power_of_ten(unit - shown_decimals);
    std::vector<DecimalValue> values;
    const unsigned long n = steps.get_ui() + 1;
    values.reserve(n);
    for (unsigned long k = 0; k < n; ++k) {
        const mpz_class v = (f + s * k) / drop;
        DecimalValue dv;
        dv.text = positional(v, shown_decimals);
        dv.value = nearest_double(dv.text);
        values.push_back(std::move(dv));
    }
    return values;
}

}  // namespace trelmo
