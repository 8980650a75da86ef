// Reading and writing number text.
//
// Reading checks the syntax itself and leaves the conversion to std::from_chars, which rounds
// correctly and ignores the locale. Writing takes the shortest round-trip digits from
// std::to_chars and lays them out positionally or with an exponent.
#include "base/number_text.h"

#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <system_error>

#include "base/text_file.h"

namespace trelmo {

namespace {

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// What the syntax check learns about the text: enough to tell an overflow from an underflow
// when from_chars reports the value out of range.
struct Scanned {
    bool negative = false;
    bool valid = false;
    // The value lies in [10^(m-1), 10^m) for this m: 2 for "12", -1 for "0.012", 3 for
    // "1.5e2". Saturated far outside the range of a double.
    long long lead_exponent = 0;
};

Scanned scan(std::string_view s) {
    constexpr long long kSaturate = 1000000000;
    Scanned r;
    std::size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        r.negative = s[i] == '-';
        ++i;
    }
    std::size_t int_digits = 0;
    std::size_t frac_digits = 0;
    long long lead = 0;
    bool seen_significant = false;
    while (i < s.size() && is_digit(s[i])) {
        if (seen_significant || s[i] != '0') {
            seen_significant = true;
            if (lead < kSaturate) {
                ++lead;
            }
        }
        ++int_digits;
        ++i;
    }
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && is_digit(s[i])) {
            if (!seen_significant) {
                if (s[i] != '0') {
                    seen_significant = true;
                } else if (lead > -kSaturate) {
                    --lead;
                }
            }
            ++frac_digits;
            ++i;
        }
    }
    if (int_digits + frac_digits == 0) {
        return r;
    }
    long long exponent = 0;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        bool exp_negative = false;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
            exp_negative = s[i] == '-';
            ++i;
        }
        std::size_t exp_digits = 0;
        while (i < s.size() && is_digit(s[i])) {
            if (exponent < kSaturate) {
                exponent = exponent * 10 + (s[i] - '0');
            }
            ++exp_digits;
            ++i;
        }
        if (exp_digits == 0) {
            return r;
        }
        if (exp_negative) {
            exponent = -exponent;
        }
    }
    if (i != s.size()) {
        return r;
    }
    r.valid = true;
    r.lead_exponent = lead + exponent;
    return r;
}

}  // namespace

std::optional<double> parse_number(std::string_view text) {
    const std::string_view s = trim_space(text);
    const Scanned scanned = scan(s);
    if (!scanned.valid) {
        return std::nullopt;
    }
    // from_chars takes a minus sign but no plus sign.
    std::string_view digits = s;
    if (digits.front() == '+') {
        digits.remove_prefix(1);
    }
    double value = 0.0;
    const auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value,
                                           std::chars_format::general);
    if (ec == std::errc::result_out_of_range) {
        // A magnitude below the smallest subnormal is a number whose nearest double is zero;
        // one above the largest double would be infinity, which is not a number here.
        if (scanned.lead_exponent <= 0) {
            return scanned.negative ? -0.0 : 0.0;
        }
        return std::nullopt;
    }
    if (ec != std::errc() || ptr != digits.data() + digits.size() || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

bool has_number_syntax(std::string_view text) {
    return scan(trim_space(text)).valid;
}

std::string format_number(double value) {
    if (std::isnan(value)) {
        return "nan";
    }
    if (std::isinf(value)) {
        return value < 0 ? "-inf" : "inf";
    }
    // Shortest round-trip digits in the form [-]d[.ddd]e(+|-)xx.
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
    const std::string_view sci(buf, static_cast<std::size_t>(res.ptr - buf));

    const bool negative = sci.front() == '-';
    const std::size_t e_pos = sci.find('e');
    std::string digits;
    for (char c : sci.substr(negative ? 1 : 0, e_pos - (negative ? 1 : 0))) {
        if (c != '.') {
            digits += c;
        }
    }
    int exponent = 0;
    std::string_view exp_text = sci.substr(e_pos + 1);
    if (exp_text.front() == '+') {
        exp_text.remove_prefix(1);
    }
    std::from_chars(exp_text.data(), exp_text.data() + exp_text.size(), exponent);

    std::string out = negative ? "-" : "";
    const int n = static_cast<int>(digits.size());
    if (exponent >= -4 && exponent <= 15) {
        if (exponent < 0) {
            out += "0.";
            out.append(static_cast<std::size_t>(-exponent - 1), '0');
            out += digits;
        } else if (n > exponent + 1) {
            out += digits.substr(0, static_cast<std::size_t>(exponent + 1));
            out += '.';
            out += digits.substr(static_cast<std::size_t>(exponent + 1));
        } else {
            out += digits;
            out.append(static_cast<std::size_t>(exponent + 1 - n), '0');
            out += ".0";
        }
        return out;
    }
    out += digits.front();
    if (n > 1) {
        out += '.';
        out += digits.substr(1);
    }
    out += 'e';
    out += exponent < 0 ? '-' : '+';
    const int magnitude = exponent < 0 ? -exponent : exponent;
    if (magnitude < 10) {
        out += '0';
    }
    out += std::to_string(magnitude);
    return out;
}

std::string decimals_text(double value, int decimals) {
    char buf[512];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, value);
    std::string s = buf;
    if (s.find('.') != std::string::npos) {
        while (s.back() == '0') {
            s.pop_back();
        }
        if (s.back() == '.') {
            s.pop_back();
        }
    }
    return s == "-0" ? "0" : s;
}

}  // namespace trelmo
