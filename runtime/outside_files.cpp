// Outside files opened without blocking and refused unless they are regular files, the reports
// of damaged files by the name they have in the asset directory, and the flush of a folder.
#include "outside_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <string>

#include "folder_checks.h"
#include "jvm/assets.h"

namespace {

constexpr mode_t STREAM_CREATE_MODE = 0666;

std::mutex g_reported_lock;
std::set<std::string> g_reported;

// True the first time a key is seen in this run.
bool first_time(const std::string& key) {
    std::lock_guard<std::mutex> lock(g_reported_lock);
    return g_reported.insert(key).second;
}

// The open flags of an fopen mode text; false for a mode fopen does not know.
bool stream_flags(const char* mode, int& flags) {
    int access;
    switch (mode[0]) {
        case 'r':
            access = O_RDONLY, flags = 0;
            break;
        case 'w':
            access = O_WRONLY, flags = O_CREAT | O_TRUNC;
            break;
        case 'a':
            access = O_WRONLY, flags = O_CREAT | O_APPEND;
            break;
        default:
            return false;
    }
    for (const char* m = mode + 1; *m && *m != ','; m++) {
        if (*m == '+') access = O_RDWR;
        if (*m == 'x') flags |= O_EXCL;
        if (*m == 'e') flags |= O_CLOEXEC;
    }
    flags |= access;
    return true;
}

}  // namespace

// One line per refused path and run (a reader that retries is refused again, silently).
void cv_report_refused(const char* op, const char* path, const char* reason) {
    const int saved = errno;
    if (first_time(std::string("refused:") + (path ? path : "(null)")))
        std::fprintf(stderr, "[GUEST_RESOURCE_REFUSED] op=%s path=%s reason=%s\n", op, path ? path : "(null)",
                     reason);
    errno = saved;
}

int cv_open_regular(const char* op, const char* path, int flags, mode_t mode) {
    const int fd = ::open(path, flags | O_NONBLOCK, mode);
    if (fd < 0) {
        // A pipe opened for writing without a reader fails at once instead of waiting for one.
        const int err = errno;
        struct stat64 st;
        if (err == ENXIO && ::stat64(path, &st) == 0 && !S_ISREG(st.st_mode))
            cv_report_refused(op, path, "not-a-regular-file");
        if (err == ELOOP) cv_report_refused(op, path, "link-loop");
        errno = err;
        return -1;
    }
    struct stat64 st;
    if (::fstat64(fd, &st) != 0) {
        const int err = errno;
        ::close(fd);
        errno = err;
        return -1;
    }
    const bool directory = S_ISDIR(st.st_mode);
    if (!S_ISREG(st.st_mode) && !(directory && (flags & O_DIRECTORY))) {
        ::close(fd);
        cv_report_refused(op, path, directory ? "directory" : "not-a-regular-file");
        errno = directory ? EISDIR : ENXIO;
        return -1;
    }
    if (!(flags & O_NONBLOCK)) {
        const int status = ::fcntl(fd, F_GETFL);
        if (status >= 0) ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK);
    }
    return fd;
}

FILE* cv_fopen_regular(const char* op, const char* path, const char* mode) {
    int flags = 0;
    if (!mode || !stream_flags(mode, flags)) {
        errno = EINVAL;
        return nullptr;
    }
    const int fd = cv_open_regular(op, path, flags, STREAM_CREATE_MODE);
    if (fd < 0) return nullptr;
    // The descriptor already has the mode's creation and truncation; the stream takes the rest.
    char stream_mode[4] = {mode[0], 0, 0, 0};
    if (flags & O_RDWR) stream_mode[1] = '+';
    FILE* f = ::fdopen(fd, stream_mode);
    if (!f) {
        const int err = errno;
        ::close(fd);
        errno = err;
    }
    return f;
}

void cv_outside_file_name(const char* path, char* out, size_t cap) {
    if (!cap) return;
    char file[PATH_MAX], root[PATH_MAX];
    const char* name = path ? path : "(null)";
    if (path && g_assets_root && ::realpath(path, file) && ::realpath(g_assets_root, root)) {
        const size_t n = std::strlen(root);
        if (std::strncmp(file, root, n) == 0 && file[n] == '/' && file[n + 1]) name = file + n + 1;
    }
    std::snprintf(out, cap, "%s", name);
}

void cv_report_damaged_file(const char* path, const char* reason) {
    const int saved = errno;
    char name[PATH_MAX];
    cv_outside_file_name(path, name, sizeof name);
    if (first_time(std::string("damaged:") + name)) {
        // A file of the build's stand-in pack (named inside it): the line says how to have the
        // build write it again, as a start refused on that pack does.
        const bool in_pack = g_assets_root && path && std::strcmp(name, path) != 0;
        const std::string remedy = in_pack ? standin_pack_remedy(g_assets_root) : "";
        std::fprintf(stderr, "[RESOURCE] damaged_file=%s reason=%s%s\n", name, reason ? reason : "unknown",
                     remedy.c_str());
    }
    errno = saved;
}

int cv_sync_folder_of(const char* path) {
    const int saved = errno;
    // Without allocating: a fatal signal's handler flushes the folders of the stores it finishes.
    const char* slash = std::strrchr(path, '/');
    char folder[PATH_MAX];
    const size_t n = !slash ? 0 : slash == path ? 1 : size_t(slash - path);
    if (n >= sizeof folder) return ENAMETOOLONG;
    if (n == 0)
        std::memcpy(folder, ".", 2);
    else {
        std::memcpy(folder, path, n);
        folder[n] = '\0';
    }
    const int fd = ::open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    int err = fd < 0 ? errno : ::fsync(fd) == 0 ? 0 : errno;
    if (fd >= 0) ::close(fd);
    // A file system that cannot flush a folder has no folder entries to flush.
    if (err == EINVAL || err == ENOTSUP) err = 0;
    errno = saved;
    return err;
}
