// Writes the stand-in asset pack into a folder, and the stamp beside it that lists what it wrote
// (runtime/pack_stamp.h):
//   make_standin_assets OUT_DIR FONT_DIR SOURCE_DIR BUILD_DIR          writes the whole pack
//   make_standin_assets --check OUT_DIR FONT_DIR SOURCE_DIR BUILD_DIR  writes again only what is
//       missing or not what the stamp says was written (nothing, and silently, when all is there)
// The build runs the first when the writer or the fonts change and the second at every build.
// Every file is written to a temporary name and renamed into place, the stamp last, and the run
// fails loudly on any error. The build owns the pack's folder: whatever stands in the place of one
// of its files or folders (a folder, a link, a file) is replaced.
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "runtime/pack_stamp.h"
#include "tools/standin_assets.h"

namespace {

using standin_assets::Bytes;

// The pack's folder: the build owns it and all below it, whatever stands there.
std::string g_pack;

bool is_folder(const std::string& path, bool follow) {
    struct stat st;
    return (follow ? stat(path.c_str(), &st) : lstat(path.c_str(), &st)) == 0 && S_ISDIR(st.st_mode);
}

// Removes what stands at `path` (a folder with all it holds, a link itself, a file); true when
// nothing is there now.
bool clear_place(const std::string& path) {
    std::error_code error;
    std::filesystem::remove_all(path, error);
    if (!error) return true;
    std::fprintf(stderr, "make_standin_assets: cannot remove %s: %s\n", path.c_str(),
                 error.message().c_str());
    return false;
}

// Makes the folders down to `path`. Those of the pack (the pack's folder and below) are made
// whatever stands in their place: a file or a link there is removed first (the pack's folder
// itself may be a link to a folder).
bool make_dirs(const std::string& path) {
    for (size_t at = 1; at <= path.size(); at++) {
        if (at < path.size() && path[at] != '/') continue;
        const std::string part = path.substr(0, at);
        const bool owned = part.size() >= g_pack.size() && part.compare(0, g_pack.size(), g_pack) == 0 &&
                           (part.size() == g_pack.size() || part[g_pack.size()] == '/');
        if (owned) {
            struct stat st;
            if (lstat(part.c_str(), &st) == 0 && !is_folder(part, part.size() == g_pack.size()) &&
                !clear_place(part))
                return false;
        }
        if (mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) {
            std::fprintf(stderr, "make_standin_assets: cannot create %s: %s\n", part.c_str(),
                         std::strerror(errno));
            return false;
        }
    }
    return true;
}

// Writes `bytes` in the file at `path`, replacing what stands there (a folder is removed first; a
// rename replaces a file or a link itself).
bool write_file(const std::string& path, const Bytes& bytes) {
    const size_t slash = path.rfind('/');
    if (slash != std::string::npos && !make_dirs(path.substr(0, slash))) return false;
    if (is_folder(path, false) && !clear_place(path)) return false;
    const std::string temp = path + ".part";
    if (is_folder(temp, false) && !clear_place(temp)) return false;
    std::FILE* f = std::fopen(temp.c_str(), "wb");
    bool ok = f && std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    if (f && std::fclose(f) != 0) ok = false;
    if (ok && std::rename(temp.c_str(), path.c_str()) != 0) ok = false;
    if (!ok) {
        std::fprintf(stderr, "make_standin_assets: cannot write %s: %s\n", path.c_str(),
                     std::strerror(errno));
        std::remove(temp.c_str());
    }
    return ok;
}

bool read_file(const std::string& path, Bytes& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "make_standin_assets: cannot read %s\n", path.c_str());
        return false;
    }
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

