// The job file offered for a print: the print's folder holding a job file of the print's name
// with ".txt" ("print.tif" and "print.txt"), or exactly one job file.
#pragma once

#include <string>

namespace trelmo {

// True for a regular ".txt" file of a job file's size that holds a "key:value" line for every
// numeric field of the job (a direction indicator or any other text file does not).
bool looks_like_job_file(const std::string& path);

// The job file to offer for the print at `print`, or "" when its folder holds none or several
// other than one of the print's name.
std::string offered_job_file(const std::string& print);

}  // namespace trelmo
