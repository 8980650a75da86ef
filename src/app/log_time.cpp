// Log time stamps, formatted by hand so that the month is English in every locale.
#include "app/log_time.h"

#include <array>
#include <cstdio>

namespace trelmo {

namespace {

constexpr std::array<const char*, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

}  // namespace

std::string format_log_time(const std::tm& t) {
    const int month = (t.tm_mon >= 0 && t.tm_mon < 12) ? t.tm_mon : 0;
    const int year = ((t.tm_year + 1900) % 100 + 100) % 100;
    char text[32];
    std::snprintf(text, sizeof text, "%02d-%s-%02d %02d:%02d:%02d", t.tm_mday, kMonths[month], year,
                  t.tm_hour, t.tm_min, t.tm_sec);
    return text;
}

}  // namespace trelmo
