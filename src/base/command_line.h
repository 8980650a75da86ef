// What the command-line programs share at their two ends: the value that follows an option
// on the command line, and the way a run's failure becomes the program's exit status and
// its one line on standard error ("PROGRAM: message"), alike in every program.
#pragma once

#include <cstddef>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace trelmo {

// The word after option args[i], stepping i onto it; nothing (i unchanged) when the option
// is the last word or the word after it is empty.
std::optional<std::string> option_value(const std::vector<std::string>& args, std::size_t& i);

// A usage error: "PROGRAM: message", the usage lines, and the exit status 2.
int usage_failure(std::string_view program, std::string_view message, std::string_view usage,
                  std::ostream& err);

// The message of the failure being handled (call it inside a catch block): the error's own,
// "not enough memory for " + `memory_for` when the memory ran out, or nothing for an
// EndRequest (the user has been told already, or ended it).
std::optional<std::string> failure_message(std::string_view memory_for);

// The exit status of a run that failed with the exception being handled (call it inside a
// catch block): 1, with failure_message() as "PROGRAM: message" on `err` when there is one.
int failure_status(std::string_view program, std::string_view memory_for, std::ostream& err);

}  // namespace trelmo
