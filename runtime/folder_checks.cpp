// The asset and save folder checks of the start-up.
#include "folder_checks.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "game/shell/pack_paths.h"

namespace {

std::string folder_line(const char* what, const char* dir, const std::string& fault) {
    return std::string(what) + " " + dir + ": " + fault;
}

// True when the folder holds an entry other than "." and ".." and the save data's "var".
bool holds_something(DIR* d) {
    while (dirent* e = readdir(d)) {
        const char* n = e->d_name;
        if (std::strcmp(n, ".") != 0 && std::strcmp(n, "..") != 0 && std::strcmp(n, "var") != 0) return true;
    }
    return false;
}

// The files the game's start-up reads first that the folder lacks, as "a level registry
// (data/levels.doc) and ..."; empty when it holds them all (a file in a place is enough: one that
// cannot be read is the game's to name when it reads it).
std::string missing_first_files(const char* dir) {
    std::string missing;
    for (const assetnames::PackFile& f : assetnames::first_read_files()) {
        struct stat st;
        if (lstat((std::string(dir) + "/" + f.path).c_str(), &st) == 0) continue;
        missing += std::string(missing.empty() ? "" : " and ") + "no " + f.what + " (" + f.path + ")";
    }
    return missing;
}

}  // namespace

std::string asset_folder_error(const char* dir) {
    const char* what = "asset folder (CV_ASSETS)";
    struct stat st;
    if (stat(dir, &st) != 0)
        return folder_line(what, dir, errno == ENOENT ? "does not exist" : std::strerror(errno));
    if (!S_ISDIR(st.st_mode)) return folder_line(what, dir, "is not a folder");
    DIR* d = opendir(dir);
    if (!d) return folder_line(what, dir, std::string("cannot be read: ") + std::strerror(errno));
    const bool something = holds_something(d);
    closedir(d);
    if (!something) return folder_line(what, dir, "is empty: it holds none of the game's files");
    const std::string missing = missing_first_files(dir);
    if (!missing.empty()) return folder_line(what, dir, "is not the game's asset pack: it has " + missing);
    return "";
}

std::string save_folder_error(const char* dir) {
    const char* what = "save folder (CV_DATA)";
    struct stat st;
    if (stat(dir, &st) != 0) {
        if (errno == ENOTDIR) return folder_line(what, dir, "cannot be made: a part of its path is a file");
        if (errno != ENOENT) return folder_line(what, dir, std::strerror(errno));
        if (mkdir(dir, 0755) != 0) {
            const int e = errno;
            if (e == ENOENT)
                return folder_line(what, dir, "cannot be made: its parent folder does not exist");
            if (e == ENOTDIR) return folder_line(what, dir, "cannot be made: a part of its path is a file");
            return folder_line(what, dir, std::string("cannot be made: ") + std::strerror(e));
        }
        return "";
    }
    if (!S_ISDIR(st.st_mode)) return folder_line(what, dir, "is not a folder");
    if (access(dir, W_OK | X_OK) != 0)
        return folder_line(what, dir, std::string("cannot be written: ") + std::strerror(errno));
    return "";
}
