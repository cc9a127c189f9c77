// The save folder's lock (see save_folder_lock.h): a write lock of fcntl(2) on a file of the
// folder, which tells a second run the process that holds it.
#include "save_folder_lock.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

int g_lock_fd = -1;  // open for the whole run: closing any descriptor of the file drops the lock

std::string line(const char* dir, const std::string& fault) {
    return std::string("save folder (CV_DATA) ") + dir + ": " + fault;
}

flock whole_file(short type) {
    flock l{};
    l.l_type = type;
    l.l_whence = SEEK_SET;
    return l;
}

// True when the descriptor is open on the file at `path` (not on one that was removed or
// replaced since it was opened).
bool is_file_at(int fd, const std::string& path) {
    struct stat a, b;
    return fstat(fd, &a) == 0 && lstat(path.c_str(), &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace

void (*g_lock_file_opened)(const std::string& path) = nullptr;
bool g_locks_unsupported = false;

namespace {

// A lock of the whole file at `path` of the type `type` on a descriptor opened with `flags`,
// taken again when the file was replaced between its opening and its lock.
FolderLock lock_file(const std::string& path, int flags, short type) {
    FolderLock out;
    // The holder may end between the refused lock and the question who holds it, and a lock file
    // may be replaced between its opening and its lock: then try again.
    for (int attempt = 0; attempt < 5; attempt++) {
        const int fd = open(path.c_str(), flags | O_CLOEXEC | O_NOFOLLOW, 0644);
        if (fd < 0) {
            out.errnum = errno;
            out.error = path + ": " + std::strerror(errno);
            return out;
        }
        if (g_lock_file_opened) g_lock_file_opened(path);
        flock l = whole_file(type);
        const int set = g_locks_unsupported ? (errno = ENOLCK, -1) : fcntl(fd, F_SETLK, &l);
        if (set == 0) {
            if (!is_file_at(fd, path)) {
                close(fd);
                continue;
            }
            out.fd = fd;
            return out;
        }
        if (errno != EACCES && errno != EAGAIN) {
            out.fd = fd;
            out.unguarded = true;
            out.errnum = errno;
            out.error = std::strerror(errno);
            return out;
        }
        flock held = whole_file(type);
        const bool told = fcntl(fd, F_GETLK, &held) == 0;
        close(fd);
        if (told && held.l_type != F_UNLCK) {
            out.holder = held.l_pid;
            return out;
        }
    }
    out.holder = -1;
    return out;
}

}  // namespace

FolderLock lock_folder(const std::string& dir) {
    return lock_file(dir + "/" + kSaveFolderLock, O_RDWR | O_CREAT, F_WRLCK);
}

FolderLock read_lock_folder(const std::string& dir) {
    return lock_file(dir + "/" + kSaveFolderLock, O_RDONLY, F_RDLCK);
}

void keep_as_run_lock(int fd) {
    if (g_lock_fd >= 0 && g_lock_fd != fd) close(g_lock_fd);
    g_lock_fd = fd;
}

int run_lock_fd() { return g_lock_fd; }

std::string lock_save_folder(const char* dir) {
    const std::string path = std::string(dir) + "/" + kSaveFolderLock;
    if (g_lock_fd >= 0 && is_file_at(g_lock_fd, path)) return "";  // held since the take-over
    if (g_lock_fd >= 0) close(g_lock_fd);  // a second start in one process (tests) moves the lock
    g_lock_fd = -1;
    const FolderLock l = lock_folder(dir);
    if (l.fd >= 0) {
        // A file system without locks: the run goes on, unguarded.
        if (l.unguarded)
            std::fprintf(stderr,
                         "[SAVE] the save folder cannot be locked (%s): a second run on it is not kept out\n",
                         l.error.c_str());
        g_lock_fd = l.fd;
        return "";
    }
    if (l.holder > 0) return line(dir, "in use by process " + std::to_string(l.holder));
    if (l.holder < 0) return line(dir, "in use by another process");
    return line(dir, "cannot be locked: " + l.error);
}
