// The widgets of the job form: the field rows, the radio groups and the button row inside
// `jobframe`, bound to text variables that outlive the widgets.
#pragma once

#include <string>
#include <vector>

#include "dialogs/getjob/job_tables.h"
#include "dialogs/getjob/job_value.h"

class QWidget;

namespace trelmo {

// What the form leaves behind once its widgets are gone: the text of every entry, the code
// of every group, and which button ended the form.
struct JobFormState {
    std::vector<std::string> ent_vars;      // one per field, in table order
    std::vector<std::string> buttons_vars;  // one per group, in group order
    bool submitted = false;
    bool quitted = false;
    bool closing = false;  // a button has ended the form
};

// Builds the form at the bottom of `root`, filled from `opened`, and returns `jobframe`.
// The widgets write into `state`, which must live until `jobframe` is destroyed. The three
// buttons set their flag and destroy `jobframe`.
QWidget* build_job_form(QWidget* root, const Fields& fields, const Buttons& buttons,
                        const JobRecord& opened, int label_width, JobFormState& state);

}  // namespace trelmo
