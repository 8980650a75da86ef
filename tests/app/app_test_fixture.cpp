// Helpers of the app test fixture.
#include "app/app_test_fixture.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <fstream>

namespace trelmo::test {

bool split_log_line(const std::string& line, std::string& message) {
    static const std::array<std::string, 12> months = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const std::string pattern = "dd-Mmm-dd dd:dd:dd - ";
    if (line.size() < pattern.size()) {
        return false;
    }
    // 'd' is a digit, "Mmm" the month (checked below), anything else itself.
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        const char p = pattern[i];
        if (p == 'd' && std::isdigit(static_cast<unsigned char>(line[i])) == 0) {
            return false;
        }
        if (p != 'd' && p != 'M' && p != 'm' && line[i] != p) {
            return false;
        }
    }
    const std::string month = line.substr(3, 3);
    if (std::find(months.begin(), months.end(), month) == months.end()) {
        return false;
    }
    message = line.substr(pattern.size());
    return true;
}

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
