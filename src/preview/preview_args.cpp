// Parsing the command line of trelmo-preview.
#include "preview/preview_args.h"

#include "base/command_line.h"
#include "base/error.h"
#include "base/number_text.h"
#include "seq2print/press/bleed_job.h"

namespace trelmo {

// Splits the command line in two passes: first Qt's options are set apart, then parse_preview_args
// reads the remainder. Both passes stop looking for options at "--", which stays in `own` so that
// the second pass meets it too. Of several -platform options the last one wins.
SplitArgs split_qt_options(const std::vector<std::string>& args) {
    // The options QApplication takes out of the command line, with a value or alone.
    static const char* const with_value[] = {
        "-platform",        "-platformpluginpath", "-platformtheme", "-plugin",
        "-qwindowgeometry", "-qwindowicon",        "-qwindowtitle",  "-session",
        "-style",           "-stylesheet",         "-display",       "-geometry"};
    static const char* const alone[] = {"-reverse", "-widgetcount"};
    SplitArgs split;
    bool options_done = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--") {
            options_done = true;
        }
        bool taken = false;
        for (const char* q : with_value) {
            // An option at the very end, with no value after it, is not taken here; it falls
            // through to `own` and parse_preview_args rejects it as unknown.
            if (!options_done && a == q && i + 1 < args.size()) {
                if (a == "-platform") {
                    split.platform = args[i + 1];
                }
                split.qt.push_back(a);
                split.qt.push_back(args[++i]);
                taken = true;
                break;
            }
        }
        for (const char* q : alone) {
            if (!options_done && !taken && a == q) {
                split.qt.push_back(a);
                taken = true;
            }
        }
        if (!taken) {
            split.own.push_back(a);
        }
    }
    return split;
}

PreviewCommand parse_preview_args(const std::vector<std::string>& args) {
    PreviewCommand c;
    std::vector<std::string> operands;
    bool options_done = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        const auto value = [&] {
            const std::optional<std::string> v = option_value(args, i);
            return v ? *v : throw Error(a + " needs a value");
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
            const bool over = n ? *n > kMaxPreviewViews : has_number_syntax(text);
            if (over) {
                throw Error("--views takes at most " + std::to_string(kMaxPreviewViews) +
                            " views, not \"" + text + "\"");
            }
            if (!n || *n < 1 || *n != static_cast<double>(static_cast<long>(*n))) {
                throw Error("--views needs a whole number of views from 1 to " +
                            std::to_string(kMaxPreviewViews) + ", not \"" + text + "\"");
            }
            c.args.views = static_cast<std::int64_t>(*n);
        } else if (a == "--sequence") {
            c.args.sequence = value();
        } else if (a == "--bleed") {
            const std::string text = value();
            const std::optional<double> mm = parse_number(text);
            if (!mm || !(*mm >= 0.0 && *mm <= kMaxBleedMm)) {
                throw Error("--bleed needs a number of mm from 0 to 20, not \"" + text + "\"");
            }
            c.args.bleed_mm = *mm;
        } else if (a == "--marks") {
            c.args.marks = true;
        } else if (a == "--slug") {
            c.args.slug = true;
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
