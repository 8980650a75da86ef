// The files to remove at an end signal, and the handler that removes them.
#include "base/end_signal_removal.h"

#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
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
// and async-signal-safe calls.
constexpr int kSlotFree = 0;
constexpr int kSlotBusy = 1;
constexpr int kSlotArmed = 2;
constexpr std::size_t kSlotPathMax = 4096;

struct TemporarySlot {
    std::atomic<int> state{kSlotFree};
    bool folder = false;  // a temporary folder: its entries go, then the folder
    char path[kSlotPathMax] = {};
};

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
// others) and removes it, with async-signal-safe calls alone.
void remove_folder(const char* path) {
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
    (void)::rmdir(path);
}

TemporarySlot g_temporaries[16];
static_assert(std::atomic<int>::is_always_lock_free);

constexpr int kEndSignals[] = {SIGTERM, SIGINT, SIGHUP};

// Removes the temporary files, then ends the program by the signal's default action, so that
// whoever waits for the program sees the signal in its exit status.
extern "C" void remove_temporaries_and_end(int signal_number) {
    for (TemporarySlot& slot : g_temporaries) {
        if (slot.state.load(std::memory_order_acquire) == kSlotArmed && !slot.folder) {
            (void)::unlink(slot.path);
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
}

// Installs the handler for the signals that ask the program to end, where such a signal has
// its default action. A signal that is ignored (nohup) or that the program handles itself
// keeps its own action. Checked at every temporary file, so a reset action is taken over
// again.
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

int arm_slot(const std::string& path, bool folder) {
    watch_end_signals();
    if (path.size() >= kSlotPathMax) {
        return -1;
    }
    for (int i = 0; i < static_cast<int>(std::size(g_temporaries)); ++i) {
        TemporarySlot& slot = g_temporaries[i];
        int expected = kSlotFree;
        if (slot.state.compare_exchange_strong(expected, kSlotBusy, std::memory_order_acq_rel)) {
            std::memcpy(slot.path, path.c_str(), path.size() + 1);
            slot.folder = folder;
            slot.state.store(kSlotArmed, std::memory_order_release);
            return i;
        }
    }
    return -1;
}

}  // namespace

int remove_on_end_signal(const std::string& path) {
    return arm_slot(path, false);
}

int remove_folder_on_end_signal(const std::string& path) {
    return arm_slot(path, true);
}

void keep_on_end_signal(int index) {
    if (index >= 0) {
        g_temporaries[index].state.store(kSlotFree, std::memory_order_release);
    }
}

}  // namespace trelmo
