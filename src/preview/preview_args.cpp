// Parsing the command line of trelmo-preview.
#include "preview/preview_args.h"

#include "base/error.h"
#include "base/number_text.h"

namespace trelmo {

PreviewCommand parse_preview_args(const std::vector<std::string>& args) {
    PreviewCommand c;
    std::vector<std::string> operands;
    bool options_done = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        const auto value = [&]() -> std::string {
            if (i + 1 >= args.size() || args[i + 1].empty()) {
                throw Error(a + " needs a value");
            }
            return args[++i];
        };
        if (options_done || a.size() < 2 || a[0] != '-') {
            operands.push_back(a);
        } else if (a == "--") {
            options_done = true;
        } else if (a == "--help" || a == "-h") {
            c.help = true;
        } else if (a == "--version") {
            c.version = true;
        } else if (a == "--views") {
            const std::string text = value();
            const std::optional<double> n = parse_number(text);
            if (!n || *n < 1 || *n > 1e6 || *n != static_cast<double>(static_cast<long>(*n))) {
                throw Error("--views needs a whole number of views from 1, not \"" + text + "\"");
            }
            c.args.views = static_cast<std::int64_t>(*n);
        } else if (a == "--sequence") {
            c.args.sequence = value();
        } else {
            throw Error("unknown option " + a);
        }
    }
    if (c.help || c.version) {
        return c;
    }
    if (operands.size() != 2) {
        throw Error(operands.size() < 2 ? "JOBFILE and PRINT are needed" : "too many arguments");
    }
    c.args.jobfile = operands[0];
    c.args.print = operands[1];
    return c;
}

}  // namespace trelmo
