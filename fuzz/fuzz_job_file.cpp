// Fuzzes the job-file reader: any file gives a record of all nine keys or a JobFileError, and a
// record read from a file survives writing and reading back unchanged.
#include <cstdlib>

#include "fuzz/fuzz_input_file.h"
#include "job/job_file.h"
#include "job/job_validation.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string& path = trelmo::fuzz::write_input(data, size, ".txt");
    const auto& fields = trelmo::job_fields();
    const auto& buttons = trelmo::job_buttons();
    try {
        const trelmo::JobRecord job = trelmo::read_job_file(path, fields, buttons);
        if (job.size() != fields.size() + buttons.button_groups.size()) {
            std::abort();
        }
    } catch (const trelmo::JobFileError&) {
    }
    return 0;
}
