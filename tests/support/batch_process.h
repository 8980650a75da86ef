// trelmo-batch run as a process from a test: its exit status and what it printed.
#pragma once

#include <sys/wait.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace trelmo::test {

struct BatchProcess {
    int status = -1;
    std::string out;
    std::string err;
};

// `s` quoted for the shell.
inline std::string shell_quoted(const std::string& s) {
    std::string q = "'";
    for (char c : s) {
        if (c == '\'') {
            q += "'\\''";
        } else {
            q += c;
        }
    }
    return q + "'";
}

// Runs trelmo-batch with `args`, standard input empty, its output captured in files of `dir`.
// `environment` ("NAME=value" entries) is set for the process alone.
inline BatchProcess run_batch_process(const TempDir& dir, const std::vector<std::string>& args,
                                      const std::vector<std::string>& environment = {}) {
    std::string cmd;
    for (const std::string& e : environment) {
        cmd.append(e.substr(0, e.find('=') + 1)).append(shell_quoted(e.substr(e.find('=') + 1)));
        cmd.push_back(' ');
    }
    cmd.append(shell_quoted(TRELMO_BATCH_EXE));
    for (const std::string& a : args) {
        cmd.push_back(' ');
        cmd.append(shell_quoted(a));
    }
    const std::string out = dir.file("stdout.txt");
    const std::string err = dir.file("stderr.txt");
    cmd.append(" >")
        .append(shell_quoted(out))
        .append(" 2>")
        .append(shell_quoted(err))
        .append(" </dev/null");
    const int raw = std::system(cmd.c_str());
    BatchProcess r;
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.out = read_file(out);
    r.err = read_file(err);
    return r;
}

}  // namespace trelmo::test
