// Number text as typed by a user or stored in a job file, read and written.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace trelmo {

// Reads decimal floating-point text: white space around it, an optional sign, digits with an
// optional decimal point (".5" and "5." are numbers), an optional exponent (e or E, optional
// sign, digits). Anything else ("1,5", hex, "inf", "nan", empty text) is not a number.
std::optional<double> parse_number(std::string_view text);

// True when `text` has the syntax that parse_number reads, whatever its size: "1e400" has it,
// though no double holds it (parse_number gives nothing for it).
bool has_number_syntax(std::string_view text);

// The shortest decimal text that reads back to the same double, in the job file's form:
// positional with a point and at least one digit after it for decimal exponents -4 to 15
// ("960.0", "0.5", "0.0001", "-0.0"), otherwise with an exponent of at least two digits
// ("1e-05", "1.5e+20").
std::string format_number(double value);

// `value` rounded to `decimals` digits after the point, without the zeros that end them or a
// bare point ("2.5", "3", "0.25"); a zero rounded from below is "0", never "-0".
std::string decimals_text(double value, int decimals);

}  // namespace trelmo
