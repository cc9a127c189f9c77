// A library the tests preload into a run of the program to witness what its stores ask of the
// system: every fsync and fdatasync (with the path of the descriptor and how long it took) and
// every rename, one line each in the file named by STORE_CALLS_LOG, in the order they
// returned:
//   TID fsync PATH MICROSECONDS RESULT
//   TID rename FROM TO RESULT
//   TID exchange FROM TO RESULT      (renameat2 with RENAME_EXCHANGE; without it, a rename)
// With STORE_CALLS_FSYNC_MS=N (read at each call) each flush of a temporary save file (a path that
// ends in ".saving") and of a folder takes N milliseconds more: a slow disk. The system calls are
// looked up when the library is loaded, never first in a fatal signal's handler, which finishes
// the stores handed over through here. With STORE_CALLS_NO_LINKS=1 (read at each call) the
// file system gives no second names of a file: link() and linkat() fail with EPERM, as on FAT.
#include <dlfcn.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

int log_fd() {
    static const int fd = [] {
        const char* path = std::getenv("STORE_CALLS_LOG");
        return path ? ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644) : -1;
    }();
    return fd;
}

// One line, written whole by one call (the threads' lines never interleave).
template <class... A>
void log_line(const char* format, A... args) {
    const int fd = log_fd();
    if (fd < 0) return;
    char line[3 * 4096];
    const int n = std::snprintf(line, sizeof line, format, args...);
    if (n > 0) (void)!::write(fd, line, size_t(n) < sizeof line ? size_t(n) : sizeof line - 1);
}

long thread_id() { return long(::syscall(SYS_gettid)); }

long micros_since(const timespec& from) {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (now.tv_sec - from.tv_sec) * 1000000L + (now.tv_nsec - from.tv_nsec) / 1000;
}

using Flush = int (*)(int);
using Rename = int (*)(const char*, const char*);
using RenameAt2 = int (*)(int, const char*, int, const char*, unsigned);
using Link = int (*)(const char*, const char*);
using LinkAt = int (*)(int, const char*, int, const char*, int);
// Looked up when the library is loaded: never first inside a signal handler.
Flush g_fsync, g_fdatasync;
Rename g_rename;
RenameAt2 g_renameat2;
Link g_link;
LinkAt g_linkat;
__attribute__((constructor)) void look_up() {
    g_link = reinterpret_cast<Link>(dlsym(RTLD_NEXT, "link"));
    g_linkat = reinterpret_cast<LinkAt>(dlsym(RTLD_NEXT, "linkat"));
    g_fsync = reinterpret_cast<Flush>(dlsym(RTLD_NEXT, "fsync"));
    g_fdatasync = reinterpret_cast<Flush>(dlsym(RTLD_NEXT, "fdatasync"));
    g_rename = reinterpret_cast<Rename>(dlsym(RTLD_NEXT, "rename"));
    g_renameat2 = reinterpret_cast<RenameAt2>(dlsym(RTLD_NEXT, "renameat2"));
}

bool ends_with(const char* s, const char* end) {
    const size_t n = std::strlen(s), m = std::strlen(end);
    return n >= m && std::strcmp(s + n - m, end) == 0;
}

int flush(Flush real, int fd) {
    char link[64], path[4096];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = ::readlink(link, path, sizeof path - 1);
    path[n > 0 ? n : 0] = '\0';
    struct stat st {};
    const char* slow = std::getenv("STORE_CALLS_FSYNC_MS");
    const long slow_ms = slow ? std::strtol(slow, nullptr, 10) : 0;
    if (slow_ms > 0 && (ends_with(path, ".saving") || (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)))) {
        timespec t{slow_ms / 1000, (slow_ms % 1000) * 1000000L};
        while (nanosleep(&t, &t) != 0 && errno == EINTR) {
        }
    }
    timespec start;
    clock_gettime(CLOCK_MONOTONIC, &start);
    const int r = real(fd);
    const int err = errno;
    const long took = micros_since(start);
    log_line("%ld fsync %s %ld %d\n", thread_id(), path, took, r);
    errno = err;
    return r;
}

bool no_links() {
    const char* none = std::getenv("STORE_CALLS_NO_LINKS");
    return none && std::strcmp(none, "1") == 0;
}

}  // namespace

extern "C" int fsync(int fd) { return flush(g_fsync, fd); }
extern "C" int fdatasync(int fd) { return flush(g_fdatasync, fd); }

extern "C" int link(const char* from, const char* to) {
    if (!no_links()) return g_link(from, to);
    errno = EPERM;
    return -1;
}

extern "C" int linkat(int from_dir, const char* from, int to_dir, const char* to, int flags) {
    if (!no_links()) return g_linkat(from_dir, from, to_dir, to, flags);
    errno = EPERM;
    return -1;
}

extern "C" int rename(const char* from, const char* to) {
    const auto real = g_rename;
    const int r = real(from, to);
    const int err = errno;
    log_line("%ld rename %s %s %d\n", thread_id(), from, to, r);
    errno = err;
    return r;
}

extern "C" int renameat2(int from_dir, const char* from, int to_dir, const char* to, unsigned flags) {
    const int r = g_renameat2(from_dir, from, to_dir, to, flags);
    const int err = errno;
    log_line("%ld %s %s %s %d\n", thread_id(), (flags & RENAME_EXCHANGE) ? "exchange" : "rename", from, to,
             r);
    errno = err;
    return r;
}
