// The job tables: the six numeric fields (key, label, default, type, bounds) and the three
// radio-button groups (name, button texts to codes, default code), in their fixed order.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "job/job_value.h"

namespace trelmo {

struct FieldDef {
    std::string key;
    std::string label;
    JobValue default_value;
    std::string type;  // "float" (numeric) or "text"; every type other than "text" is numeric
    double minimum = 0.0;
    double maximum = 0.0;  // inclusive; +infinity for every field of the table
};

using Fields = std::vector<FieldDef>;

struct Buttons {
    std::vector<std::string> button_groups;
    // For each group, in group order: (button text, code) pairs in button order.
    std::vector<std::vector<std::pair<std::string, std::string>>> button_texts;
    std::vector<std::string> button_def;  // default code of each group
};

const Fields& job_fields();
const Buttons& job_buttons();

// The keys of `user_pars` in their order: the six field keys, then the three group names.
std::vector<std::string> user_pars_keys(const Fields& fields, const Buttons& buttons);

}  // namespace trelmo
