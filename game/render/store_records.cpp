// The record of a store's temporary file (see store_records.h).
#include "game/render/store_records.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>

#include "game/render/file_streams.h"
#include "game/system/files/whole_files.h"

namespace storerecord {

namespace {

// The records this run made by make(), by their temporary file's path.
std::mutex g_lock;
std::map<std::string, std::string>& made() {
    static auto* names = new std::map<std::string, std::string>;
    return *names;
}

constexpr uint64_t FNV_BASIS = 0xcbf29ce484222325ull, FNV_PRIME = 0x100000001b3ull;

// ---- safe in a signal handler: no lock, no allocation, only system calls ----

// The length and checksum of the regular file open as `fd`, read from its start, when it is no
// larger than any save file.
bool check_fd(int fd, uint64_t& size, uint64_t& check) {
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > wholefile::SAVE_LIMIT) return false;
    uint8_t chunk[4096];
    uint64_t h = FNV_BASIS;
    for (off_t at = 0; at < st.st_size;) {
        const size_t want = size_t(st.st_size - at) < sizeof chunk ? size_t(st.st_size - at) : sizeof chunk;
        const ssize_t n = ::pread(fd, chunk, want, at);
        if (n <= 0) return false;
        for (ssize_t i = 0; i < n; i++) h = (h ^ chunk[i]) * FNV_PRIME;
        at += n;
    }
    size = uint64_t(st.st_size);
    check = h;
    return true;
}

// Text written into a fixed buffer; `ok` is false once it did not fit.
struct Text {
    char* out;
    size_t room, n = 0;
    bool ok = true;
    Text(char* o, size_t r) : out(o), room(r) {
        if (room) out[0] = '\0';
        ok = room != 0;
    }
    Text& put(const char* s) {
        const size_t m = std::strlen(s);
        if (!ok || n + m >= room) return fail();
        std::memcpy(out + n, s, m + 1);
        n += m;
        return *this;
    }
    Text& decimal(uint64_t v) {
        char digits[24];
        int k = sizeof digits - 1;
        digits[k] = '\0';
        do digits[--k] = char('0' + v % 10);
        while ((v /= 10) && k > 0);
        return put(digits + k);
    }
    Text& hex16(uint64_t v) {
        char digits[17];
        for (int i = 15; i >= 0; i--, v >>= 4) digits[i] = "0123456789abcdef"[v & 15];
        digits[16] = '\0';
        return put(digits);
    }
    Text& fail() {
        ok = false;
        if (room) out[0] = '\0';
        return *this;
    }
};

Text& put_state(Text& t, bool there, uint64_t size, uint64_t check) {
    return there ? t.decimal(size).put("-").hex16(check) : t;
}

// What the file at `path` holds, as a record names it (see state_of), into `t`.
void put_state_of(Text& t, const char* path) {
    const int fd = ::open(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        struct stat st {};
        t.put(errno == ENOENT && ::lstat(path, &st) != 0 ? "none" : "other");
        return;
    }
    uint64_t size = 0, check = 0;
    const bool regular = check_fd(fd, size, check);
    ::close(fd);
    if (regular)
        put_state(t, true, size, check);
    else
        t.put("other");
}

// ---- the records on the disk ----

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
    uint64_t h = FNV_BASIS;
    for (const uint8_t b : bytes) h = (h ^ b) * FNV_PRIME;
    return h;
}

std::string state_of(const std::string& path) {
    char text[NAME_ROOM];
    Text t(text, sizeof text);
    put_state_of(t, path.c_str());
    return text;
}

bool make_record(int fd, const char* temp, const char* target, char* name, size_t room) {
    uint64_t size = 0, check = 0;
    Text t(name, room);
    if (!check_fd(fd, size, check)) return t.fail().ok;
    put_state(t.put(temp).put(RECORD_INFIX), true, size, check).put("-");
    put_state_of(t, target);
    if (!t.ok) return false;
    // A record left by a store of the same bytes over the same file, finished since, is in the
    // way (made by a run before as a second name of that store's file, perhaps).
    int made = ::open(name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (made < 0 && errno == EEXIST && ::unlink(name) == 0)
        made = ::open(name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (made < 0) return t.fail().ok;
    ::close(made);
    return true;
}

bool make(int fd, const std::string& temp, const std::string& target) {
    std::string name(temp.size() + NAME_ROOM, '\0');
    if (!make_record(fd, temp.c_str(), target.c_str(), name.data(), name.size())) return false;
    name.resize(std::strlen(name.c_str()));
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

std::vector<Record> find_all(const std::string& temp) {
    std::vector<Record> found;
    struct stat file {};
    if (::lstat(temp.c_str(), &file) != 0 || !S_ISREG(file.st_mode)) return found;
    for_each_record_name(temp, [&](const std::string& path, const std::string& rest) {
        struct stat st {};
        Record r;
        if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && parse(rest, r)) {
            r.there = true;
            found.push_back(r);
        }
    });
    return found;
}

Record find(const std::string& temp) {
    const std::vector<Record> all = find_all(temp);
    return all.empty() ? Record{} : all.front();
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
