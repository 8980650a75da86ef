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

// The command line of trelmo-batch with `args` in the form execv takes; the pointers stay
// valid as long as this object lives.
class BatchArgv {
  public:
    explicit BatchArgv(const std::vector<std::string>& args) : words_{TRELMO_BATCH_EXE} {
        words_.insert(words_.end(), args.begin(), args.end());
        for (std::string& w : words_) {
            argv_.push_back(w.data());
        }
        argv_.push_back(nullptr);
    }
    BatchArgv(const BatchArgv&) = delete;
    BatchArgv& operator=(const BatchArgv&) = delete;

    const char* program() const { return argv_[0]; }
    char* const* argv() const { return argv_.data(); }

  private:
    std::vector<std::string> words_;
    std::vector<char*> argv_;
};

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
