// The command line of trelmo-preview:
//   trelmo-preview [--views N] [--sequence DIR] [--bleed MM] [--marks] [--slug] JOBFILE PRINT
//   trelmo-preview --help | --version
#pragma once

#include <string>
#include <vector>

#include "preview/preview_model.h"

namespace trelmo {

inline const char* const kPreviewUsage =
    "usage: trelmo-preview [--views N] [--sequence DIR] [--bleed MM] [--marks] [--slug] "
    "JOBFILE PRINT\n"
    "       trelmo-preview --help | --version";

// The text printed by --help: the usage, what the window shows, the options and the exit
// status. The manual page and the shell completion are made from it.
inline const char* const kPreviewHelp =
    "usage: trelmo-preview [--views N] [--sequence DIR] [--bleed MM] [--marks] [--slug] "
    "JOBFILE PRINT\n"
    "       trelmo-preview --help | --version\n"
    "\n"
    "Opens PRINT, a print made by trelmo or trelmo-batch from the job file JOBFILE, and\n"
    "shows in a window what the eye sees through the lens sheet: under every lens one\n"
    "column of its cell, the one seen from the eye position. The eye position slider moves\n"
    "the eye from the far left to the far right (the mouse wheel over the view steps it,\n"
    "the left and right arrow keys go from one view to the next, Home and End to the first\n"
    "and last). The lens pitch can be changed to see what a slightly different sheet does,\n"
    "and the number of views to the count the print was made with.\n"
    "\n"
    "Options:\n"
    "  --views N        the number of views the print was made with; without it the count\n"
    "                   comes from the sequence folder, else the largest count that fits\n"
    "  --sequence DIR   the folder of the print's numbered sequence images (without it, the\n"
    "                   job file's folder when it holds them); its first image gives the\n"
    "                   picture's size\n"
    "  --bleed MM       the print was made with trelmo-batch --bleed MM: it is the print\n"
    "                   of the job with a frame 2 MM wider and higher\n"
    "  --marks          the print was made with --marks: it lies inside white borders with\n"
    "                   trim and registration marks, which are not read\n"
    "  --slug           the print was made with --slug: a line of text below it, not read\n"
    "  --help           print this help and exit\n"
    "  --version        print the version and exit\n"
    "\n"
    "Exit status: 0 when the window is closed; 1 when JOBFILE or PRINT cannot be read or\n"
    "PRINT is not a print of this job (standard error says why, and a message box too on a\n"
    "screen); 2 on a usage error.\n";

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
