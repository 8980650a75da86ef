// The files to remove at an end signal, and the handler that removes them.
#include "base/end_signal_removal.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <iterator>

namespace trelmo {

namespace {

// The files to remove, for the signal handler that removes them when the
// program is asked to end (Ctrl-C, a closed terminal, a kill). A slot is free (0), being
// filled or emptied (1), or holds the path of a temporary file (2); the handler reads only
// the last kind. The handler may run at any moment, so it touches nothing but these slots
// and async-signal-safe calls. Slots are filled and emptied inside an EndSignalHold, so they
// hold still while the handler works.
constexpr int kSlotFree = 0;
constexpr int kSlotBusy = 1;
constexpr int kSlotArmed = 2;
constexpr std::size_t kSlotPathMax = 4096;

struct TemporarySlot {
    std::atomic<int> state{kSlotFree};
    bool folder = false;  // a temporary folder: its entries go, then the folder
    char path[kSlotPathMax] = {};
    // A folder whose files are being linked into `into`: the links go too.
    std::atomic<bool> moving{false};
    char into[kSlotPathMax] = {};
};

// The holds under way, and whether an end signal's handler has started: a hold that begins
// after it waits for the end, and the handler waits for the holds under way.
std::atomic<int> g_holds{0};
std::atomic<bool> g_ending{false};
// How long the handler waits for the holds under way (a hold is a few system calls; a hold
// stuck on a hung disk must not keep the program from ending).
constexpr int kHoldWaitMs = 3000;

sigset_t end_signal_set() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGHUP);
    return set;
}

// The raw directory entries, read without the C library's allocating readdir.
struct DirectoryEntry {
    std::uint64_t inode;
    std::int64_t offset;
    unsigned short length;
    unsigned char type;
    char name[1];
};
alignas(8) char g_entries[8192];

bool is_dot_or_dot_dot(const char* name) {
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

// Empties a folder of the files in it (only files: the program's temporary folders hold no
// others), in one pass, with async-signal-safe calls alone.
void empty_folder(const char* path) {
    const int fd = ::open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return;
    }
    for (;;) {
        const long got = ::syscall(SYS_getdents64, fd, g_entries, sizeof g_entries);
        if (got <= 0) {
            break;
        }
        for (long at = 0; at < got;) {
            const auto* entry = reinterpret_cast<const DirectoryEntry*>(g_entries + at);
            if (!is_dot_or_dot_dot(entry->name)) {
                (void)::unlinkat(fd, entry->name, 0);
            }
            at += entry->length;
        }
    }
    (void)::close(fd);
}

// Empties a folder and removes it. Other threads go on writing while the handler runs: a file
// they made after a pass is taken by the next one.
void remove_folder(const char* path) {
    for (int pass = 0; pass < 64; ++pass) {
        empty_folder(path);
        if (::rmdir(path) == 0 || errno != ENOTEMPTY) {
            return;
        }
    }
}

