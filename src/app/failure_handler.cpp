// Describing and reporting the failures that end the program.
#include "app/failure_handler.h"

#include <QWidget>
#include <new>

#include "app/window_closed.h"
#include "base/error.h"
#include "job/job_file.h"
#include "job_form/job_form_window.h"

namespace trelmo {

// Turns a caught exception into a log description and a user message by rethrowing it into ordered
// catch clauses. handle_failure joins the two: it logs first, so a record exists even when no box
// can be shown. The first matching clause wins, so a derived type must stand before its base.
std::string describe_failure(std::exception_ptr failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const EndRequest& e) {
        return std::string("EndRequest: ") + e.what();
    } catch (const WindowClosed& e) {
        return std::string("WindowClosed: ") + e.what();
    } catch (const JobFileError& e) {
        return std::string("JobFileError: ") + e.what();
    } catch (const Error& e) {
        return std::string("Error: ") + e.what();
    } catch (const std::bad_alloc& e) {
        return std::string("std::bad_alloc: ") + e.what();
    } catch (const std::exception& e) {
        return std::string("std::exception: ") + e.what();
    } catch (...) {
        return "unknown failure";
    }
}

std::string failure_message(std::exception_ptr failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const EndRequest&) {
        // The empty text is the signal by which handle_failure shows no box.
        return "";
    } catch (const Error& e) {
        // Only the bare message goes to the user; the kind prefix stays in the log.
        return e.what();
    } catch (const std::bad_alloc&) {
        // std::bad_alloc derives from std::exception, whose clause below would otherwise show the
        // library's own text.
        return "There is not enough memory to go on with this job.";
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "An unknown failure has ended the program.";
    }
}

void handle_failure(std::exception_ptr failure, Log& log, DialogBackend& dialogs, QWidget* root) {
    log.exception(describe_failure(failure));
    const std::string message = failure_message(failure);
    if (window_is_open(root) && !message.empty()) {
        dialogs.show_error(root, "Error", message);
    }
}

}  // namespace trelmo
