// Loaded into a program under test with LD_PRELOAD: its hard links made slow or made to fail,
// as on a slow network share or a disk that fails half-way.
//   TRELMO_TEST_LINK_DELAY_US  each link waits this many microseconds first;
//   TRELMO_TEST_LINK_FAIL_AT   the link of this number (1 for the first) fails with EIO.
#include <dlfcn.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>

namespace {

long setting(const char* name) {
    const char* text = std::getenv(name);
    return text == nullptr ? 0 : std::atol(text);
}

std::atomic<long> g_links{0};

}  // namespace

extern "C" int link(const char* from, const char* to) {
    using Link = int (*)(const char*, const char*);
    static const auto real = reinterpret_cast<Link>(::dlsym(RTLD_NEXT, "link"));
    const long delay = setting("TRELMO_TEST_LINK_DELAY_US");
    if (delay > 0) {
        ::usleep(static_cast<useconds_t>(delay));
    }
    const long number = ++g_links;
    if (number == setting("TRELMO_TEST_LINK_FAIL_AT")) {
        errno = EIO;
        return -1;
    }
    return real(from, to);
}
