// The game's own names for its folders, mapped to the host's (guest_paths.h).
#include "guest_paths.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "save_home.h"

namespace {

// Translates paths by swapping the GUEST_DATA_FOLDER prefix for the resolved save folder, after
// joining relative names to the game's working folder. That folder is kept under its guest name
// and goes through the same mapping on each use. One mutex guards it and the cached save path.
constexpr size_t DATA_FOLDER_LENGTH = sizeof GUEST_DATA_FOLDER - 1;

std::mutex g_lock;
// The save folder's setting and its resolved path, once it resolved.
std::string g_resolved_for, g_resolved;
std::string g_working = GUEST_DATA_FOLDER;

std::string joined(const std::string& folder, const std::string& name) {
    return folder + (!folder.empty() && folder.back() == '/' ? "" : "/") + name;
}

// True when `path` is GUEST_DATA_FOLDER or a name under it.
bool in_data_folder(const std::string& path) {
    // The character after the prefix must end the name: "/userdata/a" matches, "/userdata2" does
    // not.
    return path.compare(0, DATA_FOLDER_LENGTH, GUEST_DATA_FOLDER) == 0 &&
           (path.size() == DATA_FOLDER_LENGTH || path[DATA_FOLDER_LENGTH] == '/');
}

std::string mapped(const std::string& absolute) {
    if (!in_data_folder(absolute)) return absolute;
    return guest_data_folder_on_host() + absolute.substr(DATA_FOLDER_LENGTH);
}

}  // namespace

std::string guest_data_folder_on_host() {
    const std::string folder = save_folder();
    {
        // The lock is dropped before realpath, so file system work does not hold up other threads.
        std::lock_guard<std::mutex> hold(g_lock);
        if (!g_resolved.empty() && g_resolved_for == folder) return g_resolved;
    }
    char resolved[PATH_MAX];
    if (realpath(folder.c_str(), resolved)) {
        std::lock_guard<std::mutex> hold(g_lock);
        // Only a successful resolution is cached, so a folder created later is still resolved, and
        // a changed setting misses the cache.
        g_resolved_for = folder;
        g_resolved = resolved;
        return g_resolved;
    }
    // Not made yet: the path it will have.
    char cwd[PATH_MAX];
    if (folder[0] == '/' || !getcwd(cwd, sizeof cwd)) return folder;
    return joined(cwd, folder);
}

std::string host_path_of(const char* guest) {
    if (!guest || !*guest) return "";
    const std::string path = guest;
    return mapped(path[0] == '/' ? path : joined(guest_working_folder(), path));
}

std::string host_name_of(const char* guest) { return guest ? mapped(guest) : std::string(); }

std::string guest_working_folder() {
    std::lock_guard<std::mutex> hold(g_lock);
    return g_working;
}

int change_guest_working_folder(const char* guest) {
    if (!guest || !*guest) return ENOENT;
    const std::string path = guest[0] == '/' ? std::string(guest) : joined(guest_working_folder(), guest);
    struct stat st;
    if (stat(mapped(path).c_str(), &st) != 0) return errno;
    if (!S_ISDIR(st.st_mode)) return ENOTDIR;
    if (access(mapped(path).c_str(), X_OK) != 0) return errno;
    // Taken only now because guest_working_folder and mapped lock the same non-recursive mutex; a
    // failed check leaves the old folder in place.
    std::lock_guard<std::mutex> hold(g_lock);
    g_working = path;
    return 0;
}
