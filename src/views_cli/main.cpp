// trelmo-views: makes the views of a lenticular sequence from one picture and its depth map,
// or from layers.
#include <iostream>
#include <string>
#include <vector>

#include "base/command_line.h"
#include "base/standard_output.h"
#include "base/version.h"
#include "views_cli/views_options.h"
#include "views_cli/views_run.h"

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    trelmo::ViewsOptions options;
    try {
        options = trelmo::parse_views_options(args);
    } catch (const trelmo::ViewsUsageError& e) {
        return trelmo::usage_failure("trelmo-views", e.what(), trelmo::kViewsUsage, std::cerr);
    }
    if (options.help) {
        std::cout << trelmo::views_help_text();
        return trelmo::flushed_exit_status("trelmo-views", 0);
    }
    if (options.version) {
        std::cout << "trelmo-views " << trelmo::kVersion << std::endl;
        return trelmo::flushed_exit_status("trelmo-views", 0);
    }
    return trelmo::flushed_exit_status("trelmo-views",
                                       trelmo::run_views(options, std::cout, std::cerr));
}
