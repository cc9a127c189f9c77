// A library the tests preload into a run of the program to witness what its stores ask of the
// system: every fsync and fdatasync (with the path of the descriptor and how long it took) and
// every rename, one line each in the file named by STORE_CALLS_LOG, in the order they
// returned:
//   TID fsync PATH MICROSECONDS RESULT
//   TID rename FROM TO RESULT
//   TID exchange FROM TO RESULT      (renameat2 with RENAME_EXCHANGE; without it, a rename)
#include <dlfcn.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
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

int flush(const char* name, int fd) {
    using Fn = int (*)(int);
    const auto real = reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
    timespec start;
    clock_gettime(CLOCK_MONOTONIC, &start);
    const int r = real(fd);
    const int err = errno;
    const long took = micros_since(start);
    char link[64], path[4096];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = ::readlink(link, path, sizeof path - 1);
    path[n > 0 ? n : 0] = '\0';
    log_line("%ld fsync %s %ld %d\n", thread_id(), path, took, r);
    errno = err;
    return r;
}

}  // namespace

extern "C" int fsync(int fd) { return flush("fsync", fd); }
extern "C" int fdatasync(int fd) { return flush("fdatasync", fd); }

extern "C" int rename(const char* from, const char* to) {
    using Fn = int (*)(const char*, const char*);
    static const auto real = reinterpret_cast<Fn>(dlsym(RTLD_NEXT, "rename"));
    const int r = real(from, to);
    const int err = errno;
    log_line("%ld rename %s %s %d\n", thread_id(), from, to, r);
    errno = err;
    return r;
}

extern "C" int renameat2(int from_dir, const char* from, int to_dir, const char* to, unsigned flags) {
    using Fn = int (*)(int, const char*, int, const char*, unsigned);
    static const auto real = reinterpret_cast<Fn>(dlsym(RTLD_NEXT, "renameat2"));
    const int r = real(from_dir, from, to_dir, to, flags);
    const int err = errno;
    log_line("%ld %s %s %s %d\n", thread_id(), (flags & RENAME_EXCHANGE) ? "exchange" : "rename", from, to,
             r);
    errno = err;
    return r;
}