// A 64-bit FNV-1a hash over the bytes taken four at a time (little-endian), then the tail: a
// change of any byte shows, and the whole pack hashes in a few milliseconds.
uint64_t content_hash(const uint8_t* p, size_t n) {
    uint64_t h = 14695981039346656037ull;
    size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        h ^= uint32_t(p[i]) | uint32_t(p[i + 1]) << 8 | uint32_t(p[i + 2]) << 16 | uint32_t(p[i + 3]) << 24;
        h *= 1099511628211ull;
    }
    for (; i < n; i++) {
        h ^= p[i];
        h *= 1099511628211ull;
    }
    return h;
}

struct Written {
    uint64_t size = 0, hash = 0;
};

// Every file of the pack, by its path in the pack: the generated ones and the fonts.
bool pack_files(const std::string& fonts, std::map<std::string, Bytes>& out) {
    for (auto& [name, bytes] : standin_assets::files()) out[name] = std::move(bytes);
    const std::string font_dir = standin_assets::narrow(assetnames::kFontDir);
    for (const std::string& font : standin_assets::font_files())
        if (!read_file(fonts + "/" + font, out[font_dir + "/" + font])) return false;
    return true;
}

// The pack folder as the build names it in the stamp: resolved, so that a start through a link
// or a relative path finds it the same.
std::string resolved(const std::string& dir) {
    char buf[PATH_MAX];
    return realpath(dir.c_str(), buf) ? std::string(buf) : dir;
}

bool write_stamp(const std::string& out, const packstamp::Folders& folders,
                 const std::map<std::string, Bytes>& files) {
    std::string text = packstamp::head(folders);
    char line[64];
    for (const auto& [name, bytes] : files) {
        std::snprintf(line, sizeof line, "file %zu %016" PRIx64 " ", bytes.size(),
                      content_hash(bytes.data(), bytes.size()));
        text += line + name + "\n";
    }
    return write_file(packstamp::path_for(out), Bytes(text.begin(), text.end()));
}

// The files the stamp lists, with what was written; false when there is no stamp of this pack
// (none, another first line, another folder's).
bool read_stamp(const std::string& out, const packstamp::Folders& folders,
                std::map<std::string, Written>& files) {
    std::ifstream in(packstamp::path_for(out), std::ios::binary);
    if (!in) return false;
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    packstamp::Folders named;
    if (!packstamp::parse_head(text, named) || named.pack != folders.pack) return false;
    std::istringstream lines(text.substr(packstamp::head(named).size()));
    std::string line;
    while (std::getline(lines, line)) {
        unsigned long long size = 0, hash = 0;
        int name_at = 0;
        if (std::sscanf(line.c_str(), "file %llu %llx %n", &size, &hash, &name_at) != 2 || name_at == 0 ||
            size_t(name_at) >= line.size())
            return false;
        files[line.substr(name_at)] = {size, hash};
    }
    return !files.empty();
}

// What is wrong with the pack's file at `path` against what was written; empty when it is that.
std::string file_fault(const std::string& out, const std::string& name, const Written& w, Bytes& buffer) {
    // The folders on its way are the pack's own: a link or a file in a folder's place is a fault
    // of every file below it (a link would have the pack read, and written, elsewhere).
    for (size_t at = name.find('/'); at != std::string::npos; at = name.find('/', at + 1)) {
        struct stat st;
        const std::string folder = out + "/" + name.substr(0, at);
        if (lstat(folder.c_str(), &st) != 0) return errno == ENOENT ? "missing" : std::strerror(errno);
        if (!S_ISDIR(st.st_mode))
            return name.substr(0, at) + (S_ISLNK(st.st_mode) ? " is a link" : " is not a folder");
    }
    const std::string path = out + "/" + name;
    struct stat link;
    if (lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) return "a link, not a file";
    // Not blocking on a named pipe in a file's place: it is no file, and only its kind is asked.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT ? "missing" : std::strerror(errno);
    struct stat st;
    std::string fault;
    if (fstat(fd, &st) != 0) {
        fault = std::strerror(errno);
    } else if (!S_ISREG(st.st_mode)) {
        fault = S_ISDIR(st.st_mode) ? "a folder, not a file" : "not a file";
    } else if (uint64_t(st.st_size) != w.size) {
        fault = std::to_string(st.st_size) + " bytes, not " + std::to_string(w.size);
    } else {
        buffer.resize(w.size);
        size_t got = 0;
        while (got < buffer.size()) {
            const ssize_t n = read(fd, buffer.data() + got, buffer.size() - got);
            if (n <= 0) break;
            got += size_t(n);
        }
        if (got != w.size)
            fault = "cannot be read whole";
        else if (content_hash(buffer.data(), got) != w.hash)
            fault = "changed";
    }
    close(fd);
    return fault;
}

