// The failure handler around the job loop: every failure and every request to end the
// program ends up here. It logs "Exception occurred" with the failure's description; a
// failure that has not shown a message of its own is also shown in an "Error" box, so the
// window never vanishes without a word.
#pragma once

#include <exception>
#include <string>

#include "app/log.h"
#include "job_form/job_form_dialogs.h"

class QWidget;

namespace trelmo {

// The description written to the log: the kind of failure and its message.
std::string describe_failure(std::exception_ptr failure);

// The message shown to the user for a failure that has shown none, or "" when nothing is
// to be shown (a request to end, which has shown its message already or needs none).
std::string failure_message(std::exception_ptr failure);

// Logs the failure and, when `root` is still open and the failure needs it, shows its message
// in an "Error" box over `root`.
void handle_failure(std::exception_ptr failure, Log& log, DialogBackend& dialogs, QWidget* root);

}  // namespace trelmo
