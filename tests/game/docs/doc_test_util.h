// Documents for the document tests: a document in its own storage (empty, or loaded from bytes),
// saving into memory, keys as WStrings, and typed member access through the library's own
// get-or-insert, find and value accessors.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "../system/platform_test_util.h"
#include "doc_builder.h"
#include "game/docs/types.h"
#include "test_support.h"
#include "tools/doc_writer.h"

namespace doctest {

using docs_test::Strings;
using docs_test::wide;
using ptest::sp;
using Bytes = std::vector<u8>;

struct TypePair {
    u32 type;
    u32 extra;
};

// A document in its own storage, destroyed with the holder.
struct Document {
    alignas(8) DataDocument d{};
    bool live = false;
    u32 addr() { return gaddr(&d); }
    void from(const Bytes& file) {
        u32 view[4];
        f_003529ac(gaddr(view), gaddr(file.data()), u32(file.size()), 0, sp());
        f_0033b350(addr(), gaddr(view), 0, 0, sp());
        live = true;
        reserve_keys();
    }
    void empty() {
        f_00339194(addr(), 0, 0, 0, sp());
        live = true;
        reserve_keys();
    }
    // Room for new keys: growing a full key table goes through the shared vector insertion of
    // the widget library, which this build does not have yet.
    void reserve_keys(u32 room = 512) {
        DocVector& k = d.keys;
        const u32 used = k.end - k.begin, bytes = used + room * sizeof(WString);
        const u32 fresh = lo32(f_0027e8e8(bytes, 0, 0, 0, sp()));
        if (used) std::memcpy(ptr<void>(fresh), ptr<void>(k.begin), used);
        f_0027e660(k.begin, 0, 0, 0, sp());
        k.begin = fresh;
        k.end = fresh + used;
        k.cap = fresh + bytes;
    }
    void destroy() {
        if (live) f_0033757c(addr(), 0, 0, 0, sp());
        live = false;
    }
    ~Document() { destroy(); }
    DocCursor root() {
        DocCursor c{};
        f_003367e0(gaddr(&c), addr(), 0, 0, sp());
        return c;
    }
};

// A StreamWriter into host memory.
struct MemoryWriter {
    u32 vtable;
    Bytes* out;
};
inline u64 mw_nothing(u32 r0, u32, u32, u32, u32) { return ret(r0); }
inline u64 mw_write(u32 w, u32 data, u32 n, u32, u32) {
    auto& m = ref<MemoryWriter>(w);
    m.out->insert(m.out->end(), ptr<u8>(data), ptr<u8>(data) + n);
    return ret(n);
}
inline Bytes save(u32 document) {
    static u32 table[6];
    table[0] = table[1] = table[3] = table[4] = table[5] =
        ktest::stub_of("doctest_writer_nothing", mw_nothing);
    table[2] = ktest::stub_of("doctest_writer_write", mw_write);
    Bytes out;
    MemoryWriter w{gaddr(table), &out};
    EXPECT_EQ(lo32(f_0033a970(document, gaddr(&w), 0, 0, sp())), 1u);
    return out;
}

// Typed member access under a cursor, through the library.
struct Access {
    Strings key;

    u32 slot(DocCursor& c, const std::u16string& k, u32 type, u32 extra = 0) {
        const TypePair p{type, extra};
        return lo32(f_0033bc80(gaddr(&c), key(k), gaddr(&p), 0, sp()));
    }
    u32 find(DocCursor& c, const std::u16string& k) {
        return lo32(f_0033bd4c(gaddr(&c), key(k), 0, 0, sp()));
    }
    TypePair type(DocCursor& c, const std::u16string& k) {
        TypePair p{99, 99};
        f_0033bdb8(gaddr(&p), gaddr(&c), key(k), 0, sp());
        return p;
    }
    DocCursor cursor(DocCursor& c, const std::u16string& k) {
        DocCursor out{};
        f_0033d24c(gaddr(&out), gaddr(&c), key(k), 0, sp());
        return out;
    }
    DocValueRef array(DocCursor& c, const std::u16string& k) {
        DocValueRef out{};
        f_0033d1bc(gaddr(&out), gaddr(&c), key(k), 0, sp());
        return out;
    }
    void set_s32(DocCursor& c, const std::u16string& k, s32 v, u32 type = 5) {
        const TypePair p{type, 0};
        f_003442a4(0, slot(c, k, type), gaddr(&p), gaddr(&v), sp());
    }
    s32 get_s32(DocCursor& c, const std::u16string& k, s32 fallback = -12345) {
        const TypePair p = type(c, k);
        s32 v = fallback;
        const u32 at = find(c, k);
        StackArgs st(sp(), {gaddr(&p), gaddr(&v)});
        f_003439f4(0, 0, 0, at, st.sp);
        return v;
    }
    void set_key(DocCursor& c, const std::u16string& k, const std::u16string& text) {
        const TypePair p{13, 0};
        f_00344c18(c.document, slot(c, k, 13), gaddr(&p), key(text), sp());
    }
    std::u16string get_key(DocCursor& c, const std::u16string& k) {
        const u32 at = find(c, k);
        if (!at || type(c, k).type != 13) return u"<none>";
        WString s{};
        f_0033a628(gaddr(&s), c.document, ref<u16>(at), 0, sp());
        std::u16string out = wide(s);
        f_00048dc4(gaddr(&s), 0, 0, 0, sp());
        return out;
    }
    void set_node(DocCursor& c, const std::u16string& k, s32 node) { store32(slot(c, k, 15), u32(node)); }
};

}  // namespace doctest
