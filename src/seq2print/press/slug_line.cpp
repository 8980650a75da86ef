// The slug line's text and the print's date.
#include "seq2print/press/slug_line.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "base/error.h"
#include "base/number_text.h"
#include "base/version.h"

namespace trelmo {

namespace {

// The date is broken down in UTC, not local time, so the same t gives the same text on every
// machine. gmtime_r returns null when the year does not fit its field, and that becomes an Error.
std::string utc_text(std::time_t t) {
    std::tm tm{};
    if (gmtime_r(&t, &tm) == nullptr) {
        throw Error("The date " + std::to_string(t) + " cannot be written as a calendar date.");
    }
    char buf[64];
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M UTC", &tm);
    return buf;
}

// Fixed decimals keep trailing zeros: 60 is written "60.0000" and 60.01234 "60.0123".
std::string four_decimals(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.4f", v);
    return buf;
}

std::string options_text(const PressOptions& o) {
    std::string t = "bleed " + format_number(o.bleed_mm) + " mm";
    if (o.marks) {
        t += ", marks";
    }
    if (o.slug) {
        t += ", slug";
    }
    return t;
}

}  // namespace

std::string slug_text(const SlugFacts& f) {
    const EngineJob& j = f.job;
    return f.job_name + " | lpic " + format_number(j.lpic) + " asked, " +
           four_decimals(f.used_lpic) + " used | " + format_number(j.hppi) + " x " +
           format_number(j.vppi) + " ppi | frame " + format_number(j.fw) + " x " +
           format_number(j.fh) + " mm | " + options_text(f.options) + " | " +
           std::to_string(f.views) + " views | " + utc_text(f.date) +
           " | print at 100 % \u2014 do not scale or resample | Trelmo " + kVersion;
}

std::time_t print_date() {
    const char* epoch = std::getenv("SOURCE_DATE_EPOCH");
    // A variable set to the empty text counts as not set.
    if (epoch == nullptr || *epoch == '\0') {
        return std::time(nullptr);
    }
    char* end = nullptr;
    // strtoll reports a number out of range through errno but does not clear it on success, so an
    // old error must be wiped first.
    errno = 0;
    const long long v = std::strtoll(epoch, &end, 10);
    // `end` stops at the first character that is not part of the number, so "12x" is refused, and
    // so is text without digits. The last test keeps the cast below in range where time_t is
    // narrower than long long.
    if (errno != 0 || *end != '\0' || v < 0 ||
        v > static_cast<long long>(std::numeric_limits<std::time_t>::max())) {
        throw Error("SOURCE_DATE_EPOCH \"" + std::string(epoch) +
                    "\" is not a number of seconds since 1970.");
    }
    return static_cast<std::time_t>(v);
}

}  // namespace trelmo
