// The job file: nine "key:value" lines. The reader accepts any order and other lines among
// them and fills defaults; the writer produces the nine lines in the record's order.
#pragma once

#include <string>

#include "base/error.h"
#include "base/line_end.h"
#include "job/job_tables.h"
#include "job/job_value.h"

namespace trelmo {

// A job file that cannot be read, or holds a numeric value that is not a number. The message
// names the file and, for a bad value, the line and the key:
//   job.txt, line 3: the value "6o" of lpic is not a number
class JobFileError : public Error {
  public:
    explicit JobFileError(const std::string& message) : Error(message) {}
};

// The opened job (`openedjob_pars`): every field key and group name with the value of the
// file or its default, in the order of `user_pars` (fields, then groups). An empty path gives
// the defaults. Throws JobFileError for a file that cannot be read or a numeric value that is
// not a number; the message names the file by its file name.
JobRecord read_job_file(const std::string& path, const Fields& fields, const Buttons& buttons);

// Writes `user_pars` as one "key:value" line per entry, in order, atomically: numbers in the
// shortest round-trip form (format_number), texts unchanged. LineEnd is declared in
// base/line_end.h. Throws Error, with the system's reason, when the file cannot be written.
void write_job_file(const std::string& path, const JobRecord& user_pars,
                    LineEnd line_end = LineEnd::Platform);

}  // namespace trelmo
