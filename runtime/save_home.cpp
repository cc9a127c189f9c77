// The save folder's place, and the take-over of a save folder from a former default (see
// save_home.h).
#include "save_home.h"

#include <SDL.h>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <system_error>
#include <utility>
#include <vector>

#include "folder_checks.h"
#include "game/gamedata/profile_keys.h"
#include "game/render/file_streams.h"
#include "game/shell/pack_paths.h"
#include "save_folder_lock.h"
#include "settings.h"

namespace fs = std::filesystem;

TakeOverFaults g_take_over_faults;

namespace {

constexpr char kOrg[] = "cvpc_native";
constexpr char kApp[] = "saves";

// The take-over's mark: in a copy (and in the save folder once the copy is in place) "copy" and
// the former folder's path, so that a start after a cut take-over knows the copy for its own; in
// the new folder before a rename swaps it with the former one "given-way", so that what a start
// had made there is known for that when it is found in the former folder's place. A copy of a
// former folder this start may not write, which stays as it is, is marked "kept-copy", the path
// and why.
constexpr char kMark[] = "cvpc_native.taking-over";
constexpr char kCopyMark[] = "copy";
constexpr char kGivenWayMark[] = "given-way";
constexpr char kKeptMark[] = "kept-copy";
// In a save folder that is such a copy: "copied-from" and the former folder's path, so that later
// starts know the two folders' saves for the same ones.
constexpr char kCopiedNote[] = "cvpc_native.copied-from";
constexpr char kCopiedKind[] = "copied-from";
// The names of this start's own folders beside the save folder and the former folder.
constexpr char kCopySuffix[] = ".taking-over.";
constexpr char kAsideSuffix[] = ".given-way.";
constexpr char kAwaySuffix[] = ".taken-over.";

void fault_point(int step) {
    if (g_take_over_faults.stop_at == step) _exit(TAKE_OVER_FAULT_EXIT);
}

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

std::string parent_of(const std::string& path) { return fs::path(path).parent_path().string(); }
std::string name_of(const std::string& path) { return fs::path(path).filename().string(); }
std::string own_suffix(const char* suffix) { return suffix + std::to_string(getpid()); }
// True for the name of a start's own folder: `head` (a folder's name and a suffix above), then
// the start's process number.
bool is_own_name(const std::string& name, const std::string& head) {
    return name.size() > head.size() && name.compare(0, head.size(), head) == 0 &&
           name.find_first_not_of("0123456789", head.size()) == std::string::npos;
}

// Makes the folder and its parents (each 0700, as SDL makes the data folder); false when one
// cannot be made.
bool make_folders(const std::string& dir) {
    std::string at;
    for (size_t i = 1; i <= dir.size(); i++) {
        if (i < dir.size() && dir[i] != '/') continue;
        at = dir.substr(0, i);
        if (mkdir(at.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
    return true;
}

void sync_folder(const std::string& dir) {
    const int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    fsync(fd);
    close(fd);
}

// ---- what a folder holds ----

// True for the name of a file the game's saves keep in the files folder: the profile, the
// progress and the slot files, with the suffixes of their backups, damaged, replaced and
// temporary copies.
bool is_save_file_name(const std::string& name) {
    using assetnames::narrow;
    const size_t root = narrow(profilekeys::kSlotPathPrefix).size();  // the save folder's mount
    std::string rest;
    bool named = false;
    for (const char16_t* path : {profilekeys::kProfilePath, profilekeys::kProgressPath}) {
        const std::string base = narrow(path).substr(root);
        if (name.rfind(base, 0) == 0) {
            rest = name.substr(base.size());
            named = true;
            break;
        }
    }
    if (!named) {
        // A slot's: its name (the format's text before the number, then digits) and its kind.
        const std::string format = narrow(profilekeys::kSlotNameFormat);
        const std::string prefix = format.substr(0, format.find('%'));
        if (name.rfind(prefix, 0) != 0) return false;
        const size_t digits = prefix.size();
        size_t at = digits;
        while (at < name.size() && name[at] >= '0' && name[at] <= '9') at++;
        if (at == digits) return false;
        for (const char16_t* kind : {profilekeys::kSlotStartSuffix, profilekeys::kSlotProgressSuffix,
                                     profilekeys::kSlotSpareSuffix}) {
            const std::string s = narrow(kind);
            if (name.compare(at, s.size(), s) == 0) {
                rest = name.substr(at + s.size());
                named = true;
                break;
            }
        }
        if (!named) return false;
    }
    // What may follow: ".bak", ".damaged", ".replaced", ".saving" and the numbers of copies.
    const std::string suffixes[] = {BACKUP_SUFFIX, narrow(profilekeys::kDamagedSuffix),
                                    narrow(profilekeys::kReplacedSuffix), SAVE_SUFFIX};
    for (size_t at = 0; at < rest.size();) {
        size_t end = rest.find('.', at + 1);
        if (end == std::string::npos) end = rest.size();
        const std::string part = rest.substr(at, end - at);
        const bool number = part.size() > 1 && part.find_first_not_of("0123456789", 1) == std::string::npos;
        if (part[0] != '.' ||
            !(number || std::find(std::begin(suffixes), std::end(suffixes), part) != std::end(suffixes)))
            return false;
        at = end;
    }
    return true;
}

// True for an entry a start makes in a save folder by itself (`depth` 0 at the folder's top): a
// folder, the lock, the take-over's mark and the note of a copy at the top, the program's content
// link there, and the links of the files folder to the content's entries ("../content/NAME").
bool is_start_made(const fs::path& p, int depth, const fs::file_status& st) {
    const std::string name = p.filename().string();
    if (fs::is_directory(st)) return true;
    if (fs::is_symlink(st)) {
        if (depth == 0) return name == "content" && is_program_content_link(p.c_str());
        std::error_code ec;
        return depth == 1 && p.parent_path().filename() == "files" &&
               fs::read_symlink(p, ec) == fs::path("../content") / name && !ec;
    }
    return depth == 0 && fs::is_regular_file(st) &&
           (name == kSaveFolderLock || name == kMark || name == kCopiedNote);
}

// True when the folder holds anything a start does not make by itself (see is_start_made), at
// any depth (links are not followed): a file or link of the player's is theirs as much as a save
// is. An entry that cannot be read counts as saves.
bool holds_saves(const std::string& dir) {
    std::error_code ec;
    fs::recursive_directory_iterator it(dir, ec), end;
    if (ec) return ec != std::errc::no_such_file_or_directory;
    // (A folder that cannot be read ends the walk with its error: the error is looked at after
    // each step, as the walk's end comes with it.)
    while (it != end) {
        const fs::file_status st = it->symlink_status(ec);
        if (ec || !is_start_made(it->path(), it.depth(), st)) return true;
        it.increment(ec);
        if (ec) return true;
    }
    return false;
}

struct Mark {
    std::string kind, path, reason;
};

// The mark of the folder (or its note of a copy, `name`).
Mark read_mark(const std::string& dir, const char* name = kMark) {
    Mark m;
    FILE* f = std::fopen((dir + "/" + name).c_str(), "re");
    if (!f) return m;
    char line[4096];
    for (std::string* field : {&m.kind, &m.path, &m.reason})
        if (std::fgets(line, sizeof line, f)) *field = std::string(line, strcspn(line, "\n"));
    std::fclose(f);
    return m;
}

// Writes the mark (or the note `name`) whole and flushed, and the folder after it; 0 or the
// failure's errno.
int write_mark(const std::string& dir, const char* kind, const std::string& path,
               const std::string& reason = "", const char* name = kMark) {
    const std::string at = dir + "/" + name;
    const int fd = open(at.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) return errno;
    const std::string text = std::string(kind) + "\n" + path + "\n" + (reason.empty() ? "" : reason + "\n");
    int e = 0;
    if (write(fd, text.data(), text.size()) != ssize_t(text.size())) e = errno ? errno : EIO;
    if (!e && fsync(fd) != 0) e = errno;
    if (close(fd) != 0 && !e) e = errno;
    if (e) {
        unlink(at.c_str());
        return e;
    }
    sync_folder(dir);
    return 0;
}

void drop_mark(const std::string& dir) {
    if (unlink((dir + "/" + kMark).c_str()) == 0) sync_folder(dir);
}

// Removes the folder and everything in it (links are removed, not followed); `removed` is called
// after each file. 0, or the errno of the first entry that could not be removed.
int remove_tree(const std::string& path, const std::function<void()>& removed = {}) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) return errno == ENOENT ? 0 : errno;
    if (!S_ISDIR(st.st_mode)) {
        if (unlink(path.c_str()) != 0) return errno;
        if (removed) removed();
        return 0;
    }
    std::vector<std::string> names;
    if (DIR* d = opendir(path.c_str())) {
        while (const dirent* e = readdir(d))
            if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
                names.push_back(e->d_name);
        closedir(d);
    }
    int first = 0;
    for (const std::string& n : names) {
        const int e = remove_tree(path + "/" + n, removed);
        if (e && !first) first = e;
    }
    if (rmdir(path.c_str()) != 0 && !first) first = errno;
    return first;
}

// ---- the copy across file systems ----

struct CopyFault {
    int error = 0;       // errno
    std::string what;    // the entry, and what could not be done
    std::string remedy;  // what lets a later start take the folder over ("" for a mend of any kind)
    CopyFault() = default;
    CopyFault(int e, std::string w, std::string r = "")
        : error(e), what(std::move(w)), remedy(std::move(r)) {}
};

// The remedies of a fault of an entry of the former folder.
constexpr char kUnreadable[] = "that entry can be read or is moved out of the folder";
constexpr char kNoFile[] = "that entry is moved out of the folder";

bool is_full(int e) { return e == ENOSPC || e == EDQUOT; }

// The names in the folder, sorted (the lock, the mark and the note of a copy left out at the top
// of a save folder); `error` gets the errno when the folder cannot be read.
std::vector<std::string> entries_of(const std::string& dir, bool top, int* error = nullptr) {
    std::vector<std::string> names;
    if (DIR* d = opendir(dir.c_str())) {
        while (const dirent* e = readdir(d)) {
            const std::string n = e->d_name;
            if (n == "." || n == ".." || (top && (n == kSaveFolderLock || n == kMark || n == kCopiedNote)))
                continue;
            names.push_back(n);
        }
        closedir(d);
    } else if (error) {
        *error = errno;
    }
    std::sort(names.begin(), names.end());
    return names;
}

bool copy_file(const std::string& from, const std::string& to, const struct stat& st, CopyFault& f) {
    // (Not blocking: an entry that became a pipe since it was looked at is refused, not waited on.)
    const int in = open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    struct stat in_st;
    if (in < 0 || fstat(in, &in_st) != 0 || !S_ISREG(in_st.st_mode)) {
        f = in < 0 ? CopyFault{errno, from + " cannot be read", kUnreadable}
                   : CopyFault{0, from + " is no file, folder or link", kNoFile};
        if (in >= 0) close(in);
        return false;
    }
    const int out = open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (out < 0) {
        f = {errno, to + " cannot be made"};
        close(in);
        return false;
    }
    std::vector<char> buf(1 << 20);
    bool ok = true;
    for (;;) {
        const ssize_t n = read(in, buf.data(), buf.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            f = {errno, from + " cannot be read", kUnreadable};
            ok = false;
            break;
        }
        if (n == 0) break;
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = write(out, buf.data() + done, size_t(n - done));
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) {
                f = {w < 0 ? errno : ENOSPC, to + " cannot be written"};
                ok = false;
                break;
            }
            done += w;
        }
        if (!ok) break;
    }
    const timespec times[2] = {st.st_atim, st.st_mtim};
    if (ok && (fchmod(out, st.st_mode & 07777) != 0 || futimens(out, times) != 0)) {
        f = {errno, to + " cannot be given its mode and times"};
        ok = false;
    }
    if (ok && fsync(out) != 0) {
        f = {errno, to + " cannot be flushed"};
        ok = false;
    }
    if (close(out) != 0 && ok) {
        f = {errno, to + " cannot be written"};
        ok = false;
    }
    close(in);
    return ok;
}

