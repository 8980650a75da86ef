// What trelmo-views' runs share about their output: the folder's checks, the format code of a
// file name, the indicator, and numbers as the output line writes them.
#pragma once

#include <string>

namespace trelmo {

inline const char* const kIndicator = "LR.txt";

// x with at most `decimals` decimals, trailing zeros dropped.
std::string short_number(double x, int decimals);

// The format code of a file name's extension (jpg for .jpeg, tif for .tiff), or "".
std::string format_code(const std::string& path);

// The folder must not hold a sequence already, nor the opposite indicator (Error).
void check_output_folder(const std::string& outdir);

}  // namespace trelmo
