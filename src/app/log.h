// The program's log: one line per entry, the local time, " - " and the message. The packaged
// application writes to Trelmo.log (emptied when the log opens), a run from the development
// tree writes to standard error.
#pragma once

#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>

namespace trelmo {

class Log {
  public:
    // Writes to `out` (standard error for a development-tree run).
    explicit Log(std::ostream& out);
    // Creates or empties `file` and writes to it. Throws Error when it cannot be opened.
    explicit Log(const std::filesystem::path& file);
    Log(const Log&) = delete;
    Log& operator=(const Log&) = delete;

    // An informational entry.
    void info(const std::string& message);
    // The failure handler's entry: "Exception occurred", then `description` on the
    // following lines.
    void exception(const std::string& description);

  private:
    void write(const std::string& message);

    std::ofstream file_;
    std::ostream* out_;
};

}  // namespace trelmo
