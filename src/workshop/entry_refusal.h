// A refusal of one entry of a step, named by the entry it concerns, so that the step shows it
// beside that entry; the names of the entries several steps share.
#pragma once

#include <string>

namespace trelmo {

struct EntryRefusal {
    std::string entry;
    std::string message;
};

inline const char* const kJobFileEntry = "jobfile";
inline const char* const kOutputEntry = "output";

}  // namespace trelmo
