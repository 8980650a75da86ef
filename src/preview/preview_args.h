// The command line of trelmo-preview:
//   trelmo-preview [--views N] [--sequence DIR] JOBFILE PRINT
//   trelmo-preview --help | --version
#pragma once

#include <string>
#include <vector>

#include "preview/preview_model.h"

namespace trelmo {

inline const char* const kPreviewUsage =
    "usage: trelmo-preview [--views N] [--sequence DIR] JOBFILE PRINT\n"
    "       trelmo-preview --help | --version";

struct PreviewCommand {
    bool help = false;
    bool version = false;
    PreviewArgs args;
};

// Parses the arguments after the program name. Throws Error for an unknown option, a
// missing or bad value, or a wrong number of operands.
PreviewCommand parse_preview_args(const std::vector<std::string>& args);

}  // namespace trelmo
