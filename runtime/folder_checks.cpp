// The asset and save folder checks of the start-up.
#include "folder_checks.h"

#include <dirent.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "game/shell/pack_paths.h"
#include "jvm/assets.h"
#include "pack_stamp.h"
#include "run_end.h"

namespace {

// The host's system calls take paths of fewer bytes than this; a longer one is a file that
// cannot be opened and a folder that cannot be made.
constexpr size_t HOST_PATH_BYTES = PATH_MAX;
// Room for the longest path the game makes below the save folder (a slot file's damaged copy of
// its backup while it is written: "/files/slot0.progress.sav.bak.damaged.99.saving"), with spare.
constexpr size_t SAVE_NAME_ROOM = 64;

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

// What is at a path that is not what a check wants there, in words: "a folder", "a named pipe",
// "a link to nothing (it names X)", ...
std::string kind_at(const std::string& path) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0)
        return std::string("nothing it can tell (") + std::strerror(errno) + ")";
    if (S_ISLNK(st.st_mode) && stat(path.c_str(), &st) != 0) {
        if (errno == ELOOP) return "a loop of symbolic links";
        if (errno != ENOENT && errno != ENOTDIR)
            return std::string("a link that cannot be followed (") + std::strerror(errno) + ")";
        char text[PATH_MAX];
        const ssize_t n = readlink(path.c_str(), text, sizeof text - 1);
        text[n > 0 ? n : 0] = '\0';
        return std::string("a link to nothing (it names ") + text + ")";
    }
    if (S_ISDIR(st.st_mode)) return "a folder";
    if (S_ISREG(st.st_mode)) return "a file";
    if (S_ISFIFO(st.st_mode)) return "a named pipe";
    if (S_ISSOCK(st.st_mode)) return "a socket";
    if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) return "a device";
    return "not a file or a folder";
}

// The files the game's start-up reads first that the folder lacks, as "a level registry
// (data/levels.doc) and ..."; empty when it holds them all (a file in a place is enough: one that
// cannot be read is the game's to name when it reads it). `not_files` takes those that are there
// but are no regular files (a folder, a pipe, a link to nothing).
std::string missing_first_files(const char* dir, std::string& not_files) {
    std::string missing;
    for (const assetnames::PackFile& f : assetnames::first_read_files()) {
        const std::string path = std::string(dir) + "/" + f.path;
        struct stat st;
        if (lstat(path.c_str(), &st) != 0) {
            missing += std::string(missing.empty() ? "" : " and ") + "no " + f.what + " (" + f.path + ")";
        } else if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
            not_files += std::string(not_files.empty() ? "" : "; ") + "its " + f.what + " " + f.path +
                         " is " + kind_at(path) + ", not a file";
        }
    }
    return missing;
}

// Why the save folder's files could not be named on the host: its path too long once the names
// of the game's files are added. Empty when the path can serve. (The game never sees the path:
// any bytes serve.)
std::string save_path_error(const char* dir) {
    std::string absolute = dir;
    char cwd[PATH_MAX];
    if (dir[0] != '/' && getcwd(cwd, sizeof cwd)) absolute = std::string(cwd) + "/" + dir;
    char resolved[PATH_MAX];
    if (realpath(dir, resolved) && std::strlen(resolved) > absolute.size()) absolute = resolved;
    if (absolute.size() + SAVE_NAME_ROOM >= HOST_PATH_BYTES)
        return "its path is too long: " + std::to_string(absolute.size()) +
               " bytes, and the paths of the game's files in it must stay under " +
               std::to_string(HOST_PATH_BYTES) + " bytes";
    return "";
}

// What the entries the program makes in the save folder hold when they are not what it makes:
// "files" must be a folder (or lead to one); "content" the program's link to the asset folder (a
// stale one is renewed at the start) or the asset folder itself. Empty when they can serve or
// are not there yet.
std::string save_entries_error(const char* dir) {
    const std::string files = std::string(dir) + "/files", content = std::string(dir) + "/content";
    struct stat st;
    if (lstat(files.c_str(), &st) == 0 && !(stat(files.c_str(), &st) == 0 && S_ISDIR(st.st_mode)))
        return "its entry files is " + kind_at(files) + ": the game keeps its saves in a folder of that name";
    if (lstat(content.c_str(), &st) == 0 && S_ISLNK(st.st_mode) &&
        !is_program_content_link(content.c_str())) {
        char text[PATH_MAX];
        const ssize_t n = readlink(content.c_str(), text, sizeof text - 1);
        text[n > 0 ? n : 0] = '\0';
        return "its entry content is a link to " + std::string(text) +
               ", no asset folder of the game: the program keeps its link to the asset folder under that "
               "name, "
               "and replaces only its own link";
    }
    if (lstat(content.c_str(), &st) == 0 && !S_ISLNK(st.st_mode)) {
        char own[PATH_MAX], assets[PATH_MAX];
        const bool is_assets = S_ISDIR(st.st_mode) && g_assets_root && realpath(content.c_str(), own) &&
                               realpath(g_assets_root, assets) && std::strcmp(own, assets) == 0;
        if (!is_assets)
            return "its entry content is " + kind_at(content) +
                   ": the program keeps its link to the asset folder under that name, and replaces only its "
                   "own link";
    }
    return "";
}

}  // namespace

