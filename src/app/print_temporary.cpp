// The temporary print file: where it may go, its lock, and the clean-up of stale ones.
#include "app/print_temporary.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <random>
#include <system_error>

#include "base/atomic_file.h"
#include "base/end_signal_removal.h"
#include "base/error.h"
#include "base/message_text.h"

namespace trelmo {

namespace {

constexpr const char* kPrefix = ".Trelmo-print-";
constexpr const char* kPrintSuffix = ".tif";
constexpr const char* kLockSuffix = ".lock";
// Room left beside the print, so that the disk is not filled to its last block.
constexpr std::uint64_t kMargin = std::uint64_t{256} << 20;

// Memory file systems: a print there would hold the memory that streaming spares.
constexpr long kTmpfsMagic = 0x01021994;
constexpr long kRamfsMagic = 0x858458f6;

std::string random_id() {
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    thread_local std::mt19937_64 rng(
        std::random_device{}() ^
        static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
    std::string s(6, 'A');
    for (char& c : s) {
        c = alphabet[rng() % (sizeof alphabet - 1)];
    }
    return s;
}

bool ends_with(const std::string& text, const std::string& suffix) {
    return text.size() >= suffix.size() &&
           text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

bool starts_with(const std::string& text, const std::string& prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

// The id of a name of our pattern with `suffix` ("" when the name is not one).
std::string id_of(const std::string& name, const std::string& prefix, const std::string& suffix) {
    if (!starts_with(name, prefix) || !ends_with(name, suffix) ||
        name.size() <= prefix.size() + suffix.size()) {
        return "";
    }
    return name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
}

// This machine's name as the temporary files carry it: letters, digits, '.' and '-' only.
std::string host_name() {
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) != 0 || name[0] == '\0') {
        return "localhost";
    }
    std::string host(name);
    for (char& c : host) {
        if (std::isalnum(static_cast<unsigned char>(c)) == 0 && c != '.' && c != '-') {
            c = '_';
        }
    }
    return host;
}

// The id "<host>-<pid>-<random>": whose the files are. Empty host or pid when `id` is not of
// this form (a name of an older run, or someone else's).
struct Owner {
    std::string host;
    long pid = 0;
};

Owner owner_of(const std::string& id) {
    Owner owner;
    const std::size_t last = id.rfind('-');
    if (last == std::string::npos || last == 0) {
        return owner;
    }
    const std::size_t before = id.rfind('-', last - 1);
    if (before == std::string::npos || before == 0 || before + 1 == last) {
        return owner;
    }
    const std::string pid = id.substr(before + 1, last - before - 1);
    if (pid.size() > 9 || pid.find_first_not_of("0123456789") != std::string::npos) {
        return owner;
    }
    owner.host = id.substr(0, before);
    owner.pid = std::stol(pid);
    return owner;
}

// True when the files of `id` were left by a run of this machine that has ended: the name
// carries this machine's host name and a process id that no running process has. A lock held
// on another machine cannot be seen on a network folder, so files of other machines (and of
// names without a host) are never judged stale.
bool left_by_ended_run(const std::string& id, const std::string& this_host) {
    const Owner owner = owner_of(id);
    if (owner.host != this_host || owner.pid <= 0 || owner.pid == ::getpid()) {
        return false;
    }
    return ::kill(static_cast<pid_t>(owner.pid), 0) != 0 && errno == ESRCH;
}

// True when the lock file at `path` is held by a running program (or cannot be judged).
bool is_held(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return errno != ENOENT;
    }
    const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
    (void)::close(fd);
    return held;
}

}  // namespace

std::filesystem::path folder_with_room(const std::vector<std::filesystem::path>& folders,
                                       std::uint64_t bytes) {
    for (const std::filesystem::path& folder : folders) {
        const std::filesystem::path f = folder.empty() ? std::filesystem::path(".") : folder;
        struct statfs fs {};
        if (::statfs(f.c_str(), &fs) != 0 || ::access(f.c_str(), W_OK | X_OK) != 0) {
            continue;
        }
        const long type = static_cast<long>(fs.f_type);
        if (type == kTmpfsMagic || type == kRamfsMagic) {
            continue;
        }
        const auto free =
            static_cast<std::uint64_t>(fs.f_bavail) * static_cast<std::uint64_t>(fs.f_bsize);
        if (free >= bytes && free - bytes >= kMargin) {
            return f;
        }
    }
    return {};
}

PrintTemporary::PrintTemporary(const std::filesystem::path& folder) {
    const std::string owner = host_name() + "-" + std::to_string(::getpid()) + "-";
    for (int attempt = 0; attempt < 100 && lock_fd_ < 0; ++attempt) {
        const std::string base = (folder / (kPrefix + owner + random_id())).string();
        const std::string lock = base + kLockSuffix;
        const std::string print = base + kPrintSuffix;
        int fd = -1;
        int error = 0;
        {
            // Made and recorded in one step: no end signal finds the lock file unrecorded.
            const EndSignalHold hold;
            fd = ::open(lock.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            error = errno;
            if (fd >= 0) {
                lock_slot_ = remove_on_end_signal(lock);
                print_slot_ = remove_on_end_signal(print);
            }
        }
        if (fd < 0) {
            if (error == EEXIST) {
                continue;
            }
            throw Error("Cannot write " + quoted_path_for_message(print) + ": " +
                        system_reason(error) + ".");
        }
        lock_fd_ = fd;
        lock_ = lock;
        print_ = print;
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int e = errno;
            remove();
            throw Error("Cannot write " + quoted_path_for_message(print) + ": " + system_reason(e) +
                        ".");
        }
    }
    if (lock_fd_ < 0) {
        throw Error("Cannot write a temporary print in " +
                    quoted_path_for_message(folder.string()) + ": " + system_reason(EEXIST) + ".");
    }
}

PrintTemporary::~PrintTemporary() {
    remove();
}

void PrintTemporary::remove() {
    if (lock_fd_ < 0) {
        return;
    }
    (void)::unlink(print_.c_str());
    (void)::unlink(lock_.c_str());
    (void)::close(lock_fd_);
    lock_fd_ = -1;
    keep_on_end_signal(print_slot_);
    keep_on_end_signal(lock_slot_);
    print_slot_ = lock_slot_ = -1;
}

void remove_stale_print_temporaries(const std::vector<std::filesystem::path>& folders) {
    namespace fs = std::filesystem;
    const std::string prefix = kPrefix;
    // The writer's own temporary beside the print: "." + print name + ".XXXXXX.tmp".
    const std::string written_prefix = "." + prefix;
    const std::string host = host_name();
    for (const fs::path& folder : folders) {
        std::error_code ec;
        fs::directory_iterator it(folder.empty() ? fs::path(".") : folder, ec);
        if (ec) {
            continue;
        }
        std::vector<fs::path> stale;
        for (const fs::directory_entry& entry : it) {
            const std::string name = entry.path().filename().string();
            std::string id = id_of(name, prefix, kLockSuffix);
            if (id.empty()) {
                id = id_of(name, prefix, kPrintSuffix);
            }
            if (id.empty() && starts_with(name, written_prefix) && ends_with(name, ".tmp")) {
                const std::string rest = name.substr(written_prefix.size());
                const std::size_t dot = rest.find(kPrintSuffix);
                id = dot == std::string::npos ? "" : rest.substr(0, dot);
            }
            if (id.empty() || id.find('/') != std::string::npos) {
                continue;
            }
            if (left_by_ended_run(id, host) && !is_held(folder / (prefix + id + kLockSuffix))) {
                stale.push_back(entry.path());
            }
        }
        // Lock files last, so that a print is never left without its lock while it is judged.
        std::stable_partition(stale.begin(), stale.end(), [](const fs::path& p) {
            return !ends_with(p.filename().string(), kLockSuffix);
        });
        for (const fs::path& p : stale) {
            fs::remove(p, ec);
        }
    }
}

}  // namespace trelmo
