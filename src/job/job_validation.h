// The entry validation of the job form and the change test between a submitted and an
// opened job.
#pragma once

#include <string>
#include <vector>

#include "job/job_tables.h"
#include "job/job_value.h"

namespace trelmo {

struct ValidationResult {
    bool ok = false;
    std::string message;  // the first failure's message when !ok
    JobRecord
        accepted;  // the fields accepted (all six when ok, those before the failure otherwise)
};

inline const char* const kNumericMessage = "Enter numeric values in numeric fields";

// Validates the entry texts (one per field, in table order, exactly as typed).
ValidationResult validate_entries(const Fields& fields, const std::vector<std::string>& entries);

// True when any key has different values in the two records.
bool job_differs(const JobRecord& user_pars, const JobRecord& openedjob_pars);

}  // namespace trelmo
