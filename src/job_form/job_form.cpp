// The job form's flow: open dialog, form, wait, validation, save prompt. The form is gone
// before anything is validated, so the boxes and dialogs that follow appear over an empty
// main window.
#include "job_form/job_form.h"

#include <QPointer>
#include <QWidget>

#include "base/error.h"
#include "job/job_file.h"
#include "job/job_validation.h"
#include "job_form/job_form_widgets.h"
#include "job_form/job_form_window.h"

namespace trelmo {

DialogRecord open_job_record(const JobPars& job_pars) {
    DialogRecord dlg;
    dlg.title = job_pars.title;
    dlg.icon = job_pars.icon;
    dlg.initialdir = job_pars.initialdir;
    dlg.filetypes = {{"text files", ".txt"}};
    dlg.name = DialogKind::OpenFile;
    dlg.defaultextension = ".txt";
    return dlg;
}

OpenedJob openjob(const Fields& fields, const Buttons& buttons, const DialogRecord& dlg,
                  QWidget* root, DialogBackend& dialogs) {
    for (;;) {
        OpenedJob opened;
        opened.path = tkdlg(dlg, root, dialogs).path;
        try {
            opened.pars = read_job_file(opened.path, fields, buttons);
            return opened;
        } catch (const JobFileError& e) {
            dialogs.show_error(root, "Job error", e.what());
        }
    }
}

std::string savejob(const DialogRecord& dlg, const JobRecord& pars, const std::string& opened_path,
                    QWidget* root, DialogBackend& dialogs) {
    DialogRecord question = dlg;
    question.name = DialogKind::YesNo;
    std::string path = opened_path;
    if (!tkdlg(question, root, dialogs).yes) {
        return path;
    }
    DialogRecord save = question;
    save.name = DialogKind::SaveFile;
    save.title = "Save job file";
    for (;;) {
        path = tkdlg(save, root, dialogs).path;
        if (path.empty()) {
            return path;
        }
        try {
            write_job_file(path, pars);
            return path;
        } catch (const Error& e) {
            // Nothing was written; the typed job is kept and another name can be chosen.
            dialogs.show_error(root, "Error", e.what());
        }
    }
}

namespace {

// The form filled from `opened`, its wait, the validation and the save prompt.
GetJobResult fill_and_wait(const Fields& fields, const Buttons& buttons, const JobPars& job_pars,
                           QPointer<QWidget> alive_root, DialogBackend& dialogs,
                           const DialogRecord& dlg, const OpenedJob& opened) {
    QWidget* root = nullptr;
    GetJobResult result;
    if (!window_is_open(alive_root.data())) {
        return result;
    }
    JobFormState state;
    QWidget* jobframe = build_job_form(alive_root.data(), fields, buttons, opened.pars,
                                       job_pars.label_width, job_pars.width, state);
    wait_for_job_form(jobframe, alive_root.data(), state);
    root = alive_root.data();

    // A job submitted as the window closed goes with the window, as after a close alone: no
    // box or prompt over a window that is gone, and no job run.
    if (!state.submitted || !window_is_open(root)) {
        result.quitted = state.quitted;
        return result;
    }
    const ValidationResult checked = validate_entries(fields, state.ent_vars);
    if (!checked.ok) {
        dialogs.show_error(root, "Job error", checked.message);
        result.user_pars = checked.accepted;
        return result;
    }
    result.user_pars = checked.accepted;
    for (std::size_t g = 0; g < buttons.button_groups.size(); ++g) {
        result.user_pars.set(buttons.button_groups[g], JobValue::text(state.buttons_vars[g]));
    }
    result.jobfile = opened.path;
    if (job_differs(result.user_pars, opened.pars)) {
        DialogRecord question = dlg;
        question.title = "Job modified";
        question.message = "Save job?";
        question.icon = "question";
        result.jobfile = savejob(question, result.user_pars, opened.path, root, dialogs);
    }
    result.submitted = true;
    return result;
}

}  // namespace

GetJobResult getjob(const Fields& fields, const Buttons& buttons, const JobPars& job_pars,
                    QWidget* root, DialogBackend& dialogs) {
    // The user may close the main window while the form waits; from then on it is only
    // reached through this guard.
    QPointer<QWidget> alive_root(root);
    const DialogRecord dlg = open_job_record(job_pars);
    const OpenedJob opened = openjob(fields, buttons, dlg, alive_root.data(), dialogs);
    return fill_and_wait(fields, buttons, job_pars, alive_root, dialogs, dlg, opened);
}

GetJobResult getjob_again(const Fields& fields, const Buttons& buttons, const JobPars& job_pars,
                          QWidget* root, DialogBackend& dialogs, const OpenedJob& job) {
    return fill_and_wait(fields, buttons, job_pars, QPointer<QWidget>(root), dialogs,
                         open_job_record(job_pars), job);
}

}  // namespace trelmo