// Copies what the folder `from` holds into the folder `to` (made already), links as links, every
// file and folder below `to` flushed (`to` is the caller's to flush); the lock and the take-over's
// mark at its top are not copied.
bool copy_tree(const std::string& from, const std::string& to, bool top, CopyFault& f) {
    int unreadable = 0;
    const std::vector<std::string> names = entries_of(from, top, &unreadable);
    if (unreadable) {
        f = {unreadable, from + " cannot be read", kUnreadable};
        return false;
    }
    for (const std::string& n : names) {
        const std::string src = from + "/" + n, dst = to + "/" + n;
        struct stat st;
        if (lstat(src.c_str(), &st) != 0) {
            f = {errno, src + " cannot be read", kUnreadable};
            return false;
        }
        if (S_ISDIR(st.st_mode)) {
            if (mkdir(dst.c_str(), 0700) != 0) {
                f = {errno, dst + " cannot be made"};
                return false;
            }
            if (!copy_tree(src, dst, false, f)) return false;
            if (chmod(dst.c_str(), st.st_mode & 07777) != 0) {
                f = {errno, dst + " cannot be given its mode"};
                return false;
            }
            sync_folder(dst);
        } else if (S_ISREG(st.st_mode)) {
            if (!copy_file(src, dst, st, f)) return false;
            fault_point(TAKE_OVER_COPY_STARTED);
        } else if (S_ISLNK(st.st_mode)) {
            std::vector<char> text(size_t(st.st_size) + 2);
            const ssize_t len = readlink(src.c_str(), text.data(), text.size() - 1);
            if (len < 0) {
                f = {errno, src + " cannot be read", kUnreadable};
                return false;
            }
            text[size_t(len)] = '\0';
            if (symlink(text.data(), dst.c_str()) != 0) {
                f = {errno, dst + " cannot be made"};
                return false;
            }
        } else {
            f = {0, src + " is no file, folder or link", kNoFile};
            return false;
        }
    }
    return true;
}