// The pack's files that are missing or not what was written, each with what is wrong.
std::map<std::string, std::string> damaged_files(const std::string& out,
                                                 const std::map<std::string, Written>& files) {
    std::map<std::string, std::string> damaged;
    Bytes buffer;
    for (const auto& [name, w] : files) {
        const std::string fault = file_fault(out, name, w, buffer);
        if (!fault.empty()) damaged[name] = fault;
    }
    return damaged;
}

// "data/levels.doc (0 bytes, not 1234), sounds.bank (missing)", the first few and how many more.
std::string listed(const std::map<std::string, std::string>& damaged) {
    std::string text;
    size_t shown = 0;
    for (const auto& [name, fault] : damaged) {
        if (shown == 4) {
            text += " and " + std::to_string(damaged.size() - shown) + " more";
            break;
        }
        text += std::string(shown ? ", " : "") + name + " (" + fault + ")";
        shown++;
    }
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    const bool check = argc == 6 && std::strcmp(argv[1], "--check") == 0;
    if (argc != 5 && !check) {
        std::fprintf(stderr, "usage: make_standin_assets [--check] OUT_DIR FONT_DIR SOURCE_DIR BUILD_DIR\n");
        return 2;
    }
    char** args = argv + (check ? 2 : 1);
    std::string out = args[0];
    while (out.size() > 1 && out.back() == '/') out.pop_back();
    const std::string fonts = args[1];
    packstamp::Folders folders{"", args[2], args[3]};
    g_pack = out;
    if (!make_dirs(out)) return 1;
    folders.pack = resolved(out);

    std::set<std::string> wanted;  // the files to write; all when empty
    bool stamp_holds = false;      // the stamp there lists this pack's files as they are written
    if (check) {
        std::map<std::string, Written> stamped;
        if (read_stamp(out, folders, stamped)) {
            stamp_holds = true;
            const std::map<std::string, std::string> damaged = damaged_files(out, stamped);
            if (damaged.empty()) return 0;
            for (const auto& entry : damaged) wanted.insert(entry.first);
            std::printf(
                "stand-in asset pack %s: %zu of its %zu files missing or not what the build wrote: %s; "
                "writing %s again\n",
                out.c_str(), damaged.size(), stamped.size(), listed(damaged).c_str(),
                damaged.size() == 1 ? "it" : "them");
        } else {
            std::printf(
                "stand-in asset pack %s: its stamp %s is missing or not this pack's; writing the pack "
                "again\n",
                out.c_str(), packstamp::path_for(out).c_str());
        }
    }
    std::map<std::string, Bytes> files;
    if (!pack_files(fonts, files)) return 1;
    // A stamp that lists a file the writer no longer writes is an older writer's: all is written
    // again, and the stamp too.
    for (const std::string& name : wanted)
        if (!files.count(name)) {
            wanted.clear();
            stamp_holds = false;
            break;
        }
    size_t count = 0;
    for (const auto& [name, bytes] : files) {
        if (!wanted.empty() && !wanted.count(name)) continue;
        if (!write_file(out + "/" + name, bytes)) return 1;
        count++;
    }
    if (!stamp_holds && !write_stamp(out, folders, files)) return 1;
    std::printf("stand-in asset pack: %zu file%s written in %s\n", count, count == 1 ? "" : "s", out.c_str());
    return 0;
}