bool is_program_content_link(const char* path) {
    char text[PATH_MAX];
    const ssize_t n = readlink(path, text, sizeof text - 1);
    if (n <= 0 || text[0] != '/') return false;
    text[n] = '\0';
    struct stat st;
    if (lstat(text, &st) != 0) return errno == ENOENT || errno == ENOTDIR;
    // A folder with one of the files the game reads first is a pack (a whole one or not: the
    // start's check of the asset folder speaks of that).
    for (const assetnames::PackFile& f : assetnames::first_read_files())
        if (lstat((std::string(text) + "/" + f.path).c_str(), &st) == 0) return true;
    return false;
}

namespace {

// The folder `dir` names, resolved: the folder itself when it is there, else its resolved parent
// with its name (a pack removed); `dir` as it is when neither resolves.
std::string resolved_folder(const char* dir) {
    std::string path = dir;
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    char buf[PATH_MAX];
    if (realpath(path.c_str(), buf)) return buf;
    const size_t slash = path.rfind('/');
    const std::string parent = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name.empty() || name == "." || name == ".." || !realpath(parent.c_str(), buf)) return path;
    return std::string(buf) + (std::strcmp(buf, "/") == 0 ? "" : "/") + name;
}

}  // namespace

std::string standin_pack_remedy(const char* dir) {
    const std::string pack = resolved_folder(dir);
    std::FILE* f = std::fopen(packstamp::path_for(pack).c_str(), "rb");
    if (!f) return "";
    // The folders come first in the stamp; its file lines are not needed here.
    char buf[3 * PATH_MAX + 256];
    const size_t n = std::fread(buf, 1, sizeof buf, f);
    std::fclose(f);
    packstamp::Folders folders;
    if (!packstamp::parse_head(std::string(buf, n), folders) || folders.pack != pack) return "";
    const std::string how =
        folders.build == folders.source + "/build"
            ? folders.source + "/scripts/run.sh (or " + folders.source + "/scripts/build.sh standin_assets)"
            : "cmake --build " + folders.build + " --target standin_assets";
    return "; it is the stand-in pack of the build in " + folders.build + ": run " + how +
           " to write it again";
}

namespace {

std::string asset_folder_line(const char* dir, const std::string& fault) {
    return folder_line("asset folder (CV_ASSETS)", dir, fault) + standin_pack_remedy(dir);
}

}  // namespace

std::string asset_folder_error(const char* dir) {
    struct stat st;
    if (stat(dir, &st) != 0)
        return asset_folder_line(dir, errno == ENOENT ? "does not exist" : std::strerror(errno));
    if (!S_ISDIR(st.st_mode)) return asset_folder_line(dir, "is not a folder");
    DIR* d = opendir(dir);
    if (!d) return asset_folder_line(dir, std::string("cannot be read: ") + std::strerror(errno));
    const bool something = holds_something(d);
    closedir(d);
    if (!something) return asset_folder_line(dir, "is empty: it holds none of the game's files");
    std::string not_files;
    const std::string missing = missing_first_files(dir, not_files);
    if (!missing.empty()) return asset_folder_line(dir, "is not the game's asset pack: it has " + missing);
    if (!not_files.empty()) return asset_folder_line(dir, not_files);
    return "";
}

void refuse_asset_folder(const std::string& fault) {
    runend::finish_stores();
    std::fflush(stdout);
    std::fprintf(stderr, "!! %s\n", asset_folder_line(g_assets_root, fault).c_str());
    // The game's threads may be at work: the process ends without the static destructors.
    std::fflush(nullptr);
    std::_Exit(2);
}

std::string save_folder_error(const char* dir) {
    const char* what = "save folder (CV_DATA)";
    const std::string path_error = save_path_error(dir);
    if (!path_error.empty()) return folder_line(what, dir, path_error);
    struct stat st;
    if (stat(dir, &st) != 0) {
        if (errno == ENOTDIR) return folder_line(what, dir, "cannot be made: a part of its path is a file");
        if (errno == ELOOP) return folder_line(what, dir, "is a loop of symbolic links");
        if (errno != ENOENT) return folder_line(what, dir, std::strerror(errno));
        if (lstat(dir, &st) == 0) return folder_line(what, dir, "is " + kind_at(dir));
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
    const std::string entries = save_entries_error(dir);
    if (!entries.empty()) return folder_line(what, dir, entries);
    // The game's saves go into its files folder: one that cannot be written would refuse the
    // first store only, long after the start.
    const std::string files = std::string(dir) + "/files";
    if (stat(files.c_str(), &st) == 0 && access(files.c_str(), W_OK | X_OK) != 0)
        return folder_line(
            what, dir,
            std::string("its folder files, where the game keeps its saves, cannot be written: ") +
                std::strerror(errno));
    return "";
}
