// Fuzz target of the store records found in a save folder: the input is a set of entries beside a
// temporary file (one name per line, what follows "<temporary file>.store-"; the first byte of a
// line chooses a regular file, a folder or a symbolic link), as a folder copied, restored or
// damaged may hold them. Every name must be read or passed over without a crash; a record is found
// only for a regular file, and removing the records leaves no regular file of them behind.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "fuzz_target.h"
#include "game/render/file_streams.h"
#include "game/render/store_records.h"

namespace {

std::vector<uint8_t> bytes_of(const std::string& s) { return {s.begin(), s.end()}; }

// The harness's own folder, made at the first input and removed at the exit with what a run left
// in it. Its name is kept in a plain array: a string's destructor would run before the exit
// handler that reads it.
char g_folder[] = "/tmp/cv-store-record-fuzz-XXXXXX";

std::string folder() {
    static const bool made = [] {
        if (!mkdtemp(g_folder)) std::abort();
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(g_folder, ignored);
        });
        return true;
    }();
    (void)made;
    return g_folder;
}

// Empties the folder of the previous input's entries (a link is removed, never followed).
void clear() {
    for (const auto& e : std::filesystem::directory_iterator(folder())) std::filesystem::remove_all(e.path());
}

}  // namespace

std::vector<std::vector<uint8_t>> fuzz_seeds() {
    return {
        bytes_of("r2264-0123456789abcdef-2176-fedcba9876543210\n"),
        bytes_of("r10-00000000000000ff-none\nr0-0000000000000000-other\nd5-0123456789abcdef-none\n"),
        bytes_of("l18446744073709551615-ffffffffffffffff-18446744073709551615-ffffffffffffffff\n"
                 "r18446744073709551616-0123456789abcdef-none\nr1-0123456789ABCDEF-none\n"),
        bytes_of("r-0123456789abcdef-none\nr12--none\nr12-0123456789abcdef-\nr12-0123456789abcdef-1-2\n"
                 "r\nr-\nr--\nr12-0123456789abcdef0-none\n"),
    };
}

void fuzz_one(const uint8_t* data, size_t size) {
    clear();
    const std::string temp = folder() + "/slot0.progress.sav" + SAVE_SUFFIX;
    const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) std::abort();
    close(fd);
    // The entries: a name of a folder holds no '/' and no zero, and is at most 255 bytes long.
    const std::string prefix = temp + storerecord::RECORD_INFIX;
    std::vector<std::string> regular;
    size_t at = 0;
    for (int n = 0; n < 16 && at < size; n++) {
        size_t end = at;
        while (end < size && data[end] != '\n') end++;
        if (end > at) {
            const uint8_t kind = data[at];
            std::string name(reinterpret_cast<const char*>(data) + at + 1, end - at - 1);
            for (char& c : name)
                if (c == '/' || c == '\0') c = '_';
            if (name.size() > 200) name.resize(200);
            const std::string path = prefix + name;
            if (kind == 'd') {
                mkdir(path.c_str(), 0700);
            } else if (kind == 'l') {
                const int linked = symlink(temp.c_str(), path.c_str());
                (void)linked;  // a name the system refuses is no entry
            } else {
                const int f = open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
                if (f >= 0) {
                    close(f);
                    regular.push_back(name);
                }
            }
            storerecord::is_record_name(path);
        }
        at = end + 1;
    }
    const std::vector<storerecord::Record> found = storerecord::find_all(temp);
    if (found.size() > regular.size()) std::abort();  // a record of an entry that is no file
    for (const storerecord::Record& r : found)
        if (!r.there) std::abort();
    storerecord::find(temp);
    storerecord::state_of(temp);
    storerecord::remove_all(temp);
    for (const std::string& name : regular) {
        struct stat st {};
        if (lstat((prefix + name).c_str(), &st) == 0) std::abort();  // a record left behind
    }
}
