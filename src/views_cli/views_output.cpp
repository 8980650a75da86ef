// The output folder's checks and the output line's numbers.
#include "views_cli/views_output.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <system_error>

#include "base/error.h"
#include "base/message_text.h"
#include "seq2print/sequence/readim.h"

namespace trelmo {

std::string short_number(double x, int decimals) {
    char buf[64];
    // From 1e15 on in three digits and a power of ten ("1e20", "1.5e308").
    if (!(std::abs(x) < 1e15)) {
        // The negated test above sends NaN and infinities here too. "%.3g" writes 1e20 as "1e+20",
        // and the plus sign is then removed; plain decimals for 1e300 would overrun buf and be cut
        // off.
        std::snprintf(buf, sizeof buf, "%.3g", x);
        std::string s = buf;
        const std::size_t e = s.find("e+");
        if (e != std::string::npos) {
            s.erase(e + 1, 1);
        }
        return s;
    }
    std::snprintf(buf, sizeof buf, "%.*f", decimals, x);
    std::string s = buf;
    // Zeros are dropped only behind a decimal point; without this test "100" at 0 decimals would
    // shrink to "1". At 2 decimals 2.50 becomes "2.5" and 3.00 becomes "3".
    if (s.find('.') != std::string::npos) {
        while (s.back() == '0') {
            s.pop_back();
        }
        if (s.back() == '.') {
            s.pop_back();
        }
    }
    // A small negative number such as -0.001 is rounded to "-0.00" and trimmed to "-0", which is
    // shown as plain zero.
    return s == "-0" ? "0" : s;
}

std::string format_code(const std::string& path) {
    std::string ext = std::filesystem::path(path).extension().string();
    // The lambda takes unsigned char because tolower is undefined for negative values, which a
    // plain char may hold for non-ASCII bytes.
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (ext == ".jpg" || ext == ".jpeg") {
        return "jpg";
    }
    if (ext == ".tif" || ext == ".tiff") {
        return "tif";
    }
    return ext == ".png" ? "png" : "";
}

void check_output_folder(const std::string& outdir) {
    std::error_code ec;
    // A folder that does not exist yet has nothing to clash with and passes.
    if (!std::filesystem::is_directory(outdir, ec)) {
        return;
    }
    for (const char* code : {"jpg", "png", "tif"}) {
        if (const std::optional<int> nod = numbering_width(outdir, code)) {
            throw Error(path_for_message(outdir) + " already holds a sequence (" + lex(1, *nod) +
                        "." + code + "); choose a folder without one.");
        }
    }
    if (std::filesystem::is_regular_file(outdir + "/RL.txt", ec)) {
        throw Error(path_for_message(outdir) +
                    " holds the indicator RL.txt (a right-to-left sequence); the views are "
                    "left to right.");
    }
}

}  // namespace trelmo
