// The memory check.
#include "app/checksize.h"

#include "base/error.h"
#include "seq2print/run/job_run.h"

namespace trelmo {

void checksize(std::int64_t nop, const std::function<std::uint64_t()>& free_memory,
               DialogBackend& dialogs, QWidget* root) {
    const double mem = memory_estimate_bytes(nop);
    const double available = static_cast<double>(free_memory());
    if (mem > available && !dialogs.ask_yes_no(root, "Memory warning", kMemoryWarning)) {
        throw EndRequest("The memory warning was answered No.");
    }
}

}  // namespace trelmo
