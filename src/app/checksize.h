// The memory check before a job run: what the run will hold against the free physical memory,
// with the "Memory warning" question when it does not fit.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "job_form/job_form_dialogs.h"
#include "seq2print/run/job_run.h"

class QWidget;

namespace trelmo {

inline const char* const kMemoryWarning =
    "Your requirement exceeds the PC memory capacity at present.\n"
    "If you continue, your PC may crash.\n"
    "Do you want to continue anyway?";

// The memory that the window's run of `job` on `seqpath` holds at its peak, in bytes: what a
// streamed run holds (the fitted sequence and the bands in flight), and the whole print
// (memory_estimate_bytes of its frame) when none of `folders` has room for its temporary file.
double window_memory_estimate(const EngineJob& job, const std::string& seqpath,
                              const std::vector<std::filesystem::path>& folders);

// Asks the "Memory warning" question when `mem` bytes are more than the free memory read
// now. Throws EndRequest when the user answers No.
void checksize(double mem, const std::function<std::uint64_t()>& free_memory,
               DialogBackend& dialogs, QWidget* root);

}  // namespace trelmo
