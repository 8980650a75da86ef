// The entry validation: each field's entry text, in table order, must be a number within the
// field's inclusive bounds (a "text" field takes its entry as it is). The first failure ends
// the validation.
#include <optional>

#include "base/error.h"
#include "base/number_text.h"
#include "job/job_validation.h"

namespace trelmo {

ValidationResult validate_entries(const Fields& fields, const std::vector<std::string>& entries) {
    if (entries.size() != fields.size()) {
        throw Error("The job form has " + std::to_string(entries.size()) + " entries for " +
                    std::to_string(fields.size()) + " fields.");
    }
    ValidationResult result;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const FieldDef& field = fields[i];
        if (field.type == "text") {
            result.accepted.set(field.key, JobValue::text(entries[i]));
            continue;
        }
        const std::optional<double> v = parse_number(entries[i]);
        if (!v) {
            result.message = kNumericMessage;
            return result;
        }
        if (!(*v >= field.minimum && *v <= field.maximum)) {
            result.message = "Value of " + field.label + " is out of range";
            return result;
        }
        result.accepted.set(field.key, JobValue::real(*v));
    }
    result.ok = true;
    return result;
}

}  // namespace trelmo
