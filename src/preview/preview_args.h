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

// The most views --views takes.
inline constexpr long kMaxPreviewViews = 1000000;

struct PreviewCommand {
    bool help = false;
    bool version = false;
    PreviewArgs args;
};

// The arguments after the program name split into Qt's own options (-platform NAME,
// -style NAME, -reverse, ...), which QApplication takes, and the rest, in their order.
struct SplitArgs {
    std::vector<std::string> qt;
    std::vector<std::string> own;
    std::string platform;  // the value of -platform, empty without it
};
SplitArgs split_qt_options(const std::vector<std::string>& args);

// Parses the arguments after the program name. Throws Error for an unknown option, a
// missing or bad value, or a wrong number of operands.
PreviewCommand parse_preview_args(const std::vector<std::string>& args);

}  // namespace trelmo
