// The save folder's place, and the take-over of a save folder from a former default (see
// save_home.h).
#include "save_home.h"

#include <SDL.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "save_folder_lock.h"
#include "settings.h"

namespace fs = std::filesystem;

namespace {

constexpr char kOrg[] = "cvpc_native";
constexpr char kApp[] = "saves";

std::string without_trailing_slash(std::string s) {
    while (s.size() > 1 && s.back() == '/') s.pop_back();
    return s;
}

// The folder's path in full, for the lines (the folder need not exist).
std::string full_path(const std::string& dir) {
    std::error_code ec;
    const fs::path p = fs::absolute(dir, ec);
    return ec ? dir : without_trailing_slash(p.lexically_normal().string());
}

// True when the folder holds anything a start does not make by itself: a file other than the
// lock, at any depth (links are not followed). An entry that cannot be read counts as saves.
bool holds_saves(const std::string& dir) {
    std::error_code ec;
    fs::recursive_directory_iterator it(dir, ec), end;
    if (ec) return ec != std::errc::no_such_file_or_directory;
    for (; it != end; it.increment(ec)) {
        if (ec) return true;
        const fs::file_status st = it->symlink_status(ec);
        if (ec) return true;
        if (fs::is_directory(st) || fs::is_symlink(st)) continue;
        if (it.depth() == 0 && it->path().filename() == kSaveFolderLock) continue;
        return true;
    }
    return false;
}

// True when a run holds the folder's lock (another process: this one has not locked yet).
bool in_use(const std::string& dir) {
    const std::string lock = dir + "/" + kSaveFolderLock;
    const int fd = open(lock.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return false;
    flock l{};
    l.l_type = F_WRLCK;
    l.l_whence = SEEK_SET;
    const bool held = fcntl(fd, F_GETLK, &l) == 0 && l.l_type != F_UNLCK;
    close(fd);
    return held;
}

std::string left_line(const std::string& from, const std::string& to, const std::string& reason) {
    return "[SAVE] former save folder left as it is: from=" + from + " to=" + to + " reason=" + reason;
}

// Moves the folder across file systems: a whole copy first, then the original removed. A copy
// that fails is removed and the original stays.
std::string copy_across(const std::string& from, const std::string& to) {
    const std::string part = to + ".taking-over";
    std::error_code ec;
    fs::remove_all(part, ec);
    fs::copy(from, part, fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
    if (!ec) fs::rename(part, to, ec);
    if (ec) {
        std::error_code ignored;
        fs::remove_all(part, ignored);
        return "it cannot be copied: " + ec.message();
    }
    fs::remove_all(from, ec);
    return "";
}

}  // namespace

const std::string& default_save_folder() {
    static const std::string dir = [] {
        // A data home that is no absolute path is none (the XDG rule): the home's is used then.
        const char* xdg = std::getenv("XDG_DATA_HOME");
        const bool xdg_ok = xdg && xdg[0] == '/';
        if (!xdg || xdg_ok) {
            if (char* pref = SDL_GetPrefPath(kOrg, kApp)) {
                std::string s = without_trailing_slash(pref);
                SDL_free(pref);
                return s;
            }
        }
        // SDL could not make it: the path it names, for the start's check to say why.
        const char* home = std::getenv("HOME");
        std::string base = xdg_ok          ? std::string(xdg)
                           : home && *home ? std::string(home) + "/.local/share"
                                           : "";
        if (base.empty()) return std::string("userdata");
        return without_trailing_slash(base) + "/" + kOrg + "/" + kApp;
    }();
    return dir;
}

const char* save_folder() {
    const char* data = setting_text("CV_DATA", nullptr);
    return data ? data : default_save_folder().c_str();
}

std::string take_over_save_folder(const std::string& from_dir, const std::string& to_dir) {
    const std::string from = full_path(from_dir), to = full_path(to_dir);
    struct stat st;
    if (lstat(from.c_str(), &st) != 0) return "";
    std::error_code ec;
    if (fs::equivalent(from, to, ec)) return "";
    if (S_ISLNK(st.st_mode)) {
        // The player's own link: moving it could break what it names. Said while it leads to saves.
        if (stat(from.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || !holds_saves(from)) return "";
        return left_line(from, to,
                         "it is a symbolic link (CV_DATA=" + from + " plays the saves it leads to)");
    }
    if (!S_ISDIR(st.st_mode) || !holds_saves(from)) return "";
    if (in_use(from) || in_use(to)) return "";  // a running program's folder: the next start sees to it
    struct stat ts;
    if (lstat(to.c_str(), &ts) == 0 && !S_ISDIR(ts.st_mode))
        return left_line(from, to,
                         "the save folder is " + std::string(S_ISLNK(ts.st_mode) ? "a link" : "no folder"));
    if (holds_saves(to))
        return left_line(from, to,
                         "the save folder holds saves already (CV_DATA=" + from + " plays the former one)");
    // What a start made in the new folder (empty folders, links, the lock) gives way.
    fs::remove_all(to, ec);
    fs::create_directories(fs::path(to).parent_path(), ec);
    if (rename(from.c_str(), to.c_str()) == 0)
        return "[SAVE] save folder taken over from=" + from + " to=" + to;
    const int e = errno;
    std::string reason =
        e == EXDEV ? copy_across(from, to) : "it cannot be moved: " + std::string(std::strerror(e));
    if (reason.empty()) return "[SAVE] save folder taken over from=" + from + " to=" + to;
    fs::create_directories(to, ec);
    return left_line(from, to, reason);
}

void take_over_former_save_folder() {
    if (setting_text("CV_DATA", nullptr)) return;
    const std::string line =
        take_over_save_folder(setting_text("CV_OLD_DATA", "userdata"), default_save_folder());
    if (!line.empty()) std::fprintf(stderr, "%s\n", line.c_str());
}
