// The job form: `getjob` asks the user for one job in the main window. It offers the
// "Open job file" dialog, shows the form filled from the chosen file or the defaults, waits
// for "Submit", "Cancel" or "Quit", validates the entries and offers to save a changed job.
#pragma once

#include <string>

#include "job/job_tables.h"
#include "job/job_value.h"
#include "job_form/job_form_dialogs.h"
#include "job_form/job_form_pars.h"

class QWidget;

namespace trelmo {

struct GetJobResult {
    JobRecord user_pars;  // complete, partly filled (failed validation) or empty
    std::string jobfile;  // the job file opened or saved during this form, or ""
    bool submitted = false;
    bool quitted = false;
};

struct OpenedJob {
    JobRecord pars;    // `openedjob_pars`
    std::string path;  // the opened job file, "" when the dialog was cancelled
};

// One job from the user. `root` is the main window, the form's parent and the parent of
// every dialog; `dialogs` shows the dialogs and message boxes.
GetJobResult getjob(const Fields& fields, const Buttons& buttons, const JobPars& job_pars,
                    QWidget* root, DialogBackend& dialogs);

// The form again for a job whose run could not go on: filled with `job`'s values (its file is
// reported as the job file when they are submitted unchanged), without the "Open job file"
// dialog.
GetJobResult getjob_again(const Fields& fields, const Buttons& buttons, const JobPars& job_pars,
                          QWidget* root, DialogBackend& dialogs, const OpenedJob& job);

// The "Open job file" dialog described by `dlg`, then the job-file reader. A file that
// cannot be read or holds a value that is not a number is reported in a "Job error" box
// naming the file, line and key, and the dialog is offered again.
OpenedJob openjob(const Fields& fields, const Buttons& buttons, const DialogRecord& dlg,
                  QWidget* root, DialogBackend& dialogs);

// The save prompt. `dlg` is the question's record (titled "Job modified"); `opened_path`
// the job file opened in this form. Returns the job file to report: the opened one after
// "No", the chosen and written one after "Yes", "" when the save dialog was cancelled. A
// chosen file that cannot be written is reported in an "Error" box and the save dialog
// comes again.
std::string savejob(const DialogRecord& dlg, const JobRecord& pars, const std::string& opened_path,
                    QWidget* root, DialogBackend& dialogs);

// The record of the "Open job file" dialog built from `job_pars`.
DialogRecord open_job_record(const JobPars& job_pars);

}  // namespace trelmo