bool same_bytes(const std::string& a, const std::string& b) {
    FILE* fa = std::fopen(a.c_str(), "rbe");
    FILE* fb = std::fopen(b.c_str(), "rbe");
    bool same = fa && fb;
    std::vector<char> x(1 << 20), y(1 << 20);
    while (same) {
        const size_t n = std::fread(x.data(), 1, x.size(), fa), m = std::fread(y.data(), 1, y.size(), fb);
        same = n == m && std::memcmp(x.data(), y.data(), n) == 0 && !std::ferror(fa) && !std::ferror(fb);
        if (n < x.size()) break;
    }
    if (fa) std::fclose(fa);
    if (fb) std::fclose(fb);
    return same;
}

// Where the folders `a` and `b` differ (their names, kinds, sizes, bytes and links' texts), or ""
// when they hold the same; their locks and the take-over's marks are left out.
std::string difference(const std::string& a, const std::string& b, bool top) {
    int unreadable = 0;
    const std::vector<std::string> names = entries_of(a, top, &unreadable);
    if (unreadable || names != entries_of(b, top, &unreadable) || unreadable)
        return b + " does not hold what " + a + " holds";
    for (const std::string& n : names) {
        const std::string x = a + "/" + n, y = b + "/" + n;
        struct stat sx, sy;
        if (lstat(x.c_str(), &sx) != 0 || lstat(y.c_str(), &sy) != 0 ||
            (sx.st_mode & S_IFMT) != (sy.st_mode & S_IFMT))
            return y + " is not what " + x + " is";
        if (S_ISDIR(sx.st_mode)) {
            const std::string d = difference(x, y, false);
            if (!d.empty()) return d;
        } else if (S_ISREG(sx.st_mode)) {
            if (sx.st_size != sy.st_size || !same_bytes(x, y)) return y + " differs from " + x;
        } else if (S_ISLNK(sx.st_mode)) {
            std::error_code e1, e2;
            if (fs::read_symlink(x, e1) != fs::read_symlink(y, e2) || e1 || e2)
                return y + " differs from " + x;
        }
    }
    return "";
}

