// The save folder's lock (see save_folder_lock.h): a write lock of fcntl(2) on a file of the
// folder, which tells a second run the process that holds it.
#include "save_folder_lock.h"

#include <fcntl.h>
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

}  // namespace

std::string lock_save_folder(const char* dir) {
    const std::string path = std::string(dir) + "/" + kSaveFolderLock;
    if (g_lock_fd >= 0) close(g_lock_fd);  // a second start in one process (tests) moves the lock
    g_lock_fd = -1;
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) return line(dir, "cannot be locked: " + path + ": " + std::strerror(errno));
    // The holder may end between the refused lock and the question who holds it: then try again.
    for (int attempt = 0; attempt < 3; attempt++) {
        flock l = whole_file(F_WRLCK);
        if (fcntl(fd, F_SETLK, &l) == 0) {
            g_lock_fd = fd;
            return "";
        }
        if (errno != EACCES && errno != EAGAIN) {
            // A file system without locks: the run goes on, unguarded.
            std::fprintf(stderr,
                         "[SAVE] the save folder cannot be locked (%s): a second run on it is not kept out\n",
                         std::strerror(errno));
            g_lock_fd = fd;
            return "";
        }
        flock held = whole_file(F_WRLCK);
        if (fcntl(fd, F_GETLK, &held) == 0 && held.l_type != F_UNLCK) {
            close(fd);
            return line(dir, "in use by process " + std::to_string(held.l_pid));
        }
    }
    close(fd);
    return line(dir, "in use by another process");
}
