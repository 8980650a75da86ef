// Helpers of the app test fixture.
#include "app/app_test_fixture.h"

#include <fstream>

namespace trelmo::test {

// Text helpers for the app tests: valid_job_lines gives a complete set of lines, write_job puts
// lines into a file and file_lines reads a file back. Reading drops a carriage return at the end
// of a line, so both kinds of line end compare alike, and a file that cannot be opened gives no
// lines.
std::vector<std::string> file_lines(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        lines.push_back(line);
    }
    return lines;
}

std::string write_job(const TempDir& dir, const std::string& name,
                      const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) {
        text += line + "\n";
    }
    const std::string path = dir.file(name);
    write_file(path, text);
    return path;
}

std::vector<std::string> valid_job_lines(const std::string& direction, const std::string& format,
                                         const std::string& tpos) {
    // The order is fixed: six numeric entries, then the three codes at indexes 6 to 8.
    return {"hppi:300",
            "vppi:100",
            "lpic:60",
            "fw:20",
            "fh:10",
            "marginh:2",
            "Sequence direction:" + direction,
            "Images format:" + format,
            "Alignment pattern position:" + tpos};
}

}  // namespace trelmo::test
