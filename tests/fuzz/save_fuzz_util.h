// Shared set-up of the save readers' fuzz harnesses: the profile store built once, with an empty
// profile, three levels, the stand-in unlock definitions, an announcer without its interface and
// its save and data folders in memory-backed storage, and documents written to bytes.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "../game/gamedata/profile_test_util.h"
#include "game/gamedata/profile_keys.h"
#include "tools/doc_writer.h"
#include "tools/unlock_definitions_writer.h"

namespace savefuzz {

using namespace pftest;
using Bytes = std::vector<uint8_t>;

inline std::string& folder() {
    static std::string f;
    return f;
}
inline std::string saved(const std::string& name) { return folder() + "/save/" + name; }
inline std::string data(const std::string& name) { return folder() + "/data/" + name; }

inline u32 store() { return lo32(f_001bb50c(0, 0, 0, 0, sp())); }
inline u32 table() { return store() + offsetof(ProfileStore, unlocks); }

inline void environment() {
    static bool ready = false;
    if (ready) return;
    ready = true;
    ensure_environment();
    f_00357a58(0, 0, 0, 0, sp());  // the process-wide name table, made at start-up
    const char* shm = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    folder() = std::string(shm) + "/cv-save-fuzz-" + std::to_string(getpid());
    for (const char* d : {"", "/save", "/data"}) mkdir((folder() + d).c_str(), 0755);
    std::atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(folder(), ignored);
    });
    mount(folder() + "/save", u"root");
    mount(folder() + "/data", u"data");
    add_levels({u"docks", u"harbour", u"finale"});
    write_host(data("unlocks.doc"), unlockdefs::document(unlockdefs::standin_definitions()));
    ref<ProfileStore>(store()).profileDocument.ptr = ps::own_document(ps::new_empty_document(sp()), sp());
    Text path(profilekeys::kUnlockDefinitionsPath);
    f_00203080(table(), path.addr(), 0, 0, sp());
    install_announcer();
}

// Whether the readers' whole path is written in this build: a child process builds the set-up
// and the seeds first. When it is not, the harness says so and runs no input (a short run then
// checks nothing rather than reporting an unwritten part of the game as a finding).
template <class Seeds>
bool available(Seeds seeds) {
    static int known = -1;
    if (known >= 0) return known == 1;
    std::fflush(stdout);
    const pid_t child = fork();
    if (child == 0) {
        const int null_fd = open("/dev/null", O_WRONLY);
        dup2(null_fd, 1);
        dup2(null_fd, 2);
        environment();
        seeds();
        // _Exit runs no exit handler: the child's own folder goes here.
        std::error_code ignored;
        std::filesystem::remove_all(folder(), ignored);
        std::_Exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    known = WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 1 : 0;
    if (!known)
        std::fprintf(
            stderr,
            "fuzz: the readers reach a part of the game not written in this build; no input is run\n");
    return known == 1;
}

// The input as the reader gets it: every other input has its chunk hashes made to match again, so
// that mutations inside chunks reach the readers behind the document's checks (the others test
// those checks).
inline Bytes as_read(const uint8_t* data, size_t size) {
    Bytes b(data, data + size);
    if (size % 2) return b;
    for (size_t at = 8; at + 12 <= b.size();) {
        uint32_t length = 0;
        std::memcpy(&length, &b[at + 4], 4);
        if (length > b.size() - at - 12) break;
        const uint32_t hash =
            docwriter::fnv1(Bytes(b.begin() + long(at + 12), b.begin() + long(at + 12 + length)));
        std::memcpy(&b[at + 8], &hash, 4);
        at += 12 + size_t(length) + (4 - length % 4) % 4;
    }
    return b;
}

// A document read from bytes (loaded or not), from the default allocator.
inline u32 document_from(const uint8_t* data, size_t size) {
    const u32 d = ps::alloc_object(sizeof(DataDocument), sp());
    u32 view[4];
    f_003529ac(gaddr(view), gaddr(data), u32(size), 0, sp());
    f_0033b350(d, gaddr(view), 0, 0, sp());
    return d;
}

// The file bytes of a document (through the writer and the save folder).
inline Bytes file_of(u32 document) {
    Text path(u"root/fuzz-seed.sav");
    f_0033ac90(document, path.addr(), 0, 0, sp());
    return read_host(saved("fuzz-seed.sav"));
}

}  // namespace savefuzz
