// Fuzz harness of the boolean property's document reads: a file image is read into a data
// document (or refused); from an accepted one a property over a byte loads the values of several
// keys under the root, each of which must leave the byte true or false.
// Seeds: documents whose root map holds booleans, floats (NaN among them), integers, a key and a
// nested map, as the document writer makes them.
#include <cmath>
#include <cstdlib>
#include <limits>

#include "../game/docs/doc_builder.h"
#include "../game/system/platform_test_util.h"
#include "fuzz_target.h"
#include "game/docs/types.h"
#include "game/ui_toolkit/bindings_layout.h"
#include "game/ui_toolkit/callbacks.h"

using Bytes = std::vector<uint8_t>;
using namespace docs_test;
using ptest::sp;

namespace {

constexpr u16 T_BOOL = 9, T_F32 = 10, T_F64 = 11, T_S8 = 1, T_U64 = 8;
const char16_t* const kKeys[] = {u"on",    u"off", u"half",  u"nan",   u"big",
                                 u"small", u"key", u"child", u"absent"};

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

Bytes document_of(const std::vector<DocBuilder::Value>& (*values)(DocBuilder&)) {
    DocBuilder b;
    const s32 child = b.map_node({{b.key(u"on"), T_BOOL, 0, {1}}});
    const s32 root = b.map_node(values(b));
    std::swap(b.nodes[size_t(child)], b.nodes[size_t(root)]);  // the root map is node 0
    alignas(8) DataDocument d{};
    b.finish(d);
    return save(gaddr(&d));
}

}  // namespace

std::vector<std::vector<uint8_t>> fuzz_seeds() {
    environment();
    static std::vector<DocBuilder::Value> a, c;
    std::vector<Bytes> seeds;
    seeds.push_back(document_of([](DocBuilder& b) -> const std::vector<DocBuilder::Value>& {
        const float nan = std::numeric_limits<float>::quiet_NaN();
        a = {{b.key(u"on"), T_BOOL, 0, {1}},
             {b.key(u"off"), T_BOOL, 0, {0}},
             {b.key(u"half"), T_F32, 0, DocBuilder::u32v(fbits(0.5f))},
             {b.key(u"nan"), T_F32, 0, DocBuilder::u32v(fbits(nan))},
             {b.key(u"big"), T_F64, 0, {0, 0, 0, 0, 0, 0, 0xF0, 0x7F}},
             {b.key(u"small"), T_S8, 0, {0xFF}},
             {b.key(u"key"), u16(T_KEY), 0, DocBuilder::u16v(b.key(u"on"))},
             {b.key(u"child"), u16(T_NODE), 0, DocBuilder::u32v(1)}};
        return a;
    }));
    seeds.push_back(document_of([](DocBuilder& b) -> const std::vector<DocBuilder::Value>& {
        c = {{b.key(u"on"), T_U64, 0, {0, 0, 0, 0, 0, 0, 0, 0x80}}, {b.key(u"off"), T_S8, 0, {0}}};
        return c;
    }));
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
    if (d.loaded == 1) {
        u8 flag = 2;  // neither true nor false: every load must make it one of them
        CallbackHolder get = plain_callback(gaddr(vt_AccessorByteGet), gaddr(&flag));
        CallbackHolder set = plain_callback(gaddr(vt_AccessorByteSet), gaddr(&flag));
        alignas(8) PropertyBinding p{};
        f_0037c5c4(gaddr(&p), gaddr(&get), gaddr(&set), 0, sp());
        DocCursor root{};
        f_003367e0(gaddr(&root), gaddr(&d), 0, 0, sp());
        for (const char16_t* k : kKeys) {
            flag = 0;
            WString key;
            f_00348210(gaddr(&key.alloc), 0, 0, 0, sp());
            u32 n = 0;
            while (k[n]) n++;
            f_0003dbb0(gaddr(&key), gaddr(k), gaddr(k + n), 0, sp());
            f_0037c6b8(gaddr(&p), gaddr(&root), gaddr(&key), 0, sp());
            f_00048dc4(gaddr(&key), 0, 0, 0, sp());
            if (flag > 1) std::abort();
        }
        f_0037c520(gaddr(&p), 0, 0, 0, sp());
    }
    f_0033757c(gaddr(&d), 0, 0, 0, sp());
}