// ---- what the take-over can read and write of the former folder ----

// Whether a former folder holds the game's saves (a file of them in its files folder: only such a
// folder is taken over, another program's folder of the same name is not), or that it cannot be
// told: the folder or its files folder cannot be reached, read or entered (another user's, mode
// 700). Links to folders are followed.
enum class Known { none, saves, unknown };

// The remedies of a former folder, or its files folder, that cannot be read.
constexpr char kFolderRemedy[] = "it can be read and entered";
constexpr char kFilesRemedy[] = "that folder can be read and entered";

// `why` names the first thing that keeps it from being told, and what mends it.
Known former_saves(const std::string& dir, CopyFault& why) {
    // What the failed look at `what` says: for EACCES that it cannot be told (`why` says so).
    auto fault = [&why](const std::string& path, const char* what, const char* remedy) {
        const int e = errno;
        if (e != EACCES) return Known::none;
        why = {e, path + " cannot be " + what, remedy};
        return Known::unknown;
    };
    struct stat st;
    if (lstat(dir.c_str(), &st) != 0) return fault(dir, "reached", "the folders that hold it can be entered");
    if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return Known::none;
    DIR* d = opendir(dir.c_str());
    if (!d) return fault(dir, "read", kFolderRemedy);
    closedir(d);
    const std::string files = dir + "/files";
    if (lstat(files.c_str(), &st) != 0) return fault(dir, "entered", kFolderRemedy);
    if (!(d = opendir(files.c_str()))) return fault(files, "read", kFilesRemedy);
    Known known = Known::none;
    while (const dirent* e = readdir(d)) {
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
        if (fstatat(dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
            // (An entry gone since it was listed is none.)
            if (fault(files, "entered", kFilesRemedy) == Known::none) continue;
            known = Known::unknown;
            break;
        }
        if (is_save_file_name(e->d_name) && S_ISREG(st.st_mode)) known = Known::saves;
    }
    closedir(d);
    return known;
}

// True when the take-over can read every entry below the folder (links are taken over as links,
// not followed; the lock, the mark and the note at the top are left out): every folder read and
// entered, every file opened for reading. Else `f` names the first that cannot be, and false.
bool readable_tree(const std::string& dir, bool top, CopyFault& f) {
    int unreadable = 0;
    const std::vector<std::string> names = entries_of(dir, top, &unreadable);
    if (unreadable) {
        f = {unreadable, dir + " cannot be read", kUnreadable};
        return false;
    }
    for (const std::string& n : names) {
        const std::string path = dir + "/" + n;
        struct stat st;
        if (lstat(path.c_str(), &st) != 0) {
            const int e = errno;
            f = {e, (e == EACCES ? dir + " cannot be entered" : path + " cannot be read"), kUnreadable};
            return false;
        }
        if (S_ISDIR(st.st_mode) && !readable_tree(path, false, f)) return false;
        if (S_ISREG(st.st_mode)) {
            // (Not blocking, as the copy opens it.)
            const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
            if (fd < 0) {
                const int e = errno;
                f = {e, path + " cannot be read", kUnreadable};
                return false;
            }
            close(fd);
        }
    }
    return true;
}

bool is_denied(int e) { return e == EACCES || e == EPERM || e == EROFS; }

// Why this start may not write the former folder ("" when it may): the folder or its files
// folder is not writable (another user's, on a read-only medium), or its lock cannot be taken for
// want of that right (`lock` as lock_folder answered). Such a folder is copied and left as it is.
std::string unwritable(const std::string& from, const FolderLock& lock) {
    for (const auto& [dir, what] : {std::pair{from, "it"}, std::pair{from + "/files", "its folder files"}}) {
        struct stat st;
        if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || access(dir.c_str(), W_OK | X_OK) == 0)
            continue;
        const int e = errno;
        if (is_denied(e)) return std::string(what) + " cannot be written (" + std::strerror(e) + ")";
    }
    if (lock.fd < 0 && !lock.holder && is_denied(lock.errnum))
        return "its lock cannot be taken (" + lock.error + ")";
    return "";
}

// Why a run could not take the folder's lock, as far as can be told without taking it: its lock
// file is there and cannot be opened for writing. "" when nothing stands in the way.
std::string lock_fault(const std::string& dir) {
    const std::string path = dir + "/" + kSaveFolderLock;
    const int fd = open(path.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) {
        close(fd);
        return "";
    }
    return errno == ENOENT ? "" : "its lock cannot be taken (" + path + ": " + std::strerror(errno) + ")";
}

// Why a start with CV_DATA=<the former folder> would not play on it, for the advice of the lines:
// `fault` (what this start found) or the start's own check of a save folder; "" when it would.
std::string play_fault(const std::string& from, const std::string& fault) {
    if (!fault.empty()) return fault;
    struct stat st;
    if (lstat(from.c_str(), &st) != 0) return "it is gone";  // (the check would make it)
    const std::string e = save_folder_error(from.c_str());
    const std::string head = "save folder (CV_DATA) " + from + ": ";
    return e.compare(0, head.size(), head) == 0 ? e.substr(head.size()) : e;
}

