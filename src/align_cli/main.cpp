// trelmo-align: aligns the frames of a camera sequence, a stereo pair or an MPO file so that
// they print.
#include <iostream>
#include <string>
#include <vector>

#include "align_cli/align_options.h"
#include "align_cli/align_run.h"
#include "base/version.h"

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    trelmo::AlignOptions options;
    try {
        options = trelmo::parse_align_options(args);
    } catch (const trelmo::AlignUsageError& e) {
        std::cerr << "trelmo-align: " << e.what() << '\n' << trelmo::kAlignUsage << std::endl;
        return 2;
    }
    if (options.help) {
        std::cout << trelmo::align_help_text();
        return 0;
    }
    if (options.version) {
        std::cout << "trelmo-align " << trelmo::kVersion << std::endl;
        return 0;
    }
    return trelmo::run_align(options, std::cout, std::cerr);
}
