// Writing a job as a job file: one "key:value" line per entry of the record, in its order.
#include <string>

#include "base/atomic_file.h"
#include "base/number_text.h"
#include "job/job_file.h"

namespace trelmo {

void write_job_file(const std::string& path, const JobRecord& user_pars, LineEnd line_end) {
    const char* const eol = line_end_text(line_end);
    std::string text;
    for (const auto& [key, value] : user_pars.entries()) {
        text += key;
        text += ':';
        text += value.is_number() ? format_number(value.number()) : value.str();
        text += eol;
    }
    write_file_atomically(path, text);
}

}  // namespace trelmo
