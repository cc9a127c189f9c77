// Damaged documents: seeded random mutations of a valid document (record chunks, node table, heap,
// string lists, with the chunk hashes made right again so that the damage reaches the readers, and
// raw bytes and lengths of the file) each either fail to load or load, and then every member and
// element reads and follows, the document saves, and it copies into an empty document, without a
// crash or a hang.
#include <random>
#include <string>
#include <vector>

#include "doc_test_util.h"

namespace {

using namespace doctest;
namespace dw = docwriter;
using W = dw::Writer;

constexpr u32 kMutations = 10000;
constexpr u32 kMaxDepth = 8;
constexpr u32 kMaxVisits = 200;  // a node reached again through a damaged reference

Bytes valid_file() {
    W w;
    const u16 pt =
        w.struct_type("Pt", {{"x", dw::S32}, {"d", dw::F64}, {"tag", dw::KEY}, {"b", dw::BYTES, 3}});
    const u16 outer = w.struct_type("Outer", {{"p", dw::STRUCT, pt}, {"n", dw::NODE}});
    const s32 leaf = w.map_node({{"v", W::s32(1)}, {"f", W::f32(2.5f)}, {"name", w.name_ref("leaf")}});
    const s32 sn =
        w.struct_node(outer, {w.inline_struct(pt, {W::s32(3), W::f64(1.5), w.key_ref("t")}), W::node(leaf)});
    const s32 arr =
        w.array_node(dw::STRUCT, pt, {w.inline_struct(pt, {W::s32(4)}), w.inline_struct(pt, {W::s32(5)})});
    const s32 refs = w.array_node(dw::NODE, 0, {W::node(leaf), W::node(sn), W::node(arr), W::node(-1)});
    const s32 keys = w.array_node(dw::KEY, 0, {w.key_ref("a"), w.key_ref("b")});
    w.named_array("flags", keys);
    w.set_root({{"s8", W::s8(-1)},
                {"u64", W::u64(~0ull)},
                {"f64", W::f64(-0.25)},
                {"leaf", W::node(leaf)},
                {"sn", W::node(sn)},
                {"arr", W::array(arr, w.descriptor(dw::STRUCT, pt))},
                {"refs", W::node(refs)},
                {"keys", W::array(keys)},
                {"k", w.key_ref("key")},
                {"bytes", W::bytes({1, 2, 3, 4, 5})},
                {"e", W::enum_a(3)},
                {"nm", w.name_ref("root")}});
    return w.file();
}

// Reads everything reachable from a cursor through the library's accessors.
struct Walker {
    Access a;
    u32 visited = 0;

    void value(DocCursor& c, u32 node, u32 slot, const TypePair& p) {
        s32 i;
        float f;
        u8 b;
        // Each call's arguments are laid out just before it: they share one stack area.
        f_003439f4(0, 0, 0, slot, StackArgs(sp(), {gaddr(&p), gaddr(&i)}).sp);
        f_00343adc(0, 0, 0, slot, StackArgs(sp(), {gaddr(&p), gaddr(&f)}).sp);
        f_00343c24(0, 0, 0, slot, StackArgs(sp(), {gaddr(&p), gaddr(&b)}).sp);
        u32 word;
        StackArgs sw(sp(), {gaddr(&p), gaddr(&word)});
        f_00344d64(c.document, 0, 0, slot, sw.sp);
        (void)node;
    }

    void array(DocValueRef v, u32 depth) {
        if (depth > kMaxDepth || ++visited > kMaxVisits) return;
        const u32 n = lo32(f_00335950(gaddr(&v), 0, 0, 0, sp()));
        for (u32 i = 0; i < n && i < 32; i++) {
            DocCursor c{};
            f_0033d378(gaddr(&c), gaddr(&v), gaddr(&i), 0, sp());
            if (c.node >= 0) cursor(c, depth + 1);
            DocValueRef inner{};
            f_0033d2e8(gaddr(&inner), gaddr(&v), gaddr(&i), 0, sp());
            if (inner.node >= 0) array(inner, depth + 1);
        }
    }