// The folders of a copy of a folder this start may not write made writable by their owner: their
// modes came from the former folder's, which may be read-only to everyone, and the copy is the
// save folder now. 0, or the errno.
int make_writable(const std::string& dir) {
    struct stat st;
    if (lstat(dir.c_str(), &st) != 0) return errno;
    if (!S_ISDIR(st.st_mode)) return 0;
    if ((st.st_mode & S_IRWXU) != S_IRWXU) {
        if (chmod(dir.c_str(), (st.st_mode & 07777) | S_IRWXU) != 0) return errno;
        sync_folder(dir);
    }
    for (const std::string& n : entries_of(dir, false))
        if (const int e = make_writable(dir + "/" + n)) return e;
    return 0;
}

// How a take-over of the former folder goes on, for its lines and its end.
struct Road {
    std::string play_fault;  // why CV_DATA=<the former folder> would not play it ("" when it would)
    std::string kept;        // why it is copied and left as it is ("" when it is moved or removed)
};

// ---- the steps ----

std::string taken_line(const std::string& from, const std::string& to) {
    return "[SAVE] save folder taken over from=" + from + " to=" + to;
}

std::string left_line(const std::string& from, const std::string& to, const std::string& reason) {
    return "[SAVE] former save folder left as it is: from=" + from + " to=" + to + " reason=" + reason;
}

// A former folder this start may not write, taken over by a copy.
std::string kept_line(const std::string& from, const std::string& to, const std::string& reason) {
    return "[SAVE] save folder taken over by a copy, the former one left as it is: from=" + from +
           " to=" + to + " reason=" + reason;
}

std::string refusal(const std::string& to, const std::string& fault) {
    return "!! save folder (CV_DATA) " + to + ": " + fault;
}

std::string in_use_line(const std::string& from, const std::string& to, long holder) {
    return refusal(to,
                   "its former save folder " + from + " is in use by " +
                       (holder > 0 ? "process " + std::to_string(holder) : std::string("another process")) +
                       ": a start after that run takes it over");
}

// The advice of the lines: what a start with CV_DATA=<the former folder> does meanwhile, said
// only where it would play on it (`play_fault` empty).
std::string meanwhile(const std::string& from, const std::string& play_fault, const char* text) {
    return play_fault.empty() ? "CV_DATA=" + from + text : "";
}

std::string both_hold_line(const std::string& from, const std::string& to, const std::string& play_fault) {
    const std::string play = meanwhile(from, play_fault, " plays the former one");
    return left_line(
        from, to,
        "the save folder holds saves already (" +
            (play.empty() ? "CV_DATA=" + from + " cannot play the former one as it is: " + play_fault
                          : play) +
            ")");
}

// The bytes of the files below the folder.
unsigned long long bytes_below(const std::string& dir) {
    unsigned long long n = 0;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        struct stat st;
        if (lstat(it->path().c_str(), &st) == 0 && S_ISREG(st.st_mode)) n += (unsigned long long)st.st_size;
    }
    return n;
}

// A take-over that cannot be made now: the start ends (so that nothing is stored in `to`, which
// would hold saves then and never take the former folder over), both folders as they were. The
// line names what stands in the way and what lets a later start take the folder over.
std::string cannot_line(const std::string& from, const std::string& to, const std::string& what,
                        const std::string& remedy, const std::string& play_fault) {
    const std::string play = meanwhile(from, play_fault, " plays it meanwhile");
    return refusal(to, "its former save folder " + from + " cannot be taken over: " + what +
                           "; it is left as it is, and a start takes it over once " +
                           (remedy.empty() ? "that is mended" : remedy) +
                           (play.empty() ? "" : " (" + play + ")"));
}

std::string with_reason(const std::string& what, int e) {
    return e ? what + " (" + std::strerror(e) + ")" : what;
}

std::string full_disk_line(const std::string& from, const std::string& to, int e, const std::string& how,
                           const std::string& play_fault) {
    const std::string play = meanwhile(from, play_fault, " plays it meanwhile");
    return refusal(to, "the disk is full (" + std::string(std::strerror(e)) + "): its former save folder " +
                           from + how + " and is left as it is; a start with room for it takes it over" +
                           (play.empty() ? "" : ", and " + play));
}

std::string copy_fault_line(const std::string& from, const std::string& to, const CopyFault& f,
                            const std::string& play_fault) {
    if (is_full(f.error))
        return full_disk_line(from, to, f.error,
                              " (" + std::to_string(bytes_below(from)) + " bytes) cannot be copied there",
                              play_fault);
    return cannot_line(from, to, with_reason(f.what, f.error), f.remedy, play_fault);
}

// The folders of dead starts' take-overs into `to` beside it (a copy, or what a start had made in
// `to`): removed, as the caller holds the lock of `to`, which every take-over into it holds.
void remove_leftovers(const std::string& to) {
    const std::string base = name_of(to);
    for (const std::string& n : entries_of(parent_of(to), false)) {
        for (const char* suffix : {kCopySuffix, kAsideSuffix}) {
            if (!is_own_name(n, base + suffix)) continue;
            const std::string path = parent_of(to) + "/" + n;
            struct stat st;
            if (lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) continue;
            const std::string kind = read_mark(path).kind;
            if (kind == kCopyMark || kind == kKeptMark || !holds_saves(path)) remove_tree(path);
        }
    }
}

