// The slug line: one line of text that says what the print is and how it must be printed: the
// job file's name, the lens pitch asked for and used, the densities, the frame, the bleed and
// the options, the view count, the date and Trelmo's version.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

#include "seq2print/press/press_sheet.h"

namespace trelmo {

struct SlugFacts {
    std::string job_name;  // the job file's name, without its folder
    EngineJob job;         // as the job file gives it (its frame is the trim)
    PressOptions options;
    double used_lpic = 0.0;
    std::int64_t views = 0;
    std::time_t date = 0;  // seconds since 1970, UTC
};

std::string slug_text(const SlugFacts& f);

// The date a print is made: SOURCE_DATE_EPOCH when it is set (so that a print can be made
// again byte for byte), else now. Throws Error when it is set but not a number of seconds.
std::time_t print_date();

}  // namespace trelmo
