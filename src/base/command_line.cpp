// The value after an option, usage errors and the failures of a command-line program's run.
#include "base/command_line.h"

#include <exception>
#include <new>

#include "base/error.h"

namespace trelmo {

std::optional<std::string> option_value(const std::vector<std::string>& args, std::size_t& i) {
    // The size test comes first because args[i + 1] may not exist. With args {"-o", "out"}, i = 0
    // passes (1 < 2) and returns "out" with i = 1; calling again at i = 1 gives nothing.
    if (i + 1 >= args.size() || args[i + 1].empty()) {
        return std::nullopt;
    }
    return args[++i];
}

int usage_failure(std::string_view program, std::string_view message, std::string_view usage,
                  std::ostream& err) {
    err << program << ": " << message << '\n' << usage << std::endl;
    return 2;
}

std::optional<std::string> failure_message(std::string_view memory_for) {
    try {
        // Rethrows the exception the caller is handling so the clauses below can sort it by type;
        // with none in flight this ends the program through std::terminate.
        throw;
    } catch (const EndRequest&) {
        // Cancelled derives from EndRequest, so it lands here too.
        return std::nullopt;
    } catch (const std::bad_alloc&) {
        // Must stand before the std::exception clause, which would also match bad_alloc and give
        // its bare what().
        return "not enough memory for " + std::string(memory_for);
    } catch (const std::exception& e) {
        return std::string(e.what());
    } catch (...) {
        return std::string("an unknown failure");
    }
}

int failure_status(std::string_view program, std::string_view memory_for, std::ostream& err) {
    if (const std::optional<std::string> message = failure_message(memory_for)) {
        err << program << ": " << *message << std::endl;
    }
    // Reached with or without a message, so a cancelled run is silent but still returns nonzero.
    return 1;
}

}  // namespace trelmo
