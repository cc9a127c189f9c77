// The record of a store's temporary file (see store_records.h).
#include "game/render/store_records.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>

#include "game/render/file_streams.h"
#include "game/system/files/whole_files.h"

namespace storerecord {

namespace {

// The records this run made, by their temporary file's path.
std::mutex g_lock;
std::map<std::string, std::string>& made() {
    static auto* names = new std::map<std::string, std::string>;
    return *names;
}

// The bytes of the regular file open as `fd` from its start, no longer than any save file.
bool bytes_of(int fd, std::vector<uint8_t>& out) {
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > wholefile::SAVE_LIMIT) return false;
    out.resize(size_t(st.st_size));
    for (size_t at = 0; at < out.size();) {
        const ssize_t n = ::pread(fd, out.data() + at, out.size() - at, off_t(at));
        if (n <= 0) return false;
        at += size_t(n);
    }
    return true;
}

std::string hex(uint64_t v) {
    char text[24];
    std::snprintf(text, sizeof text, "%016" PRIx64, v);
    return text;
}

std::string state_of_bytes(const std::vector<uint8_t>& bytes) {
    return std::to_string(bytes.size()) + "-" + hex(check_of(bytes));
}

// A whole number in `base` (10, or 16 in lower-case digits) that fills the text.
bool number(const std::string& text, int base, uint64_t& out) {
    const char* digits = base == 10 ? "0123456789" : "0123456789abcdef";
    if (text.empty() || text.size() > 20 || text.find_first_not_of(digits) != std::string::npos) return false;
    errno = 0;
    out = std::strtoull(text.c_str(), nullptr, base);
    return errno == 0;
}

// The folder of a path and the name in it.
struct Split {
    std::string folder, name;
};
Split split(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return {".", path};
    return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

// What a record's name tells after its prefix: LENGTH-CHECKSUM-STATE.
bool parse(const std::string& rest, Record& r) {
    const size_t a = rest.find('-');
    const size_t b = a == std::string::npos ? a : rest.find('-', a + 1);
    if (b == std::string::npos) return false;
    r.replaced = rest.substr(b + 1);
    uint64_t n = 0, c = 0;
    const bool state = r.replaced == "none" || r.replaced == "other" ||
                       (r.replaced.size() > 17 && r.replaced[r.replaced.size() - 17] == '-' &&
                        number(r.replaced.substr(0, r.replaced.size() - 17), 10, n) &&
                        number(r.replaced.substr(r.replaced.size() - 16), 16, c));
    return state && b - a - 1 == 16 && number(rest.substr(0, a), 10, r.size) &&
           number(rest.substr(a + 1, 16), 16, r.check);
}

// Calls `each` with the name of every entry of the temporary file's folder that is one of its
// records' names.
template <class F>
void for_each_record_name(const std::string& temp, F each) {
    const Split s = split(temp);
    const std::string prefix = s.name + RECORD_INFIX;
    DIR* d = ::opendir(s.folder.c_str());
    if (!d) return;
    std::vector<std::string> names;
    while (const dirent* e = ::readdir(d))
        if (std::string(e->d_name).compare(0, prefix.size(), prefix) == 0) names.push_back(e->d_name);
    ::closedir(d);
    for (const std::string& name : names) each(s.folder + "/" + name, name.substr(prefix.size()));
}

}  // namespace

uint64_t check_of(const std::vector<uint8_t>& bytes) {
    uint64_t h = 0xcbf29ce484222325ull;
    for (const uint8_t b : bytes) h = (h ^ b) * 0x100000001b3ull;
    return h;
}

std::string state_of(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        struct stat st {};
        return errno == ENOENT && ::lstat(path.c_str(), &st) != 0 ? "none" : "other";
    }
    std::vector<uint8_t> bytes;
    const bool ok = bytes_of(fd, bytes);
    ::close(fd);
    return ok ? state_of_bytes(bytes) : "other";
}

bool make(int fd, const std::string& temp, const std::string& target) {
    std::vector<uint8_t> bytes;
    if (!bytes_of(fd, bytes)) return false;
    const std::string name = temp + RECORD_INFIX + state_of_bytes(bytes) + "-" + state_of(target);
    // A name left by a store of the same bytes over the same file, finished since, is in the way.
    bool linked = ::link(temp.c_str(), name.c_str()) == 0;
    if (!linked && errno == EEXIST && ::unlink(name.c_str()) == 0)
        linked = ::link(temp.c_str(), name.c_str()) == 0;
    if (!linked) return false;
    std::lock_guard<std::mutex> hold(g_lock);
    made()[temp] = name;
    return true;
}

void remove(const std::string& temp) {
    std::string name;
    {
        std::lock_guard<std::mutex> hold(g_lock);
        const auto it = made().find(temp);
        if (it == made().end()) return;
        name = it->second;
        made().erase(it);
    }
    ::unlink(name.c_str());
}

Record find(const std::string& temp) {
    Record found;
    struct stat file {};
    if (::lstat(temp.c_str(), &file) != 0 || !S_ISREG(file.st_mode)) return found;
    for_each_record_name(temp, [&](const std::string& path, const std::string& rest) {
        struct stat st {};
        Record r;
        if (!found.there && ::lstat(path.c_str(), &st) == 0 && st.st_ino == file.st_ino &&
            st.st_dev == file.st_dev && parse(rest, r)) {
            r.there = true;
            found = r;
        }
    });
    return found;
}

void remove_all(const std::string& temp) {
    for_each_record_name(temp, [](const std::string& path, const std::string&) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) ::unlink(path.c_str());
    });
}

bool is_record_name(const std::string& name) {
    const std::string mark = std::string(SAVE_SUFFIX) + RECORD_INFIX;
    return name.find(mark) != std::string::npos;
}

}  // namespace storerecord
