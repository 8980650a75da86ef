// The widgets of the job form: the field rows, the radio groups and the button row inside
// `jobframe`, bound to text variables that outlive the widgets.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "job/job_tables.h"
#include "job/job_value.h"

class QWidget;

namespace trelmo {

// What the form leaves behind once its widgets are gone: the text of every entry, the code
// of every group, and which button ended the form.
struct JobFormState {
    std::vector<std::string> ent_vars;      // one per field, in table order
    std::vector<std::string> buttons_vars;  // one per group, in group order
    bool submitted = false;
    bool quitted = false;
    bool closing = false;            // a button has ended the form
    std::function<void()> end_wait;  // set while wait_for_job_form waits
};

// Builds the form at the bottom of `root`, filled from `opened`, and returns `jobframe`.
// The widgets write into `state`, which must live until `jobframe` is destroyed. A button
// press sets its flag and `closing`; wait_for_job_form then destroys `jobframe`. A press in
// the form's own event run (between the field rows and the radio groups) ends the form as
// well: the groups are then not built, and their variables keep the codes of `opened`.
// The entries never get narrower than they are in a window `window_width` pixels wide, which
// so is the narrowest the window can be made.
QWidget* build_job_form(QWidget* root, const Fields& fields, const Buttons& buttons,
                        const JobRecord& opened, int label_width, int window_width,
                        JobFormState& state);

// Waits, with the window's events running, until a button has ended the form or the main
// window is closed, then destroys `jobframe` (if it is still there). Returns at once when
// the form ended in its own event run.
void wait_for_job_form(QWidget* jobframe, QWidget* root, JobFormState& state);

}  // namespace trelmo
