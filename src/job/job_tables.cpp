// The job tables: built once, never changed.
#include "job/job_tables.h"

#include <limits>

namespace trelmo {

namespace {

constexpr double kUnbounded = std::numeric_limits<double>::infinity();

Fields make_fields() {
    return {
        {"hppi", "Horizontal printing density (pixels/inch)", JobValue(), "float", 100, kUnbounded},
        {"vppi", "Vertical printing density (pixels/inch)", JobValue(), "float", 20, kUnbounded},
        {"lpic", "Measured pitch (1/inch)", JobValue(), "float", 5, kUnbounded},
        {"fw", "Picture width (mm)", JobValue(), "float", 10, kUnbounded},
        {"fh", "Picture height (mm)", JobValue(), "float", 5, kUnbounded},
        // A margin of zero is allowed; the minimum sits just below it.
        {"marginh", "Margin height (mm)", JobValue::whole(5), "float", -1e-10, kUnbounded},
    };
}

Buttons make_buttons() {
    Buttons b;
    b.button_groups = {"Sequence direction", "Images format", "Alignment pattern position"};
    b.button_texts = {
        {{"Left to right", "LR"}, {"Right to left", "RL"}},
        {{"jpg", "jpg"}, {"png", "png"}, {"tif", "tif"}},
        {{"External", "ext"}, {"Internal", "int"}, {"Edge-centered", "ec"}},
    };
    b.button_def = {"LR", "jpg", "ext"};
    return b;
}

}  // namespace

const Fields& job_fields() {
    static const Fields fields = make_fields();
    return fields;
}

const Buttons& job_buttons() {
    static const Buttons buttons = make_buttons();
    return buttons;
}

std::vector<std::string> user_pars_keys(const Fields& fields, const Buttons& buttons) {
    std::vector<std::string> keys;
    keys.reserve(fields.size() + buttons.button_groups.size());
    for (const FieldDef& f : fields) {
        keys.push_back(f.key);
    }
    for (const std::string& g : buttons.button_groups) {
        keys.push_back(g);
    }
    return keys;
}

}  // namespace trelmo
