// The memory check before a job run: the estimate for the picture frame against the free
// physical memory, with the "Memory warning" question when it does not fit.
#pragma once

#include <cstdint>
#include <functional>

#include "dialogs/getjob/form/job_form_dialogs.h"

class QWidget;

namespace trelmo {

inline const char* const kMemoryWarning =
    "Your requirement exceeds the PC memory capacity at present.\n"
    "If you continue, your PC may crash.\n"
    "Do you want to continue anyway?";

// Asks the "Memory warning" question when memory_estimate_bytes(nop) is greater than the
// free memory read now. Throws EndRequest when the user answers No.
void checksize(std::int64_t nop, const std::function<std::uint64_t()>& free_memory,
               DialogBackend& dialogs, QWidget* root);

}  // namespace trelmo
