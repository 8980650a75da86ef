// The checks of an output name that a front end makes before it runs a job or draws a chart.
#pragma once

#include <string>

namespace trelmo {

// Refuses, with the Error that writing would give, an output that could not be written at the
// end of the run: an extension that names no supported format, a folder that does not exist,
// a name too long for the folder, a name that is a folder, or a folder that takes no new file
// (read-only, no permission: a probe temporary file is created there and removed at once). A
// failure at the end stays possible (a full disk) and keeps the earlier file.
void check_output_name(const std::string& path);

}  // namespace trelmo