// Removes from `into` every file that is also in `folder` (the same file: device and inode).
void remove_moved(const char* folder, const char* into) {
    const int from = ::open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const int to = ::open(into, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (;;) {
        if (from < 0 || to < 0) {
            break;
        }
        const long got = ::syscall(SYS_getdents64, from, g_entries, sizeof g_entries);
        if (got <= 0) {
            break;
        }
        for (long at = 0; at < got;) {
            const auto* entry = reinterpret_cast<const DirectoryEntry*>(g_entries + at);
            struct stat ours {};
            struct stat theirs {};
            if (!is_dot_or_dot_dot(entry->name) &&
                ::fstatat(from, entry->name, &ours, AT_SYMLINK_NOFOLLOW) == 0 &&
                ::fstatat(to, entry->name, &theirs, AT_SYMLINK_NOFOLLOW) == 0 &&
                ours.st_dev == theirs.st_dev && ours.st_ino == theirs.st_ino) {
                (void)::unlinkat(to, entry->name, 0);
            }
            at += entry->length;
        }
    }
    if (from >= 0) {
        (void)::close(from);
    }
    if (to >= 0) {
        (void)::close(to);
    }
}

TemporarySlot g_temporaries[16];
static_assert(std::atomic<int>::is_always_lock_free);

constexpr int kEndSignals[] = {SIGTERM, SIGINT, SIGHUP};

// Removes the temporary files, then ends the program by the signal's default action, so that
// whoever waits for the program sees the signal in its exit status.
extern "C" void remove_temporaries_and_end(int signal_number) {
    const int saved_errno = errno;
    g_ending.store(true);
    for (int waited = 0; g_holds.load() > 0 && waited < kHoldWaitMs; ++waited) {
        (void)::poll(nullptr, 0, 1);
    }
    for (TemporarySlot& slot : g_temporaries) {
        if (slot.state.load(std::memory_order_acquire) == kSlotArmed && !slot.folder) {
            (void)::unlink(slot.path);
        }
    }
    for (TemporarySlot& slot : g_temporaries) {
        if (slot.state.load(std::memory_order_acquire) == kSlotArmed && slot.folder &&
            slot.moving.load(std::memory_order_acquire)) {
            remove_moved(slot.path, slot.into);
        }
    }
    for (TemporarySlot& slot : g_temporaries) {
        if (slot.state.load(std::memory_order_acquire) == kSlotArmed && slot.folder) {
            remove_folder(slot.path);
        }
    }
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    (void)::sigaction(signal_number, &fallback, nullptr);
    // Blocked while this handler runs: delivered, with the default action, as it returns.
    (void)::raise(signal_number);
    errno = saved_errno;
}

// Installs the handler for the signals that ask the program to end, where such a signal has
// its default action. A signal that is ignored (nohup) or that the program handles itself
// keeps its own action. Done when the program starts, so that no end signal comes between a
// file's creation and its slot, and again at every temporary file, so a reset action is taken
// over again.
void watch_end_signals() {
    struct sigaction action {};
    action.sa_handler = &remove_temporaries_and_end;
    sigemptyset(&action.sa_mask);
    for (const int s : kEndSignals) {
        sigaddset(&action.sa_mask, s);  // one handler at a time
    }
    action.sa_flags = SA_RESTART;
    for (const int s : kEndSignals) {
        struct sigaction current {};
        if (::sigaction(s, nullptr, &current) == 0 && (current.sa_flags & SA_SIGINFO) == 0 &&
            current.sa_handler == SIG_DFL) {
            (void)::sigaction(s, &action, nullptr);
        }
    }
}

[[maybe_unused]] const bool g_watching = [] {
    watch_end_signals();
    return true;
}();

int arm_slot(const std::string& path, bool folder) {
    watch_end_signals();
    if (path.size() >= kSlotPathMax) {
        return -1;
    }
    const EndSignalHold hold;
    for (int i = 0; i < static_cast<int>(std::size(g_temporaries)); ++i) {
        TemporarySlot& slot = g_temporaries[i];
        int expected = kSlotFree;
        if (slot.state.compare_exchange_strong(expected, kSlotBusy, std::memory_order_acq_rel)) {
            std::memcpy(slot.path, path.c_str(), path.size() + 1);
            slot.folder = folder;
            slot.moving.store(false, std::memory_order_relaxed);
            slot.state.store(kSlotArmed, std::memory_order_release);
            return i;
        }
    }
    return -1;
}

}  // namespace

EndSignalHold::EndSignalHold() {
    const sigset_t ends = end_signal_set();
    (void)::pthread_sigmask(SIG_BLOCK, &ends, &before_);
    g_holds.fetch_add(1);
    if (g_ending.load()) {
        // An end signal's handler is at work: it ends the program, without this thread.
        g_holds.fetch_sub(1);
        for (;;) {
            (void)::pause();
        }
    }
}

EndSignalHold::~EndSignalHold() {
    g_holds.fetch_sub(1);
    (void)::pthread_sigmask(SIG_SETMASK, &before_, nullptr);
}

int remove_on_end_signal(const std::string& path) {
    return arm_slot(path, false);
}

int remove_folder_on_end_signal(const std::string& path) {
    return arm_slot(path, true);
}

void remove_moved_on_end_signal(int index, const std::string& into) {
    if (index < 0 || into.size() >= kSlotPathMax) {
        return;
    }
    const EndSignalHold hold;
    TemporarySlot& slot = g_temporaries[index];
    slot.moving.store(false, std::memory_order_release);
    if (!into.empty()) {
        std::memcpy(slot.into, into.c_str(), into.size() + 1);
        slot.moving.store(true, std::memory_order_release);
    }
}

void keep_on_end_signal(int index) {
    if (index >= 0) {
        const EndSignalHold hold;
        g_temporaries[index].state.store(kSlotFree, std::memory_order_release);
    }
}

}  // namespace trelmo