// Puts the folder `src` in the place of the folder `to`, which holds only what a start makes:
// the two are swapped in one step, or where the file system cannot swap, `to` is moved aside
// (`aside`) and `src` renamed into its place. `given_way` tells where what was at `to` went.
// 0, or the errno (EEXIST when another start made a new `to` while it was aside).
int place(const std::string& src, const std::string& to, const std::string& aside, std::string& given_way) {
    if (!g_take_over_faults.no_exchange &&
        renameat2(AT_FDCWD, src.c_str(), AT_FDCWD, to.c_str(), RENAME_EXCHANGE) == 0) {
        given_way = src;
        return 0;
    }
    const int e = g_take_over_faults.no_exchange ? EINVAL : errno;
    if (e != EINVAL && e != ENOSYS && e != ENOTSUP) return e;
    if (rename(to.c_str(), aside.c_str()) != 0) return errno;
    fault_point(TAKE_OVER_GIVING_WAY);
    if (rename(src.c_str(), to.c_str()) == 0) {
        given_way = aside;
        return 0;
    }
    const int r = errno;
    struct stat st;
    if (lstat(to.c_str(), &st) == 0 || rename(aside.c_str(), to.c_str()) != 0) {
        remove_tree(aside);
        return EEXIST;
    }
    return r;
}

std::string moved_fault(const std::string& from, const std::string& to, int e,
                        const std::string& play_fault) {
    if (e == EEXIST)
        return refusal(to,
                       "another start made it while its former save folder " + from +
                           " was being taken over: nothing was taken over, and a later start takes it over");
    return cannot_line(from, to, with_reason("it cannot be moved there", e), "it can be moved", play_fault);
}

// The last steps across file systems, with the copy in place (marked) and both folders locked:
// the former folder moved aside and removed, then the mark.
std::string remove_former(const std::string& from, const std::string& to, int from_lock) {
    const std::string away = from + own_suffix(kAwaySuffix);
    if (rename(from.c_str(), away.c_str()) != 0) {
        const int e = errno;
        close(from_lock);
        drop_mark(to);
        return taken_line(from, to) +
               " (the former folder stays as a copy: it cannot be removed: " + std::strerror(e) + ")";
    }
    sync_folder(parent_of(from));
    fault_point(TAKE_OVER_FORMER_AWAY);
    remove_tree(away, [] { fault_point(TAKE_OVER_FORMER_REMOVING); });
    close(from_lock);
    fault_point(TAKE_OVER_FORMER_REMOVED);
    drop_mark(to);
    fault_point(TAKE_OVER_DONE);
    return taken_line(from, to);
}

// A copy in place that a cut start left marked: the former folder removed when it still holds
// what the copy holds (folders of a removal cut short removed too), else both are left.
std::string finish_copy(const std::string& to) {
    const std::string from = read_mark(to).path;
    if (from.empty() || from[0] != '/') {
        drop_mark(to);
        return "";
    }
    const std::string head = name_of(from) + kAwaySuffix;
    for (const std::string& n : entries_of(parent_of(from), false))
        if (is_own_name(n, head)) remove_tree(parent_of(from) + "/" + n);
    struct stat st;
    if (lstat(from.c_str(), &st) != 0) {
        drop_mark(to);
        return taken_line(from, to);
    }
    const FolderLock f = lock_folder(from);
    if (f.holder) return in_use_line(from, to, f.holder);
    if (f.fd < 0) {
        drop_mark(to);
        return left_line(from, to, "it cannot be locked: " + f.error);
    }
    if (!S_ISDIR(st.st_mode) || !difference(from, to, true).empty()) {
        close(f.fd);
        drop_mark(to);
        return both_hold_line(from, to, play_fault(from, unwritable(from, f)));
    }
    return remove_former(from, to, f.fd);
}

// The last step of a copy of a former folder this start may not write, with the copy in place
// (marked): the former folder stays as it is.
std::string keep_former(const std::string& from, const std::string& to, int from_lock,
                        const std::string& reason) {
    if (from_lock >= 0) close(from_lock);
    drop_mark(to);
    fault_point(TAKE_OVER_DONE);
    return kept_line(from, to, reason);
}

// True when the save folder is the copy of the former folder `from` that a start made of it and
// left it as it is: that both hold saves is no news then.
bool copied_here(const std::string& to, const std::string& from) {
    const Mark note = read_mark(to, kCopiedNote);
    return note.kind == kCopiedKind && note.path == from;
}

