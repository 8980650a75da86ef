// The log's destinations and entry format. Every entry is flushed at once, so the log holds
// everything up to a crash.
#include "app/log.h"

#include <cerrno>
#include <ctime>

#include "app/log_time.h"
#include "base/error.h"
#include "base/message_text.h"

namespace trelmo {

namespace {

std::tm local_now() {
    const std::time_t now = std::time(nullptr);
    std::tm t{};
#ifdef _WIN32
    localtime_s(&t, &now);
#else
    localtime_r(&now, &t);
#endif
    return t;
}

}  // namespace

Log::Log(std::ostream& out) : out_(&out) {}

Log::Log(const std::filesystem::path& file) : out_(&file_) {
    file_.open(file, std::ios::out | std::ios::trunc);
    if (!file_) {
        throw Error("The log file " + quoted_path_for_message(file.string()) +
                    " cannot be created.");
    }
}

void Log::info(const std::string& message) {
    write(message);
}

void Log::exception(const std::string& description) {
    write(description.empty() ? "Exception occurred" : "Exception occurred\n" + description);
}

void Log::write(const std::string& message) {
    std::string text = format_log_time(local_now()) + " - " + message;
    if (text.back() != '\n') {
        text += '\n';
    }
    *out_ << text;
    out_->flush();
}

}  // namespace trelmo
