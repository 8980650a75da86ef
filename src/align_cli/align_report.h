// trelmo-align's report: one line per frame (vertical offset, rotation, scale, gains, the
// residual vertical error, the parallax of the step from the frame before), a summary, and the
// warnings (a residual above half a pixel, a keystone, a step above one lens width, fewer than
// 30 matches, frames in the reverse order of their disparities).
#pragma once

#include <string>
#include <vector>

#include "align/align.h"

namespace trelmo {

struct ReportContext {
    std::vector<std::string> names;  // the frames, left to right
    double lens = 0.0;               // pixels of the output per lens of the job's print; 0: none
    bool cmyk = false;
    std::size_t channels = 3;  // colour channels of the frames (1 for grey)
    bool exposure_asked = true;
    bool crop = true;
    bool order_given = false;  // --order was given (the reverse-order warning then names it)
    std::string outdir;        // named in the summary when not empty
};

std::vector<std::string> report_lines(const align::AlignReport& r, const ReportContext& c);
std::vector<std::string> report_warnings(const align::AlignReport& r, const ReportContext& c);

}  // namespace trelmo