    void cursor(DocCursor c, u32 depth) {
        if (depth > kMaxDepth || ++visited > kMaxVisits) return;
        const u32 n = lo32(f_0033bef0(gaddr(&c), 0, 0, 0, sp()));
        for (u32 i = 0; i < n && i < 32; i++) {
            u32 m[4];
            f_0033bf5c(gaddr(m), gaddr(&c), i, 0, sp());
            WString k{};
            f_0033bbb8(gaddr(&k), gaddr(m), 0, 0, sp());
            TypePair p{};
            f_0033bb48(gaddr(&p), gaddr(m), 0, 0, sp());
            const u32 slot = lo32(f_0033bd4c(gaddr(&c), gaddr(&k), 0, 0, sp()));
            if (slot) value(c, u32(c.node), slot, p);
            DocCursor next{};
            f_0033d24c(gaddr(&next), gaddr(&c), gaddr(&k), 0, sp());
            DocValueRef arr{};
            f_0033d1bc(gaddr(&arr), gaddr(&c), gaddr(&k), 0, sp());
            f_00048dc4(gaddr(&k), 0, 0, 0, sp());
            if (next.node >= 0) cursor(next, depth + 1);
            if (arr.node >= 0) array(arr, depth + 1);
        }
    }
};

class DocCorruption : public testing::Test {
protected:
    void SetUp() override {
        ptest::ensure_environment();
        f_00357a58(0, 0, 0, 0, sp());
    }
};

TEST_F(DocCorruption, SeededMutationsLoadOrFailCleanly) {
    const Bytes good = valid_file();
    {
        // The unmutated document loads, and the walk sees its values.
        Document d;
        d.from(good);
        ASSERT_EQ(d.d.loaded, 1);
        Walker walk;
        walk.cursor(d.root(), 0);
        EXPECT_GT(walk.visited, 5u);
    }
    std::vector<dw::Chunk> base;
    {
        // The chunks of the same file, for mutations that keep the hashes right.
        Bytes at(good.begin() + 8, good.end());
        while (!at.empty()) {
            dw::Chunk c{};
            std::copy(at.begin(), at.begin() + 4, c.tag);
            const u32 n = u32(at[4]) | u32(at[5]) << 8 | u32(at[6]) << 16 | u32(at[7]) << 24;
            c.payload.assign(at.begin() + 12, at.begin() + 12 + n);
            base.push_back(c);
            at.erase(at.begin(), at.begin() + std::min<size_t>(at.size(), 12 + ((n + 3) & ~3u)));
        }
        ASSERT_EQ(W::assemble(base), good);
    }
    std::mt19937 rng(20261218);
    const u32 boundary[] = {0,       1,          2,           3,           4,          7,
                            8,       0x7F,       0x80,        0xFF,        0xFFFF,     0x7FFF,
                            0x10000, 0x7FFFFFFF, 0x80000000u, 0xFFFFFFFFu, 0x1FFFFFFF, 0xFFFFFFF8u};
    u32 loaded = 0, copied = 0;
    for (u32 round = 0; round < kMutations; round++) {
        Bytes file;
        const u32 how = rng() % 10;
        if (how < 8) {
            std::vector<dw::Chunk> chunks = base;
            const u32 edits = 1 + rng() % 3;
            for (u32 e = 0; e < edits; e++) {
                Bytes& p = chunks[rng() % chunks.size()].payload;
                if (p.empty()) continue;
                const u32 at = rng() % p.size();
                switch (rng() % 4) {
                    case 0:
                        p[at] ^= u8(1u << (rng() % 8));
                        break;
                    case 1:
                        p[at] = u8(rng());
                        break;
                    case 2: {
                        const u32 v = boundary[rng() % (sizeof boundary / 4)];
                        for (u32 b = 0; b < 4 && at + b < p.size(); b++) p[at + b] = u8(v >> (8 * b));
                        break;
                    }
                    default:
                        p.resize(rng() % (p.size() + 1));
                        break;
                }
            }
            file = W::assemble(chunks);
        } else {
            file = good;
            const u32 at = rng() % file.size();
            if (how == 8)
                file[at] = u8(rng());
            else
                file.resize(at);
        }
        Document d;
        d.from(file);
        if (!d.d.loaded) continue;

        loaded++;
        Walker walk;
        walk.cursor(d.root(), 0);
        save(d.addr());

        // Copied into an empty document, it copies without a crash and the copy saves and loads.
        Document copy;
        copy.empty();
        DocCursor troot = copy.root(), sroot = d.root();
        f_0033d19c(gaddr(&troot), gaddr(&sroot), 0, 0, sp());
        Document again;
        again.from(save(copy.addr()));
        copied += again.d.loaded;
    }
    EXPECT_EQ(copied, loaded) << "a copy is a sound document";
    EXPECT_GT(loaded, kMutations / 4) << "most mutations must reach the readers";
}

}  // namespace
