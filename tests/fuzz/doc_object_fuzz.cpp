// Fuzz harness of the data document loader: a file image is read from a stream into a document
// (or refused), an accepted document is written back through the writer, then destroyed; the
// whole-file rule of save files is asked about the same image (what it accepts always loads) and
// about the writer's file (always whole).
// Seeds: the empty document's file and a document with structure types, members, named arrays,
// map, array and structure nodes, keys and names, both as the writer makes them.
#include <cstring>
#include <string>

#include "../game/docs/doc_builder.h"
#include "../game/system/platform_test_util.h"
#include "fuzz_target.h"
#include "game/docs/doc_files.h"
#include "game/docs/types.h"

using Bytes = std::vector<uint8_t>;
using namespace docs_test;
using ptest::sp;

namespace {

// A StreamWriter into host memory.
struct MemoryWriter {
    u32 vtable;
    Bytes* out;
};
u64 mw_nothing(u32 r0, u32, u32, u32, u32) { return ret(r0); }
u64 mw_write(u32 w, u32 data, u32 n, u32, u32) {
    auto& m = ref<MemoryWriter>(w);
    m.out->insert(m.out->end(), ptr<u8>(data), ptr<u8>(data) + n);
    return ret(n);
}
u32 writer_vtable() {
    static u32 table[6];
    table[0] = table[1] = table[3] = table[4] = table[5] = ktest::stub_of("fuzz_writer_nothing", mw_nothing);
    table[2] = ktest::stub_of("fuzz_writer_write", mw_write);
    return gaddr(table);
}

Bytes save(u32 document) {
    Bytes out;
    MemoryWriter w{writer_vtable(), &out};
    if (lo32(f_0033a970(document, gaddr(&w), 0, 0, sp())) != 1) out.clear();
    return out;
}

void environment() {
    static bool ready = false;
    if (ready) return;
    ptest::ensure_environment();
    f_00357a58(0, 0, 0, 0, sp());  // the process-wide name table, made at start-up
    ready = true;
}

u32 intern(const char* name) {
    u32 p = 0;
    f_00357ee8(gaddr(&p), gaddr(name), 0, 0, sp());
    return p;
}

}  // namespace

std::vector<std::vector<uint8_t>> fuzz_seeds() {
    environment();
    std::vector<Bytes> seeds;

    alignas(8) DataDocument empty{};
    f_00339194(gaddr(&empty), 0, 0, 0, sp());
    seeds.push_back(save(gaddr(&empty)));
    f_0033757c(gaddr(&empty), 0, 0, 0, sp());

    DocBuilder b;
    const u16 entry = b.entry_type();
    const s32 array =
        b.array_node(u16(T_STRUCT), entry, 2, b.entries({{u"one", u"eins"}, {u"two", u"zwei"}}));
    b.struct_node(entry, b.entries({{u"x", u"\u00e9t\u00e9 \u6587"}}));
    b.array_node(u16(T_KEY), 0, 3, {1, 0, 2, 0, 3, 0});
    b.map_node({b.key_value(u"name", u"value"),
                {b.key(u"list"), u16(T_ARRAY), 0, DocBuilder::u32v(u32(array))},
                {b.key(u"child"), u16(T_NODE), 0, DocBuilder::u32v(1)}});
    std::swap(b.nodes[0], b.nodes[b.nodes.size() - 1]);  // the map is the root
    std::vector<DocNamedArray> named = {{b.key(u"flags"), 0x1234, u32(array)}};
    alignas(8) DataDocument built{};
    b.finish(built);
    std::vector<u32> names = {0, intern("alpha"), intern("beta")};
    built.names = {gaddr(names.data()), gaddr(names.data() + 3), gaddr(names.data() + 3), 0};
    built.arrays = {gaddr(named.data()), 1, 0, 0, 0, 0, 0};
    seeds.push_back(save(gaddr(&built)));
    for (const Bytes& s : seeds)
        if (s.empty()) std::abort();  // the writer must make the seeds
    return seeds;
}

void fuzz_one(const uint8_t* data, size_t size) {
    environment();
    alignas(8) DataDocument d{};
    u32 view[4];
    f_003529ac(gaddr(view), gaddr(data), u32(size), 0, sp());
    f_0033b350(gaddr(&d), gaddr(view), 0, 0, sp());
    // What the writer makes of an accepted document is a whole file: it may become a backup.
    if (d.loaded == 1) {
        const Bytes written = save(gaddr(&d));
        if (!written.empty() && !doc_is_whole_file(written, sp())) std::abort();
    }
    if (doc_is_whole_file(Bytes(data, data + size), sp()) && d.loaded != 1) std::abort();
    f_0033757c(gaddr(&d), 0, 0, 0, sp());
}
