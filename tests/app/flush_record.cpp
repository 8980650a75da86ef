// fsync and fdatasync of this test program: each notes its file, then calls the system's.
#include "app/flush_record.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <mutex>

namespace trelmo::test {

namespace {

// Function-local statics are built on first use, so a flush made while other globals are still
// being constructed finds the mutex and the list ready.
std::mutex& record_mutex() {
    static std::mutex m;
    return m;
}

std::vector<FlushedFile>& record() {
    static std::vector<FlushedFile> r;
    return r;
}

// A descriptor that fstat rejects is left out of the record, but the caller still makes the real
// call and returns its result.
void note(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        return;
    }
    const std::lock_guard<std::mutex> lock(record_mutex());
    record().push_back({st.st_dev, st.st_ino});
}

using SyncCall = int (*)(int);

// RTLD_NEXT searches past this program's own definition; a plain lookup could find the shim again
// and recurse without end.
SyncCall system_call(const char* name) {
    return reinterpret_cast<SyncCall>(::dlsym(RTLD_NEXT, name));
}

}  // namespace

std::vector<FlushedFile> flushes() {
    const std::lock_guard<std::mutex> lock(record_mutex());
    return record();
}

void forget_flushes() {
    const std::lock_guard<std::mutex> lock(record_mutex());
    record().clear();
}

// stat follows symbolic links, so a link yields its target's identity.
FlushedFile file_at(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        return {};
    }
    return {st.st_dev, st.st_ino};
}

bool operator==(const FlushedFile& a, const FlushedFile& b) {
    return a.device == b.device && a.inode == b.inode;
}

}  // namespace trelmo::test

// C linkage gives this the library function's symbol name. The note comes before the call, so a
// flush that fails is recorded too.
extern "C" int fsync(int fd) {
    static const trelmo::test::SyncCall call = trelmo::test::system_call("fsync");
    trelmo::test::note(fd);
    return call(fd);
}

extern "C" int fdatasync(int fd) {
    static const trelmo::test::SyncCall call = trelmo::test::system_call("fdatasync");
    trelmo::test::note(fd);
    return call(fd);
}
