// The program's own error types. Every failure that reaches a user carries a message fit to
// be shown as it stands: what went wrong and, where there is one, the file it concerns.
#pragma once

#include <stdexcept>
#include <string>

namespace trelmo {

// A failure of a job: bad input, an unreadable file, a write that did not succeed.
class Error : public std::runtime_error {
  public:
    explicit Error(const std::string& message) : std::runtime_error(message) {}
};

// The program has been asked to end: the user declined to go on, or a message box has
// already told the user why the job cannot run. Front ends end the job without showing
// anything more.
class EndRequest : public Error {
  public:
    explicit EndRequest(const std::string& reason) : Error(reason) {}
};

}  // namespace trelmo
