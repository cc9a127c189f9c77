// Helpers of the game-data tests: the guest environment, UTF-16 strings in both directions,
// documents loaded from the level writer's bytes (in memory, or from files under a mounted
// temporary folder), and the records of the level data set and the level registry.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../docs/doc_test_util.h"
#include "../render/memory_file_provider.h"
#include "../shell/child_stop.h"
#include "game/gamedata/level_data_keys.h"
#include "game/gamedata/level_data_layout.h"
#include "game/gamedata/level_registry_layout.h"
#include "test_support.h"
#include "tools/level_docs_writer.h"

namespace gdtest {

using ptest::sp;
using Bytes = std::vector<uint8_t>;
namespace ld = leveldocs;

inline std::u16string wide(const WString& s) {
    return std::u16string(ptr<char16_t>(s.begin), wstring_length(s));
}
inline std::string narrow(const WString& s) {
    std::string out;
    for (char16_t c : wide(s)) out.push_back(char(c));
    return out;
}
inline std::u16string utf16(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// A WString owned by the test (freed when it goes).
struct Text {
    WString s{};
    explicit Text(const std::string& t = "") { set(utf16(t)); }
    explicit Text(const std::u16string& t) { set(t); }
    ~Text() { f_00048dc4(gaddr(&s), 0, 0, 0, sp()); }
    Text(const Text&) = delete;
    void set(const std::u16string& t) {
        f_00348210(gaddr(&s.alloc), 0, 0, 0, sp());
        f_0003dbb0(gaddr(&s), gaddr(t.data()), gaddr(t.data() + t.size()), 0, sp());
    }
    u32 addr() const { return gaddr(&s); }
    std::string str() const { return narrow(s); }
};

// A result string made by the code under test, freed when it goes.
struct Result {
    WString s{};
    ~Result() { f_00048dc4(gaddr(&s), 0, 0, 0, sp()); }
    u32 addr() { return gaddr(&s); }
    std::string str() const { return narrow(s); }
};

inline void environment() {
    ptest::ensure_environment();
    static bool names = false;
    if (!names) f_00357a58(0, 0, 0, 0, sp());  // the process-wide name table, made at start-up
    names = true;
}

// Files written into a temporary folder and reached through the file-system service.
struct Files {
    cvtest::TempDir dir;
    std::string root;
    Files() : root((environment(), memfiles::mount(dir.path(), sp()))) {}
    // The service path of a file written with these bytes.
    std::string put(const std::string& name, const Bytes& bytes) {
        cvtest::write_bytes(dir.file(name), bytes);
        return path(name);
    }
    std::string path(const std::string& name) const { return root + "/" + name; }
};

// A document file with its chunk hashes made right again after damage, so that the damage reaches
// the readers behind the loader's hash check; bytes whose chunk framing no longer holds are
// returned as they are.
inline Bytes rehashed(const Bytes& b) {
    std::vector<docwriter::Chunk> chunks;
    size_t at = 8;
    while (at + 12 <= b.size()) {
        docwriter::Chunk c{};
        std::memcpy(c.tag, &b[at], 4);
        uint32_t n;
        std::memcpy(&n, &b[at + 4], 4);
        if (n > b.size() - at - 12) return b;
        c.payload.assign(b.begin() + long(at + 12), b.begin() + long(at + 12 + n));
        chunks.push_back(c);
        at = (at + 12 + n + 3) & ~size_t(3);
    }
    if (chunks.size() != 7 || b.size() < 8) return b;
    uint32_t version;
    std::memcpy(&version, &b[4], 4);
    return docwriter::Writer::assemble(chunks, version);
}

// ---- the level registry ----

inline NamedRegistry& registry() { return ref<NamedRegistry>(lo32(f_00107bd8(0, 0, 0, 0, sp()))); }
inline u32 registry_addr() { return lo32(f_00107bd8(0, 0, 0, 0, sp())); }

inline void reload(const std::string& path) {
    Text p(path);
    f_0010c008(registry_addr(), p.addr(), 0, 0, sp());
}

inline u32 record_count() { return (registry().records.end - registry().records.begin) / 12; }
inline LevelRecord& record(u32 i) { return ref<LevelRecord>(ref<u32>(registry().records.begin + 12 * i)); }

inline s32 lookup(const std::string& name) {
    Text n(name);
    return s32(lo32(f_00107e8c(registry_addr(), n.addr(), 0, 0, sp())));
}

// ---- the level data set ----

struct DataSet {
    alignas(8) LevelDataSet s{};
    DataSet() { f_00103300(gaddr(&s), 0, 0, 0, sp()); }
    ~DataSet() { f_0010755c(gaddr(&s), 0, 0, 0, sp()); }
    u32 addr() { return gaddr(&s); }
    static u32 count(const ObjectVector& v) { return (v.end - v.begin) / 12; }
    LevelNodeDescription& description(u32 i) {
        return ref<LevelNodeDescription>(ref<SharedSlot>(lo32(f_00103348(addr(), i, 0, 0, sp()))).ptr.obj);
    }
    LevelWaypoint& waypoint(u32 i) { return ref<LevelWaypoint>(lo32(f_00103358(addr(), i, 0, 0, sp()))); }
    LevelWaypointLink& link(u32 i) { return ref<LevelWaypointLink>(lo32(f_0010336c(addr(), i, 0, 0, sp()))); }
    LevelTreeEntry& tree(u32 i) { return ref<LevelTreeEntry>(lo32(f_00103380(addr(), i, 0, 0, sp()))); }
    // Parses a level's data document from a file.
    void start(const std::string& path) {
        Text p(path);
        f_001076f4(addr(), p.addr(), 0, 0, sp());
    }
};

}  // namespace gdtest
