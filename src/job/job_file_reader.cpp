// Reading a job file into the opened job.
//
// Each line is a name, a colon and a value. The name is taken exactly as written; the value
// runs from the first colon to the second one (or the end of the line) and is trimmed of
// white space. A numeric field's value must be a number: a value that is not one stops the
// reading with a message that names the file, the line and the key.
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "base/message_text.h"
#include "base/number_text.h"
#include "base/text_file.h"
#include "imaging/codecs/codec.h"
#include "job/job_file.h"

namespace trelmo {

namespace {

// The file as messages name it: its file name, since the user chose it in a folder that the
// dialog showed. A path without a file name part is named as given.
std::string file_label(const std::string& path) {
    const std::string name = std::filesystem::path(path).filename().string();
    return name.empty() ? path : name;
}

// A job file is nine short lines; anything larger is not one (a device, a wrong file).
constexpr std::size_t kJobFileMaxBytes = std::size_t{1} << 20;

bool is_text_field(const FieldDef& field) {
    return field.type == "text";
}

// A picture chosen where a job file belongs (they share the dialogs' folders) is refused as
// what it is, instead of by its size or as a file that names no value.
void refuse_picture(const std::string& path) {
    bool picture = false;
    try {
        probe_image_size(path);
        picture = true;
    } catch (const Error&) {
        // not a picture: the caller's own reason stands
    }
    if (picture) {
        throw JobFileError("Cannot read job file " + quoted_path_for_message(file_label(path)) +
                           ": it is a picture, not a job file of key:value lines.");
    }
}

}  // namespace

JobRecord read_job_file(const std::string& path, const Fields& fields, const Buttons& buttons) {
    // Values found in the file, by position: the fields, then the groups.
    std::vector<std::optional<JobValue>> field_values(fields.size());
    std::vector<std::optional<JobValue>> group_values(buttons.button_groups.size());

    if (!path.empty()) {
        std::string bytes;
        if (const auto failure = read_whole_file(path, kJobFileMaxBytes, bytes)) {
            refuse_picture(path);
            throw JobFileError("Cannot read job file " + quoted_path_for_message(file_label(path)) +
                               ": " + *failure);
        }
        const std::vector<std::string_view> lines = split_lines(bytes);
        bool named = false;  // some line names a field or a group
        for (std::size_t n = 0; n < lines.size(); ++n) {
            const std::string_view line = lines[n];
            const std::size_t colon = line.find(':');
            if (colon == std::string_view::npos) {
                continue;  // a line without a colon names nothing
            }
            const std::string_view name = line.substr(0, colon);
            const std::string_view rest = line.substr(colon + 1);
            const std::string value(trim_space(rest.substr(0, rest.find(':'))));

            for (std::size_t i = 0; i < fields.size(); ++i) {
                const FieldDef& field = fields[i];
                if (name != field.key) {
                    continue;
                }
                named = true;
                if (value.empty()) {
                    field_values[i] = JobValue();
                } else if (is_text_field(field)) {
                    field_values[i] = JobValue::text(value);
                } else if (const std::optional<double> v = parse_number(value)) {
                    field_values[i] = JobValue::real(*v);
                } else {
                    throw JobFileError(path_for_message(file_label(path)) + ", line " +
                                       std::to_string(n + 1) + ": the value " +
                                       quoted_for_message(value) + " of " + field.key +
                                       " is not a number");
                }
            }
            for (std::size_t g = 0; g < buttons.button_groups.size(); ++g) {
                if (name == buttons.button_groups[g]) {
                    named = true;
                    group_values[g] = JobValue::text(value);
                }
            }
        }
        if (!named) {
            refuse_picture(path);
        }
    }

    JobRecord record;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        record.set(fields[i].key, field_values[i].value_or(fields[i].default_value));
    }
    for (std::size_t g = 0; g < buttons.button_groups.size(); ++g) {
        record.set(buttons.button_groups[g],
                   group_values[g].value_or(JobValue::text(buttons.button_def[g])));
    }
    return record;
}

}  // namespace trelmo
