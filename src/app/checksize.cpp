// The memory check.
#include "app/checksize.h"

#include "app/print_temporary.h"
#include "base/error.h"

namespace trelmo {

// Estimates what a window run will hold at its peak, then weighs that figure against the free
// memory and ends the job if the user declines to go on.
double window_memory_estimate(const EngineJob& job, const std::string& seqpath,
                              const std::vector<std::filesystem::path>& folders) {
    const double streamed = streamed_memory_estimate_bytes(job, seqpath, false);
    const double print = memory_estimate_bytes(frame_pixel_count(job));
    const bool room = !folder_with_room(folders, static_cast<std::uint64_t>(print)).empty();
    // When a folder has room, the print waits on disk and only the streamed part counts.
    return room ? streamed : streamed + print;
}

void checksize(double mem, const std::function<std::uint64_t()>& free_memory,
               DialogBackend& dialogs, QWidget* root) {
    const double available = static_cast<double>(free_memory());
    // An estimate equal to the free memory passes without a question.
    if (mem > available && !dialogs.ask_yes_no(root, "Memory warning", kMemoryWarning)) {
        throw EndRequest("The memory warning was answered No.");
    }
}

}  // namespace trelmo