// The test fault `damage_copy`: the last byte of the first non-empty file found below `dir` (the
// copy's files folder, where the game's saves are) changed.
void damage_a_file(const std::string& dir) {
    std::error_code ec;
    for (fs::recursive_directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        struct stat st;
        if (lstat(it->path().c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size == 0) continue;
        const int fd = open(it->path().c_str(), O_RDWR | O_CLOEXEC);
        if (fd < 0) continue;
        unsigned char c = 0;
        if (pread(fd, &c, 1, st.st_size - 1) == 1) {
            c ^= 0xFF;
            const ssize_t written = pwrite(fd, &c, 1, st.st_size - 1);
            (void)written;
        }
        close(fd);
        return;
    }
}

// Across file systems: the copy into a folder of this start's own beside `to`, compared and put
// in its place; then the former folder goes, or stays as it is on the `road` of a folder this
// start may not write (on any file system), which the copy's note names.
std::string copy_across(const std::string& from, const std::string& to, int from_lock, const Road& road) {
    const std::string copy = to + own_suffix(kCopySuffix), aside = to + own_suffix(kAsideSuffix);
    const bool keep = !road.kept.empty();
    struct stat st;
    CopyFault f;
    if (stat(from.c_str(), &st) != 0 ||
        mkdir(copy.c_str(), (st.st_mode & 07777) | (keep ? S_IRWXU : 0)) != 0) {
        f = {errno, "its copy " + copy + " cannot be made"};
    } else if (const int e =
                   keep ? write_mark(copy, kKeptMark, from, road.kept) : write_mark(copy, kCopyMark, from)) {
        f = {e, "the take-over's mark " + copy + "/" + kMark + " cannot be written"};
    } else if (const int n = keep ? write_mark(copy, kCopiedKind, from, "", kCopiedNote) : 0) {
        f = {n, "the copy's note " + copy + "/" + kCopiedNote + " cannot be written"};
    } else {
        fault_point(TAKE_OVER_MARKED);
        if (copy_tree(from, copy, true, f)) {
            if (const int w = keep ? make_writable(copy) : 0)
                f = {w, "its copy " + copy + " cannot be made writable"};
            sync_folder(copy);
            sync_folder(parent_of(copy));
            if (g_take_over_faults.damage_copy) damage_a_file(copy + "/files");
            const std::string d = f.what.empty() ? difference(from, copy, true) : "";
            if (!d.empty())
                f = {0, "its copy " + d, "a copy of it is made whole (the next start copies it again)"};
        }
    }
    if (!f.what.empty()) {
        remove_tree(copy);
        if (from_lock >= 0) close(from_lock);
        return copy_fault_line(from, to, f, road.play_fault);
    }
    const FolderLock copy_lock = lock_folder(copy);
    fault_point(TAKE_OVER_COPIED);
    std::string given_way;
    const int e = copy_lock.fd < 0 ? EACCES : place(copy, to, aside, given_way);
    if (e) {
        remove_tree(copy);
        if (copy_lock.fd >= 0) close(copy_lock.fd);
        if (from_lock >= 0) close(from_lock);
        return copy_lock.fd < 0 ? cannot_line(from, to, "its copy cannot be locked (" + copy_lock.error + ")",
                                              "", road.play_fault)
                                : moved_fault(from, to, e, road.play_fault);
    }
    sync_folder(parent_of(to));
    fault_point(TAKE_OVER_PLACED);
    remove_tree(given_way);
    fault_point(TAKE_OVER_GIVEN_WAY);
    keep_as_run_lock(copy_lock.fd);
    if (keep) return keep_former(from, to, from_lock, road.kept);
    return remove_former(from, to, from_lock);
}

std::string link_line(const std::string& from, const std::string& to) {
    return left_line(from, to, "it is a symbolic link (CV_DATA=" + from + " plays the saves it leads to)");
}

void release(const FolderLock& f) {
    if (f.fd >= 0) close(f.fd);
}

// The former folder locked for the take-over, and how it goes on: a folder this start may not
// write (or a link of the player's to a folder a start on it would not play) is copied and left
// as it is, under a read lock where its lock cannot be taken (a run on it keeps it out all the
// same). "" when the take-over goes on, else its line.
std::string lock_former(const std::string& from, const std::string& to, bool link, FolderLock& f,
                        Road& road) {
    f = lock_folder(from);
    if (f.holder) return in_use_line(from, to, f.holder);
    const std::string denied = unwritable(from, f);
    if (f.fd < 0 && denied.empty())
        return cannot_line(from, to, "it cannot be locked (" + f.error + ")", "it can be written",
                           "it cannot be locked");
    road.play_fault = play_fault(from, denied);
    road.kept = denied;
    if (link) {
        if (road.play_fault.empty()) {
            release(f);
            return link_line(from, to);
        }
        road.kept = "it is a symbolic link, and " + road.play_fault;
    }
    if (!road.kept.empty() && f.fd < 0) {
        f = read_lock_folder(from);
        if (f.holder) return in_use_line(from, to, f.holder);
    }
    return "";
}

// The take-over with the lock of `to` held: the former folder locked, looked at again (every
// entry of it must be read), and moved, or copied (across file systems, or where it stays as it
// is). `link`: it is the player's link to a folder.
std::string move_locked(const std::string& from, const std::string& to, bool link) {
    struct stat st;
    if (lstat(from.c_str(), &st) != 0 ? errno != EACCES : !(S_ISDIR(st.st_mode) || link)) return "";
    FolderLock f;
    Road road;
    if (std::string line = lock_former(from, to, link, f, road); !line.empty()) return line;
    // What a take-over cut after its swap left in the former folder's place: the saves are in
    // place, what a start had made in the new folder goes.
    if (road.kept.empty() && read_mark(from).kind == kGivenWayMark && !holds_saves(from)) {
        remove_tree(from);
        release(f);
        return taken_line(from, to);
    }
    CopyFault why;
    const Known known = former_saves(from, why);
    if (known == Known::none) {
        release(f);
        return "";
    }
    if (holds_saves(to)) {
        release(f);
        if (copied_here(to, from)) return "";
        if (known == Known::unknown)
            return left_line(from, to,
                             "the save folder holds saves already, and the former one cannot be read: " +
                                 with_reason(why.what, why.error));
        return both_hold_line(from, to, road.play_fault);
    }
    if (known == Known::unknown || !readable_tree(from, true, why)) {
        release(f);
        return cannot_line(from, to, with_reason(why.what, why.error), why.remedy, road.play_fault);
    }
    if (!road.kept.empty()) {
        fault_point(TAKE_OVER_LOCKED);
        return copy_across(from, to, f.fd, road);
    }
    if (access(parent_of(from).c_str(), W_OK | X_OK) != 0) {
        const int e = errno;
        release(f);
        return cannot_line(
            from, to, with_reason("the folder that holds it, " + parent_of(from) + ", cannot be written", e),
            "that folder can be written", road.play_fault);
    }
    fault_point(TAKE_OVER_LOCKED);
    // One file system: the two folders swapped (or the new one moved aside and the former one
    // renamed into its place). Folders on two file systems are not tried (a rename there answers
    // EXDEV all the same).
    struct stat to_st;
    const bool across =
        g_take_over_faults.across || stat(to.c_str(), &to_st) != 0 || to_st.st_dev != st.st_dev;
    if (across) return copy_across(from, to, f.fd, road);
    if (const int e = write_mark(to, kGivenWayMark, to)) {
        close(f.fd);
        const std::string mark = to + "/" + kMark;
        if (is_full(e))
            return full_disk_line(
                from, to, e, " cannot be moved there (the take-over's mark " + mark + " cannot be written)",
                road.play_fault);
        return cannot_line(from, to, with_reason("the take-over's mark " + mark + " cannot be written", e),
                           "", road.play_fault);
    }
    fault_point(TAKE_OVER_MARKED);
    std::string given_way;
    if (const int e = place(from, to, to + own_suffix(kAsideSuffix), given_way)) {
        drop_mark(to);
        if (e == EXDEV) return copy_across(from, to, f.fd, road);
        close(f.fd);
        return moved_fault(from, to, e, road.play_fault);
    }
    sync_folder(parent_of(to));
    sync_folder(parent_of(from));
    fault_point(TAKE_OVER_PLACED);
    remove_tree(given_way);
    fault_point(TAKE_OVER_GIVEN_WAY);
    keep_as_run_lock(f.fd);  // the former folder's lock is the save folder's now
    fault_point(TAKE_OVER_DONE);
    return taken_line(from, to);
}

// True when a take-over into `to` was cut and left something for a start to finish or undo.
bool cut_take_over(const std::string& from, const std::string& to) {
    const std::string kind = read_mark(to).kind;
    if (kind == kCopyMark || kind == kKeptMark || read_mark(from).kind == kGivenWayMark) return true;
    const std::string base = name_of(to);
    for (const std::string& n : entries_of(parent_of(to), false))
        for (const char* suffix : {kCopySuffix, kAsideSuffix})
            if (is_own_name(n, base + suffix)) return true;
    return false;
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
        const char* home = std::getenv("HOME");
        std::string base = xdg_ok          ? std::string(xdg)
                           : home && *home ? std::string(home) + "/.local/share"
                                           : "";
        if (base.empty()) return std::string("userdata");
        // Made as SDL makes it, parents too; where that fails, the path it names, for the start's
        // check to say why.
        std::string path = without_trailing_slash(base) + "/" + kOrg + "/" + kApp;
        if (!xdg_ok) make_folders(path);
        return path;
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
    std::error_code ec;
    if (fs::equivalent(from, to, ec)) return "";
    CopyFault why;
    const Known known = former_saves(from, why);
    const bool link = lstat(from.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
    if (link) {
        // The player's own link: moving it could break what it names. Said while it leads to saves
        // a start on it plays; the saves of a folder such a start would not play are copied.
        if (known == Known::none) return "";
        if (known == Known::saves && play_fault(from, lock_fault(from)).empty()) return link_line(from, to);
    }
    // (A former folder that cannot be read may hold saves: the take-over says what to mend.)
    const bool saves = known != Known::none;
    if (!saves && !cut_take_over(from, to)) return "";
    struct stat ts;
    if (lstat(to.c_str(), &ts) == 0 && !S_ISDIR(ts.st_mode)) {
        if (!saves) return "";
        return left_line(from, to,
                         "the save folder is " + std::string(S_ISLNK(ts.st_mode) ? "a link" : "no folder"));
    }
    // The new folder's lock first, as the run's: a place for it is made when the folder is missing.
    if (!make_folders(to)) return "";  // the start's check says why it cannot be made
    const std::string locked = lock_save_folder(to.c_str());
    if (!locked.empty()) return "!! " + locked;
    remove_leftovers(to);
    const Mark mark = read_mark(to);
    if (mark.kind == kCopyMark) return finish_copy(to);
    if (mark.kind == kKeptMark) return keep_former(mark.path, to, -1, mark.reason);
    return move_locked(from, to, link);
}

void take_over_former_save_folder() {
    if (setting_text("CV_DATA", nullptr)) return;
    const std::string line =
        take_over_save_folder(setting_text("CV_OLD_DATA", "userdata"), default_save_folder());
    if (line.empty()) return;
    std::fprintf(stderr, "%s\n", line.c_str());
    if (line.rfind("!! ", 0) == 0) std::exit(2);
}
