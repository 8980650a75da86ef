// A command-line program's last word on its standard output: what it printed must have
// reached it (not lost on a full disk or /dev/full), or the program says so and fails, so
// that a script never takes a lost result line for success.
#pragma once

namespace trelmo {

// Flushes standard output and returns `status`; when what was printed could not be written,
// says "PROGRAM: cannot write to standard output: REASON." on standard error and returns 1
// (a failing status stays as it was).
int flushed_exit_status(const char* program, int status);

}  // namespace trelmo
